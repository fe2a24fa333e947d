// The screen widget's accessible object (terminal role, text interface) and
// the batching of its change events. Nothing is computed or sent while no
// assistive technology listens, so that a flood of host data costs nothing.
#include "accessibility/screen_access.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <algorithm>

#include "session/session.h"

namespace {

// The selected cells as characters of the text: from the first cell's
// character through the last cell's (a selection that ends past a row's
// text takes in its line break).
TextSpan SelectedCharacters(const ScreenText& text, const CellRange& range) {
    const int start = text.CharacterOf(text.OffsetAt(range.first));
    const int last = text.CharacterOf(text.OffsetAt(range.last));
    return {start, std::min(text.Characters(), last + 1)};
}

class ScreenAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ScreenAccessible(QWidget* view, ScreenAccess* access) : QAccessibleWidget(view, QAccessible::Terminal), access(access) {}

    // The QPointer turns null when the ScreenAccess is destroyed, and from then on the object
    // reports itself invalid even if the widget still stands.
    bool isValid() const override { return QAccessibleWidget::isValid() && access; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && access) return access->Title();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        // The keys go to the input box on top; to a screen reader the terminal has them.
        s.focused = access && access->HasKeyFocus();
        return s;
    }

    // The result is a void pointer, so the cast to the second base must happen here: it shifts the
    // address to the text interface part, which a plain `this` would miss.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // --- text ---
    // Every offset here counts characters (code points): Qt's AT-SPI bridge
    // hands them to screen readers as they are, and those count so.
    QString text(int startOffset, int endOffset) const override {
        const ScreenText& t = Text();
        const int start = t.OffsetOfCharacter(startOffset);
        const int end = std::max(start, t.OffsetOfCharacter(endOffset));
        return t.Text().mid(start, end - start);
    }
    int characterCount() const override { return Text().Characters(); }
    int cursorPosition() const override { return access->Caret(); }
    void setCursorPosition(int) override {}  // the host places the cursor
    void scrollToSubstring(int, int) override {}  // the whole screen is always shown

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        const ScreenText& t = Text();
        return Piece(t.SpanAt(t.OffsetOfCharacter(offset), boundary), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        const ScreenText& t = Text();
        const TextSpan at = t.SpanAt(t.OffsetOfCharacter(offset), boundary);
        return Piece(at.start > 0 ? t.SpanAt(t.OffsetOfCharacter(t.CharacterOf(at.start) - 1), boundary) : TextSpan{0, 0},
                     startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        const ScreenText& t = Text();
        const TextSpan at = t.SpanAt(t.OffsetOfCharacter(offset), boundary);
        const int end = std::max(at.end, t.OffsetOfCharacter(offset + 1));  // past at least the character at `offset`
        return Piece(end < t.Length() ? t.SpanAt(end, boundary) : TextSpan{t.Length(), t.Length()}, startOffset,
                     endOffset);
    }

    QRect characterRect(int offset) const override {
        const ScreenText& t = Text();
        const int unit = t.OffsetOfCharacter(offset);
        const QRect local = access->CellRect(t.CellOf(unit), std::max(1, t.WidthOf(unit)));
        return QRect(access->View()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = access->View()->mapFromGlobal(point);
        if (!access->View()->rect().contains(local)) return -1;
        const ScreenText& t = Text();
        return t.CharacterOf(t.OffsetAt(access->ScreenSession()->CellAt(local)));
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // No attributes anywhere: one run over the whole text.
        (void)offset;
        *startOffset = 0;
        *endOffset = Text().Characters();
        return QString();
    }

    // --- selection: the screen's one selection of cells ---
    int selectionCount() const override { return Session().HasSelection() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = -1;
        if (selectionIndex != 0 || !Session().HasSelection()) return;
        const TextSpan span = SelectedCharacters(Text(), Session().Selection());
        *startOffset = span.start;
        *endOffset = span.end;
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) Session().ClearSelection();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        const ScreenText& t = Text();
        startOffset = t.OffsetOfCharacter(startOffset);
        endOffset = std::max(startOffset, t.OffsetOfCharacter(endOffset));
        if (startOffset == endOffset) {
            Session().ClearSelection();
            return;
        }
        CellPos last = t.CellOf(endOffset - 1);
        last.col += std::max(1, t.WidthOf(endOffset - 1)) - 1;
        Session().SelectCells(CellRange{t.CellOf(startOffset), last});
    }

private:
    const ScreenText& Text() const { return access->Text(); }
    ::Session& Session() const { return *access->ScreenSession(); }
    // The text of `span` (in units), its ends told in characters.
    QString Piece(TextSpan span, int* startOffset, int* endOffset) const {
        *startOffset = Text().CharacterOf(span.start);
        *endOffset = Text().CharacterOf(span.end);
        return Text().Text().mid(span.start, span.end - span.start);
    }

    QPointer<ScreenAccess> access;
};

// Qt offers objects of every kind here; nullptr declines them. Only direct children are searched,
// otherwise a window containing the view would be taken for the terminal as well.
QAccessibleInterface* ScreenAccessFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* access = object->findChild<ScreenAccess*>(QString(), Qt::FindDirectChildrenOnly);
    return access ? new ScreenAccessible(static_cast<QWidget*>(object), access) : nullptr;
}

}  // namespace

