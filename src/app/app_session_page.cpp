// One page: the session's picture with the blinking cursor mark, the input
// box at the cursor cell with the input method's composing text drawn there,
// keys and text to the session's host, and the mouse's selection, links,
// wheel and context menu.
#include "app/app_session_page.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "accessibility/screen_access.h"
#include "app/app_error_box.h"
#include "app/app_font_size.h"
#include "app/app_input_box.h"
#include "app/app_keys.h"
#include "app/app_mouse_browsing.h"
#include "app/app_questions.h"
#include "app/app_search_bar.h"
#include "app/app_peer_text.h"
#include "app/app_picture_preview.h"
#include "connection/connection.h"
#include "render/big5.h"
#include "session/paste.h"

namespace {

// Angle delta of one notch of a mouse wheel.
constexpr int WheelNotch = 120;

// The display's frame time in whole milliseconds; 60 Hz when it does not say.
int FrameMs(const QScreen* display) {
    const qreal rate = display && display->refreshRate() > 1 ? display->refreshRate() : 60;
    return std::max(1, static_cast<int>(std::ceil(1000 / rate)));
}

}  // namespace

SessionPage::SessionPage(Session* session, QWidget* parent)
    : QWidget(parent), session(session), screenFamily(ScreenFontFamily) {
    session->setParent(this);
    questions = new PageQuestions(this);  // deleted after the session, whose connection asks through it
    setWindowTitle(QStringLiteral("VT100 Screen"));
    PaintBox1 = new QWidget(this);
    PaintBox1->setAttribute(Qt::WA_OpaquePaintEvent);
    PaintBox1->setMouseTracking(true);  // the link under the mouse shows without a button held
    QFont screenFont(ScreenFontFamily);
    screenFont.setPointSize(MinScreenFontSize);
    PaintBox1->setFont(screenFont);
    session->SetScreenFont(screenFont);

    edt1 = new InputBox(this);
    edt1->setFrame(false);
    edt1->setStyleSheet(QStringLiteral("background: black; color: black; border: none; padding: 0px;"));
    edt1->setGeometry(0, 0, 0, 0);
    PaintBox1Access = new ScreenAccess(PaintBox1, edt1, session);
    historyBar = new QScrollBar(Qt::Vertical, this);
    historyBar->setObjectName(QStringLiteral("historyBar"));
    historyBar->setFocusPolicy(Qt::NoFocus);  // the keys stay with the input box
    historyBar->hide();
    connect(historyBar, &QScrollBar::valueChanged, this, [this](int value) {
        RunHandler([this, value] { this->session->ShowHistoryAt(historyBar->maximum() - value); });
    });
    connect(session, &Session::HistoryChanged, this, [this] { RunHandler([this] { UpdateHistoryBar(); }); });
    // A grid of another size: the font and the grid's place follow it.
    connect(session, &Session::ScreenSizeChanged, this, [this] { RunHandler([this] { ts1Resize(); }); });
    searchBar = new SearchBar(session, this);
    connect(searchBar, &SearchBar::Closed, edt1, [this] { edt1->setFocus(); });

    connect(session, &Session::PictureChanged, this,
            [this](const QRegion& pixels) { RunHandler([this, pixels] { PictureChanged(pixels); }); });
    // The input method's windows follow the host's cursor at once, not a frame later.
    connect(session, &Session::DataInterpreted, this, [this] { RunHandler([this] { PlaceInputBox(); }); });
    // What was typed for the old host, or for none, never reaches the new one.
    connect(session, &Session::ConnectionStarting, edt1, &QLineEdit::clear);
    connect(session, &Session::StateChanged, this, [this] {
        // What was typed while connecting never reaches the host.
        if (this->session->idt1->Connected()) edt1->clear();
        UpdateNotice();
    });
    connect(edt1, &QLineEdit::textChanged, this, [this] { RunHandler([this] { edt1Change(); }); });
    connect(edt1, &InputBox::CompositionChanged, this, [this] { RunHandler([this] { edt1CompositionChange(); }); });
    // The screen's black around the grid when the page is larger.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    connect(session, &Session::FailedAttemptChanged, this, [this] { UpdateNotice(); });
    picturePreview = new PicturePreview(this);
    picturePreview->status = [this](const QString& text, int shownMs) { this->session->SetStatus(text, shownMs); };
    connect(session, &Session::HoveredLinkChanged, this, [this] {
        RunHandler([this] {
            const std::optional<Link> link = this->session->HoveredLink();
            picturePreview->Hovered(link ? std::optional<std::string>(link->target) : std::nullopt,
                                    link ? LinkArea(*link) : QRect());
        });
    });
    installEventFilter(this);
    PaintBox1->installEventFilter(this);
    edt1->installEventFilter(this);
}

