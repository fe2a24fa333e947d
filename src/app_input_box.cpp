// InputBox: a zero-size line edit that reports the cursor cell to input methods.
#include "app_input_box.h"

#include <QGuiApplication>
#include <QInputMethod>

InputBox::InputBox(QWidget* parent) : QLineEdit(parent) {}

void InputBox::SetCellSize(QSize size) {
    if (size == cellSize) return;
    cellSize = size;
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QVariant InputBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Relative to the box, which stands at the cell's top-left corner.
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) return QRect(QPoint(0, 0), cellSize);
    return QLineEdit::inputMethodQuery(query);
}
