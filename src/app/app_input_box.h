// The input box kept at the cursor cell at zero size: it tells the input
// method where the caret's cell is, so candidate windows open there, and
// keeps what the input method is composing for the window to draw.
// Knows nothing of the screen or the connection.
#pragma once

#include <QLineEdit>
#include <QRect>

#include "render/composition.h"

class InputBox : public QLineEdit {
    Q_OBJECT
public:
    explicit InputBox(QWidget* parent = nullptr);

    // The caret's cell relative to the box (which sits at the cursor cell):
    // the cursor cell itself, or the caret's cell inside a composition.
    void SetCaretCell(QRect cell);

    // What the input method is composing now; empty text when nothing.
    const ComposingText& Composition() const { return composition; }
    bool Composing() const { return !composition.text.isEmpty(); }
    // Ends the composition unsent: it disappears and the input method drops
    // it. Nothing it commits on the way reaches the box.
    void CancelComposition();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // The composition began, changed or ended; the box already knows it.
    void CompositionChanged();

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool TakesCommits() const;

    QRect caretCell{0, 0, 1, 1};
    ComposingText composition;
    bool cancelling = false;
};