SessionPage::~SessionPage() = default;

void SessionPage::SetTitle(const QString& title) { PaintBox1Access->SetTitle(title); }

void SessionPage::SetLook(const QString& family, const ScreenStyle& style) {
    if (family == screenFamily && style == session->Style()) return;
    screenFamily = family;
    QFont font = PaintBox1->font();
    font.setFamily(family);
    PaintBox1->setFont(font);
    session->SetScreenFont(font);
    session->SetScreenStyle(style);
    ts1Resize();
    PaintBox1->update();
}

void SessionPage::SetScreenFollowsWindow(bool on) {
    session->SetScreenFollowsWindow(on);  // the grid follows from ScreenSizeChanged
    session->SetStatus(QString::fromUtf8(on ? "畫面隨視窗大小：%1 x %2" : "字型隨視窗大小：%1 x %2")
                           .arg(session->screen.Cols())
                           .arg(session->screen.Rows()),
                       3000);
}

void SessionPage::SetFitFontSize(int points) {
    if (points == fixedFitPoints) return;
    fixedFitPoints = points;
    if (!following || points <= 0) return;
    fitPoints = points;
    ts1Resize();
}

void SessionPage::ts1Resize() {
    const int spacing = session->Style().lineSpacing;
    // A change of the grid from here is laid out again from
    // ScreenSizeChanged, within the call that makes it.
    const auto resized = [this](WindowSize size) {
        const WindowSize before{session->screen.Cols(), session->screen.Rows()};
        session->SetScreenSize(size.cols, size.rows);
        return WindowSize{session->screen.Cols(), session->screen.Rows()} != before;
    };
    if (session->ScreenFollowsWindow() != following) {
        following = !following;
        if (following) {
            sizeBeforeFit = {session->screen.Cols(), session->screen.Rows()};
            fitPoints = fixedFitPoints > 0 ? fixedFitPoints : PaintBox1->font().pointSize();
        } else if (resized(sizeBeforeFit)) {
            return;
        }
    }
    // A grid that fills the page keeps the history bar's room beside it,
    // history or not, so that its first rows scrolled off change no size;
    // and the status line's below it, so that no row is under that.
    const QSize room = following ? size() - QSize(historyBar->sizeHint().width(), footRoom) : size();
    int points = 0;
    if (following) {
        const auto cellAt = [&](int size) { return ScreenGridSize(screenFamily, size, spacing, 1, 1); };
        const FitGrid fit = ScreenFitGrid(room, fitPoints, cellAt);
        // Told to the host even when it is 80 x 24: following the window chooses a size.
        if (resized({fit.cols, fit.rows})) return;
        points = fit.points;
    }
    const int cols = session->screen.Cols(), rows = session->screen.Rows();
    const auto gridAt = [&](int size) { return ScreenGridSize(screenFamily, size, spacing, cols, rows); };
    if (!following) points = ScreenFontSize(size(), gridAt);
    QFont font = PaintBox1->font();
    font.setPointSize(points);
    PaintBox1->setFont(font);
    // The grid in the middle of the page, the page's black around it, and
    // above the foot while there is room for both.
    const QSize grid = gridAt(points).boundedTo(room);
    const int top = std::min((height() - grid.height()) / 2, std::max(0, height() - grid.height() - footRoom));
    PaintBox1->setGeometry(QRect(QPoint((room.width() - grid.width()) / 2, top), grid));
    UpdateHistoryBar();
    PlaceSearchBar();
    session->SetScreenFont(font);
    session->SetPictureSize(PaintBox1->size());
    session->SetFrameInterval(FrameMs(PaintBox1->screen()));
    session->RenderScreen(true);
}