ScreenAccess::ScreenAccess(QWidget* view, QWidget* keyTarget, Session* session)
    : QObject(view), view(view), keyTarget(keyTarget), session(session) {
    // The factory list belongs to the whole process, so the static makes the first ScreenAccess
    // install it and later ones skip it. The view as QObject parent is what lets the factory find
    // this object.
    static const bool installed = [] {
        QAccessible::installFactory(ScreenAccessFactory);
        return true;
    }();
    (void)installed;
    batchTimer.setSingleShot(true);
    connect(&batchTimer, &QTimer::timeout, this, &ScreenAccess::Flush);
    connect(session, &Session::DataInterpreted, this, &ScreenAccess::ScreenChanged);
    connect(session, &Session::SelectionChanged, this, &ScreenAccess::SelectionChanged);
    sinceBatch.start();
    if (keyTarget) keyTarget->installEventFilter(this);
}

bool ScreenAccess::Speaking() const { return QAccessible::isActive() && session->Shown(); }

void ScreenAccess::Silence() {
    told.reset();
    keyPending = false;
    batchKeyed = false;
    batchTimer.stop();
}

void ScreenAccess::ScreenChanged() {
    if (!Speaking()) {
        Silence();  // stale: taken afresh once it speaks
        return;
    }
    const bool keyReply = sinceKey.isValid() && sinceKey.elapsed() < KeyReplyMs;
    batchKeyed = batchKeyed || keyReply;
    if (std::exchange(keyPending, false) && keyReply) {
        Flush();
        return;
    }
    if (batchKeyed) {
        if (!batchTimer.isActive()) batchTimer.start(std::max<int>(0, BatchMs - static_cast<int>(sinceBatch.elapsed())));
        return;
    }
    // Drawn by the host alone: told once it was quiet for a batch's time.
    if (!batchTimer.isActive()) sinceWaiting.start();
    batchTimer.start(std::clamp<int>(SettleMs - static_cast<int>(sinceWaiting.elapsed()), 0, BatchMs));
}

void ScreenAccess::KeySent() {
    keyPending = true;
    sinceKey.start();
}

void ScreenAccess::Flush() {
    batchTimer.stop();
    sinceBatch.restart();
    const bool keyReply = std::exchange(batchKeyed, false);
    if (!Speaking()) {
        Silence();
        return;
    }
    ScreenText now(session->screen);
    const RowShades shades = ShadedCells(session->screen);
    if (!told) {
        // Nobody was told anything: nothing to announce.
        told = std::move(now);
        toldShades = shades;
        toldCaret = told->CharacterOf(told->Caret());
        return;
    }
    const ScreenNews news = ScreenTextNews(*told, toldShades, now, shades, keyReply);
    const bool caretMoved = news.caret != toldCaret || !(told->Cursor() == now.Cursor());
    told = std::move(now);
    toldShades = shades;
    toldCaret = news.caret;
    for (const TextChange& change : news.changes) {
        if (change.removed.isEmpty()) {
            QAccessibleTextInsertEvent event(view, change.position, change.inserted);
            QAccessible::updateAccessibility(&event);
        } else if (change.inserted.isEmpty()) {
            QAccessibleTextRemoveEvent event(view, change.position, change.removed);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(view, change.position, change.removed, change.inserted);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (caretMoved) {
        QAccessibleTextCursorEvent event(view, toldCaret);
        QAccessible::updateAccessibility(&event);
    }
}

void ScreenAccess::SelectionChanged() {
    if (!Speaking()) return;
    const TextSpan span = session->HasSelection() ? SelectedCharacters(Text(), session->Selection()) : TextSpan{-1, -1};
    QAccessibleTextSelectionEvent event(view, span.start, span.end);
    QAccessible::updateAccessibility(&event);
}

void ScreenAccess::SetTitle(const QString& text) {
    if (text == title) return;
    // Stored even while nobody listens, since the accessible name is read from here whenever it is
    // asked for.
    title = text;
    if (!Speaking()) return;
    QAccessibleEvent event(view, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

const ScreenText& ScreenAccess::Text() {
    if (!told) {
        told.emplace(session->screen);
        toldShades = ShadedCells(session->screen);
        toldCaret = told->CharacterOf(told->Caret());
    }
    return *told;
}

int ScreenAccess::Caret() {
    Text();
    return toldCaret;
}

// In the view's own pixels, `width` counted in cells: with cells 10 wide and a row pitch of 20,
// row 2, column 3, width 2 gives x 30, y 40, size 20 by 20.
QRect ScreenAccess::CellRect(CellPos cell, int width) const {
    const CellGeometry cells = session->ScreenCells();
    return QRect(cell.col * cells.cellWidth, cell.row * cells.rowPitch, width * cells.cellWidth, cells.rowPitch);
}

bool ScreenAccess::eventFilter(QObject* watched, QEvent* event) {
    // Qt tells screen readers of the input box's focus after this event; the
    // terminal's own focus goes out after that, so that it is the last word.
    if (watched == keyTarget && event->type() == QEvent::FocusIn && QAccessible::isActive()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The call runs later from the event loop, when the focus may already have moved
                // on.
                if (!HasKeyFocus() || !QAccessible::isActive()) return;
                // What a reader hears of the terminal from now on is told against this.
                if (Speaking()) Text();
                QAccessibleEvent focus(view, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
