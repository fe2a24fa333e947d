// InputBox: a zero-size line edit that reports the caret's cell to input
// methods and keeps the composing text they send.
#include "app/app_input_box.h"

#include <QBrush>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QWindow>

namespace {

QColor GivenColour(const QTextCharFormat& format, QTextFormat::Property property) {
    return format.hasProperty(property) ? format.brushProperty(property).color() : QColor();
}

// The preedit of an event with the input method's own formatting: its
// caret (at the end and shown unless it says otherwise) and the segments
// it gives colours (its selected part).
ComposingText CompositionOf(const QInputMethodEvent& event) {
    ComposingText composing;
    composing.text = event.preeditString();
    composing.caret = static_cast<int>(composing.text.size());
    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            composing.caret = a.start;
            composing.caretVisible = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            const QColor fill = GivenColour(format, QTextFormat::BackgroundBrush);
            const QColor glyph = GivenColour(format, QTextFormat::ForegroundBrush);
            if (fill.isValid() || glyph.isValid()) composing.highlights.push_back({a.start, a.length, fill, glyph});
        }
    }
    return composing;
}

}  // namespace

InputBox::InputBox(QWidget* parent) : QLineEdit(parent) {}

void InputBox::SetCaretCell(QRect cell) {
    if (cell == caretCell) return;
    caretCell = cell;
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QVariant InputBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) return caretCell;
    return QLineEdit::inputMethodQuery(query);
}

bool InputBox::TakesCommits() const {
    // An input method hands over the text it holds when it is reset (we
    // cancel) or when the focus leaves (our window no longer has it): a word
    // the user left unfinished, not one to send.
    const QWindow* own = window()->windowHandle();
    return !cancelling && hasFocus() && own && QGuiApplication::focusWindow() == own;
}

void InputBox::inputMethodEvent(QInputMethodEvent* event) {
    if (!TakesCommits()) {
        const bool changed = Composing();
        composition = {};
        if (changed) emit CompositionChanged();
        QInputMethodEvent nothing;
        QLineEdit::inputMethodEvent(&nothing);
        event->accept();
        return;
    }
    // Known before the line edit asks the input method to look again, so
    // that the caret's cell it then reads is the new one.
    composition = CompositionOf(*event);
    emit CompositionChanged();
    QLineEdit::inputMethodEvent(event);
}

void InputBox::CancelComposition() {
    if (!Composing()) return;
    composition = {};
    emit CompositionChanged();
    cancelling = true;
    QInputMethodEvent nothing;
    QLineEdit::inputMethodEvent(&nothing);
    QGuiApplication::inputMethod()->reset();
    cancelling = false;
}

void InputBox::focusOutEvent(QFocusEvent* event) {
    CancelComposition();
    QLineEdit::focusOutEvent(event);
}