void SessionPage::UpdateHistoryBar() {
    const int rows = session->History().Size();
    historyBar->setVisible(rows > 0);
    if (rows == 0) return;
    const QSignalBlocker quiet(historyBar);  // set from the session, not asked of it
    historyBar->setRange(0, rows);
    historyBar->setPageStep(session->screen.Rows());
    historyBar->setValue(rows - session->HistoryOffset());
    // In the page's black beside the grid; over the grid's edge when there is no room.
    const int barWidth = historyBar->sizeHint().width();
    const QRect grid = PaintBox1->geometry();
    historyBar->setGeometry(std::min(grid.right() + 1, width() - barWidth), grid.top(), barWidth, grid.height());
    historyBar->raise();
}

void SessionPage::PlaceSearchBar() {
    // Across the right half of the screen's top, where a board's title bar is.
    const QRect grid = PaintBox1->geometry();
    const int barWidth = std::max(grid.width() / 2, searchBar->minimumSizeHint().width());
    searchBar->setGeometry(grid.right() + 1 - barWidth, grid.top(), barWidth, searchBar->sizeHint().height());
}

void SessionPage::PictureChanged(const QRegion& pixels) {
    UpdatePointer();
    UpdateScreenArea(pixels);
    PlaceInputBox();
}

void SessionPage::UpdateScreenArea(const QRegion& pixels) {
    // A composition is drawn over the picture wherever its text runs.
    if (edt1->Composing() || paintedComposition) {
        PaintBox1->update();
        return;
    }
    // Only what changed reaches the display: for an echo, its cells and the mark's.
    const QRegion area = markCells + MarkCell() + pixels;
    if (!area.isEmpty()) PaintBox1->update(area);
}

QRect SessionPage::MarkCell() const {
    const ScreenBuffer& screen = session->ShownScreen();
    if (edt1->Composing() || !screen.cursorVisible) return {};
    const CellGeometry cells = session->ScreenCells();
    return {screen.cursorCol * cells.cellWidth, screen.cursorRow * cells.rowPitch, cells.cellWidth, cells.rowPitch};
}

void SessionPage::UpdatePointer() {
    if (session->HoveredLink())
        PaintBox1->setCursor(Qt::PointingHandCursor);
    else if (session->options.mouseBrowsing && pointerAt && !selecting)
        PaintBox1->setCursor(BrowsePointer(BrowseActionAt(session->screen, session->CellAt(*pointerAt))));
    else
        PaintBox1->unsetCursor();
}


ComposedLayout SessionPage::CompositionLayout() const {
    const ComposingText& composing = edt1->Composition();
    return LayOutComposition(composing.text, composing.caret, session->screen.cursorRow, session->screen.cursorCol,
                             session->screen.Rows(), session->screen.Cols());
}

