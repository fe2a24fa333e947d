// The input box kept at the cursor cell at zero size: it tells the input
// method where the cursor cell is, so candidate windows open there.
// Knows nothing of the screen or the connection.
#pragma once

#include <QLineEdit>
#include <QSize>

class InputBox : public QLineEdit {
    Q_OBJECT
public:
    explicit InputBox(QWidget* parent = nullptr);

    // The cursor cell's size; the box itself sits at its top-left corner.
    void SetCellSize(QSize size);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    QSize cellSize{1, 1};
};