void SessionPage::PlaceInputBox() {
    const ScreenBuffer& screen = session->screen;
    const CellGeometry cells = session->ScreenCells();
    const QPoint cell(screen.cursorCol * cells.cellWidth, screen.cursorRow * cells.rowPitch);
    const QPoint place = PaintBox1->mapTo(this, QPoint(0, 0)) + cell;
    // Candidate windows open at the caret: the cursor cell, or its place in the composition.
    const ComposedLayout layout = CompositionLayout();
    const QPoint caret(layout.caretCol * cells.cellWidth, layout.caretRow * cells.rowPitch);
    edt1->SetCaretCell(QRect(caret - cell, QSize(std::max(1, cells.cellWidth), std::max(1, cells.rowPitch))));
    if (edt1->geometry() == QRect(place, QSize(0, 0))) return;
    edt1->setGeometry(QRect(place, QSize(0, 0)));
    // The input method's windows follow the box only when told it moved.
    if (edt1->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QString SessionPage::Notice() const {
    const QString failure = session->FailedAttempt();
    // After the user's 斷線 the screen is as dead as after a failure.
    if (failure.isEmpty() && session->idt1->State() == ConnectionState::Closed && session->ClosedByUser())
        return QString::fromUtf8("已斷線");
    if (failure.isEmpty()) return QString();
    // The failure may carry a peer's words: plain, clean and cut like every other.
    return session->idt1->Connecting() ? QString::fromUtf8("連線中…") : QString::fromUtf8("連線失敗\n") + PeerText(failure);
}

void SessionPage::UpdateNotice() {
    if (Notice() == shownNotice) return;
    shownNotice = Notice();
    PaintBox1->update();  // the dimming covers the whole screen
}

void SessionPage::PaintBox1Paint(QPainter& canvas, const QRect& area) {
    const ScreenBuffer& screen = session->screen;
    // Black wherever the picture does not reach (none yet, or the box grew).
    if (!session->screenBitmap.rect().contains(area)) canvas.fillRect(area, Qt::black);
    canvas.drawImage(area.topLeft(), session->screenBitmap, area);
    if (!shownNotice.isEmpty()) {
        // The last board's screen, dimmed, is no live screen: say so over it.
        // Drawn whole each time, clipped to the area, so that the pieces match.
        canvas.fillRect(area, QColor(0, 0, 0, 176));
        QFont notice = session->ScreenFont();
        notice.setPixelSize(std::max(14, session->ScreenCells().rowPitch));
        canvas.setFont(notice);
        canvas.setPen(Qt::white);
        canvas.drawText(PaintBox1->rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                        shownNotice);
        markCells = QRegion();
        return;
    }
    const CellGeometry cells = session->ScreenCells();
    int markRow = screen.cursorRow, markCol = screen.cursorCol;
    bool markShown = screen.cursorVisible;
    if (edt1->Composing()) {
        // Over the picture only: the screen model keeps what the host sent,
        // and the cells show again when the composition ends.
        const ComposedLayout layout = CompositionLayout();
        const CellAttr& cursorCell = screen.attr[screen.cursorRow][screen.cursorCol];
        PaintComposition(canvas, session->ScreenFont(), cells, edt1->Composition(), layout,
                         LookForComposition(cursorCell));
        markRow = layout.caretRow;
        markCol = layout.caretCol;
        markShown = edt1->Composition().caretVisible;
    }
    paintedComposition = edt1->Composing();
    markCells -= area;
    if (!markShown) return;
    const int x = markCol * cells.cellWidth;
    const int y = markRow * cells.rowPitch;
    markCells += QRect(x, y, cells.cellWidth, cells.rowPitch) & area;
    const ScreenStyle& style = session->Style();
    const bool on = !style.cursorBlinks || session->CursorBlinkOn();
    switch (style.cursorShape) {
    case CursorShape::Underline:
        // A line one column wide on the first pixel line below the glyph.
        canvas.fillRect(QRect(x, y + cells.glyphHeight, cells.cellWidth, 1), on ? Qt::yellow : Qt::black);
        break;
    case CursorShape::Block:
        // The cell in reverse, so that its glyph still reads.
        if (on) {
            canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
            canvas.fillRect(QRect(x, y, cells.cellWidth, cells.rowPitch), Qt::white);
            canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        break;
    case CursorShape::Bar:
        // Two pixels at the cell's left edge, the height of a glyph.
        if (on) canvas.fillRect(QRect(x, y, std::max(1, std::min(2, cells.cellWidth)), cells.glyphHeight), Qt::yellow);
        break;
    }
}

void SessionPage::edt1Change() {
    const QString text = edt1->text();
    if (text.isEmpty()) return;
    // Taken out first: text that cannot be sent is dropped once its error
    // box was shown, never kept for a later connection.
    edt1->clear();
    edt1->setFocus();
    if (session->ReadingArticle()) return;  // the reader's keys only, until it is done
    PaintBox1Access->KeySent();
    session->WriteKeys(session->screen.encoding.Encode(CodePoints(text)).bytes);
}

bool SessionPage::edt1KeyDown(QKeyEvent* key) {
    if (session->ReadingArticle()) {
        // Keys would move the reader under the capture: Esc stops it, the rest wait.
        if (key->key() == Qt::Key_Escape) session->StopArticle();
        return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // An Esc for a paste under way or a reconnect countdown, not for the host.
        if (session->Pasting()) {
            session->StopPaste();
            return true;
        }
        if (session->StopReconnect()) return true;
    }
    const KeyResult result = TranslateKey(key->key(), key->modifiers(), key->text(), session->screen.encoding);
    switch (result.action) {
    case KeyAction::None:
        return false;
    case KeyAction::Send: {
        const int times = session->options.doubleByteKeys ? KeyRepeatOverPair(session->screen, key->key()) : 1;
        std::string bytes;
        for (int i = 0; i < times; ++i) bytes += result.bytes;
        PaintBox1Access->KeySent();
        session->WriteKeys(bytes);
        return true;
    }
    case KeyAction::Copy:
        CopySelection();
        return true;
    case KeyAction::CopyColour:
        CopyColourSelection();
        return true;
    case KeyAction::Paste:
        PasteFrom(QClipboard::Clipboard);
        return true;
    case KeyAction::SelectAll:
        session->SelectAll();
        return true;
    case KeyAction::Page:
        if (pageCommand) pageCommand(result);
        return true;
    case KeyAction::History:
        session->ShowHistoryAt(session->HistoryOffset() + result.historyRows +
                               result.historyPages * session->screen.Rows());
        return true;
    case KeyAction::Search:
        PlaceSearchBar();
        searchBar->Open();
        return true;
    case KeyAction::SaveArticle:
        session->ReadArticle();
        return true;
    case KeyAction::ScreenFit:
        SetScreenFollowsWindow(!ScreenFollowsWindow());
        return true;
    }
    return false;
}

void SessionPage::edt1CompositionChange() {
    PlaceInputBox();
    PaintBox1->update();
}

bool SessionPage::edt1KeyPress(QKeyEvent* key) { return key->text() == QStringLiteral("\r"); }

void SessionPage::CopySelection() {
    if (session->HasSelection())
        QGuiApplication::clipboard()->setText(session->SelectedText(), QClipboard::Clipboard);
}

void SessionPage::CopyColourSelection() {
    const CellRange range =
        session->HasSelection() ? session->Selection() : WholeScreen(session->ShownScreen());
    // Text for other programs; beside it the board's own bytes, in which a
    // character in two colours keeps both, for a paste of ours.
    auto* data = new QMimeData;
    data->setText(SelectionColourText(session->ShownScreen(), range));
    const std::string bytes = SelectionBoardBytes(session->ShownScreen(), range);
    data->setData(QString::fromLatin1(BoardBytesMimeType), QByteArray::fromStdString(bytes));
    const std::string_view encoding = session->BoardEncoding().Name();
    data->setData(QString::fromLatin1(BoardEncodingMimeType), QByteArray(encoding.data(), static_cast<qsizetype>(encoding.size())));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void SessionPage::WhenPasteAgreed(const PasteShape& shape, bool raw, const std::function<int()>& unmappable,
                                  std::function<void()> paste) {
    if (!PasteNeedsQuestion(shape, pasteQuestions)) return paste();
    // Several lines are several Enters, and control characters keys of
    // their own: the user says yes first, and No takes a stray Enter.
    // The user's own paste: asked at once.
    questions->Ask([this, text = PasteQuestionText(shape, raw, unmappable(), session->BoardEncoding()),
                    paste = std::move(paste)] {
        edt1->CancelComposition();
        QMessageBox question(QMessageBox::Question, QString::fromUtf8(ApplicationTitle), text,
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setObjectName(QStringLiteral("pasteQuestion"));
        question.button(QMessageBox::Yes)->setText(QString::fromUtf8("貼上"));
        question.button(QMessageBox::No)->setText(QString::fromUtf8("取消"));
        question.setDefaultButton(QMessageBox::No);
        const QPointer<SessionPage> alive(this);
        if (question.exec() == QMessageBox::Yes && alive) paste();
    }, {}, PageQuestions::Cause::User);
}

void SessionPage::PasteText(const QString& text, bool raw) {
    WhenPasteAgreed(ShapeOfPaste(text), raw, [&] { return session->UnmappableInPaste(text, raw); },
                    [this, text, raw] { session->Paste(text, raw); });
}

void SessionPage::PasteFrom(QClipboard::Mode mode, bool raw) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data) return;
    const QString board = QString::fromLatin1(BoardBytesMimeType);
    if (data->hasFormat(board)) {
        const QByteArray bytes = data->data(board);
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // The page it was copied on; a copy that does not say is of a Big5-UAO page.
        const Encoding from = Encoding::Named(data->data(QString::fromLatin1(BoardEncodingMimeType)).toStdString())
                                  .value_or(Encoding());
        // Read as the page it came from reads it: a byte of 0x80 to 0x9F in a
        // character (UTF-8, a UAO lead byte) is no control character.
        WhenPasteAgreed(ShapeOfPaste(QString::fromStdU32String(from.Decode(view))), raw,
                        [&] { return session->UnmappableInBoardBytes(view, from); }, [this, bytes, from] {
                            session->PasteBoardBytes(
                                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), from);
                        });
        return;
    }
    PasteText(data->text(), raw);
}

void SessionPage::PaintBoxMouse(QMouseEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QPoint point = event->position().toPoint();
    const CellPos cell = session->CellAt(point);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton) {
            // A click that only ends a selection sends nothing.
            pressEndedSelection = session->HasSelection();
            session->ClearSelection();
            selecting = true;
            selectionAnchor = cell;
            pressPoint = point;
            pressedLink = session->LinkUnder(point);
        } else if (event->button() == Qt::MiddleButton) {
            const auto mode = clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
            PasteFrom(mode);
        }
        break;
    case QEvent::MouseMove:
        session->SetPointer(point);
        pointerAt = point;
        if (selecting && (event->buttons() & Qt::LeftButton)) {
            // On a link, or where a click browses, a selection starts only
            // once the mouse really moves.
            if ((pressedLink || session->options.mouseBrowsing) &&
                (point - pressPoint).manhattanLength() < QApplication::startDragDistance())
                break;
            pressedLink.reset();
            session->SelectCells(SnapSelection(session->ShownScreen(), selectionAnchor, cell));
        } else if (session->LinkUnder(point) != session->HoveredLink()) {
            session->PaintChanges();
        } else {
            UpdatePointer();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton && selecting) {
            selecting = false;
            const std::optional<Link> pressed = std::exchange(pressedLink, std::nullopt);
            if (pressed && !session->HasSelection() && session->LinkUnder(point) == pressed) {
                if (openLink) openLink(*pressed);
            } else if (!pressed && !session->HasSelection() && !pressEndedSelection &&
                       session->options.mouseBrowsing && session->idt1->Connected() &&
                       session->HistoryOffset() == 0) {
                if (const std::string keys = BrowseKeys(session->screen, cell); !keys.empty()) {
                    PaintBox1Access->KeySent();
                    session->WriteKeys(keys);
                }
            } else if (session->HasSelection() && clipboard->supportsSelection()) {
                clipboard->setText(session->SelectedText(), QClipboard::Selection);
            }
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (event->button() == Qt::LeftButton) {
            selecting = false;
            pressedLink.reset();
            session->SelectCells(WordAt(session->ShownScreen(), cell));
            if (clipboard->supportsSelection()) clipboard->setText(session->SelectedText(), QClipboard::Selection);
        }
        break;
    default:
        break;
    }
}

void SessionPage::PaintBoxWheel(QWheelEvent* event) {
    if (!session->idt1->Connected()) {
        wheelRemainder = 0;  // nothing goes to a host that is not there, nor later
        return;
    }
    // Touchpads report small steps: a key for every whole notch, the rest kept.
    const QPoint angle = event->angleDelta();
    wheelRemainder += angle.y() != 0 ? angle.y() : angle.x();  // Shift may turn the wheel sideways
    const bool page = event->modifiers() & Qt::ShiftModifier;
    const std::string up = TranslateKey(page ? Qt::Key_PageUp : Qt::Key_Up, Qt::NoModifier, {}).bytes;
    const std::string down = TranslateKey(page ? Qt::Key_PageDown : Qt::Key_Down, Qt::NoModifier, {}).bytes;
    std::string bytes;
    for (; wheelRemainder >= WheelNotch; wheelRemainder -= WheelNotch) bytes += up;
    for (; wheelRemainder <= -WheelNotch; wheelRemainder += WheelNotch) bytes += down;
    if (bytes.empty()) return;
    PaintBox1Access->KeySent();
    session->WriteKeys(bytes);
}

void SessionPage::ShowContextMenu(CellPos cell, QPoint globalPos) {
    delete contextMenu;
    contextMenu = new QMenu(this);
    QMenu* menu = contextMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto guarded = [](auto body) { return [body] { RunHandler(body); }; };
    if (const Link* link = session->Links().LinkAt(cell)) {
        const Link target = *link;
        menu->addAction(QString::fromUtf8("開啟連結"), this, guarded([this, target] {
                            if (openLink) openLink(target);
                        }))
            ->setObjectName(QStringLiteral("openLink"));
        menu->addAction(QString::fromUtf8("複製連結"), this, guarded([target] {
                            QGuiApplication::clipboard()->setText(QString::fromStdString(target.target));
                        }))
            ->setObjectName(QStringLiteral("copyLink"));
    }
    AddPictureEntries(menu, session->Links().LinkAt(cell));
    if (!menu->isEmpty()) menu->addSeparator();
    // Each with its key, shown in the menu; the input box takes the keys itself.
    const auto add = [&](const char* text, const char* name, QKeyCombination key, auto body) {
        QAction* action = menu->addAction(QString::fromUtf8(text), this, guarded(body));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    add("複製", "copy", WindowKeys::Copy, [this] { CopySelection(); })->setEnabled(session->HasSelection());
    add("複製（含色彩）", "copyColour", WindowKeys::CopyColour, [this] { CopyColourSelection(); });
    add("貼上", "paste", WindowKeys::Paste,
        [this] { PasteFrom(QClipboard::Clipboard); });
    menu->addAction(QString::fromUtf8("原樣貼上（控制字元照送）"), this, guarded([this] { PasteFrom(QClipboard::Clipboard, true); }))
        ->setObjectName(QStringLiteral("pasteRaw"));
    add("全選", "selectAll", WindowKeys::SelectAll, [this] { session->SelectAll(); });
    add("下載文章", "readArticle", WindowKeys::SaveArticle, [this] { session->ReadArticle(); })
        ->setEnabled(session->idt1->Connected() && !session->ReadingArticle());
    add("搜尋", "search", WindowKeys::Search, [this] {
        PlaceSearchBar();
        searchBar->Open();
    });
    QAction* fit = add("畫面隨視窗大小", "screenFit", WindowKeys::ScreenFit,
                       [this] { SetScreenFollowsWindow(!ScreenFollowsWindow()); });
    fit->setCheckable(true);
    fit->setChecked(ScreenFollowsWindow());
    if (windowCommands) {
        menu->addSeparator();
        windowCommands(menu);
    }
    menu->popup(globalPos);
}

QRect SessionPage::LinkArea(const Link& link) const {
    const CellGeometry cells = session->ScreenCells();
    QRect area;
    for (const LinkSpan& span : link.spans)
        area |= QRect(span.first * cells.cellWidth, span.row * cells.rowPitch, (span.end - span.first) * cells.cellWidth,
                      cells.rowPitch);
    return QRect(PaintBox1->mapToGlobal(area.topLeft()), area.size());
}

void SessionPage::AddPictureEntries(QMenu* menu, const Link* underPointer) {
    const auto add = [this](QMenu* into, const QString& text, const Link& link) {
        into->addAction(text, this, [this, link] {
                RunHandler([this, link] { picturePreview->ShowNow(link.target, LinkArea(link)); });
            })->setObjectName(QStringLiteral("previewPicture"));
    };
    if (underPointer) {
        if (picturePreview->PictureFor(underPointer->target)) add(menu, QString::fromUtf8("預覽圖片"), *underPointer);
        return;
    }
    std::vector<Link> pictures;
    for (const Link& link : session->Links().All())
        if (picturePreview->PictureFor(link.target)) pictures.push_back(link);
    if (pictures.empty()) return;
    QMenu* list = menu->addMenu(QString::fromUtf8("預覽圖片"));
    list->setObjectName(QStringLiteral("previewPictures"));
    for (const Link& link : pictures) {
        // The address as plain text: an & in it is no shortcut mark.
        QString text = QString::fromStdString(link.target);
        add(list, text.replace(QLatin1Char('&'), QStringLiteral("&&")), link);
    }
}

bool SessionPage::OpensScreenMenu(const QKeyEvent* key) {
    // The desktop's menu key, and Shift+F10 where a keyboard has none.
    return key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

void SessionPage::ShowScreenMenuAtCursor() {
    const CellGeometry cells = session->ScreenCells();
    const CellPos cursor{session->screen.cursorRow, session->screen.cursorCol};
    const QPoint below(cursor.col * cells.cellWidth, (cursor.row + 1) * cells.rowPitch);
    ShowContextMenu(cursor, PaintBox1->mapToGlobal(below));
    for (QAction* action : contextMenu->actions()) {
        if (action->isEnabled() && !action->isSeparator()) {
            contextMenu->setActiveAction(action);
            break;
        }
    }
}

bool SessionPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Hide) picturePreview->Hide();
    if (watched == this && event->type() == QEvent::Resize) {
        RunHandler([this] { ts1Resize(); });
        return false;
    }
    if (watched == PaintBox1) {
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter canvas(PaintBox1);
            const QRect area = static_cast<QPaintEvent*>(event)->rect();
            RunHandler([&] { PaintBox1Paint(canvas, area); });
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            RunHandler([&] { PaintBoxMouse(static_cast<QMouseEvent*>(event)); });
            return true;
        case QEvent::Wheel:
            RunHandler([&] { PaintBoxWheel(static_cast<QWheelEvent*>(event)); });
            return true;
        case QEvent::ContextMenu: {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            RunHandler([&] { ShowContextMenu(session->CellAt(menuEvent->pos()), menuEvent->globalPos()); });
            return true;
        }
        case QEvent::Leave:
            session->SetPointer(std::nullopt);
            pointerAt.reset();
            if (session->HoveredLink()) RunHandler([this] { session->PaintChanges(); });
            return false;
        default:
            return false;
        }
    }
    if (watched == edt1 && event->type() == QEvent::ShortcutOverride) {
        // Keys meant for the host must not turn into the box's own shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (OpensScreenMenu(key)) return false;
        if (TranslateKey(key->key(), key->modifiers(), key->text()).action == KeyAction::None) return false;
        event->accept();
        return true;
    }
    if (watched == edt1 && event->type() == QEvent::KeyPress) {
        // Seen before the focus chain, so Tab and Shift+Tab reach the host too.
        auto* key = static_cast<QKeyEvent*>(event);
        if (OpensScreenMenu(key)) {
            RunHandler([this] { ShowScreenMenuAtCursor(); });
            return true;
        }
        bool taken = true;  // a key whose write failed is not passed on either
        RunHandler([&] { taken = edt1KeyDown(key) || edt1KeyPress(key); });
        return taken;
    }
    return QWidget::eventFilter(watched, event);
}
