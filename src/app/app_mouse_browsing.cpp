// Mouse browsing: click regions, the keys they send and their pointers.
#include "app/app_mouse_browsing.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <cstdlib>

#include "app/app_keys.h"
#include "render/painter.h"

namespace {

// Asks TranslateKey rather than keeping its own sequences, so a click and the real key send the
// same bytes.
std::string KeyBytesOf(int key) { return TranslateKey(key, Qt::NoModifier, {}).bytes; }

bool RowHasText(const ScreenBuffer& screen, int row) {
    return RowText(screen, row).find_first_not_of(' ') != std::string_view::npos;
}

// A white arrow with a black edge pointing the way of the key, 32 x 32,
// its hot spot at the middle.
QCursor ArrowPointer(int degrees) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the middle before the turn, so the arrow rotates about its hot spot.
    // Positive degrees turn clockwise: -90 points left, 180 down.
    painter.translate(16, 16);
    painter.rotate(degrees);
    // Pointing up before the turn.
    const QPolygon arrow({{0, -12}, {10, 0}, {4, 0}, {4, 12}, {-4, 12}, {-4, 0}, {-10, 0}});
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::white);
    painter.drawPolygon(arrow);
    // Painting has to finish before the pixmap is handed to the cursor.
    painter.end();
    return QCursor(pixmap, 16, 16);
}

}  // namespace

// Regions overlap at the corners and the first match wins: the top-left cell pages up and the
// bottom-left one pages down, neither goes back. Only the Enter region depends on the row having
// text.
BrowseAction BrowseActionAt(const ScreenBuffer& screen, CellPos cell) {
    if (cell.row < 0 || cell.row >= ScreenRows || cell.col < 0 || cell.col >= ScreenCols) return BrowseAction::None;
    if (cell.row < BrowsePageUpRows) return BrowseAction::PageUp;
    if (cell.row == ScreenRows - 1) return BrowseAction::PageDown;
    if (cell.col < BrowseBackColumns) return BrowseAction::Back;
    return RowHasText(screen, cell.row) ? BrowseAction::Enter : BrowseAction::None;
}

std::string BrowseKeys(const ScreenBuffer& screen, CellPos cell) {
    switch (BrowseActionAt(screen, cell)) {
    case BrowseAction::None:
        return {};
    case BrowseAction::Back:
        return KeyBytesOf(Qt::Key_Left);
    case BrowseAction::PageUp:
        return KeyBytesOf(Qt::Key_PageUp);
    case BrowseAction::PageDown:
        return KeyBytesOf(Qt::Key_PageDown);
    case BrowseAction::Enter:
        break;
    }
    // Rows are counted from the host's cursor: a click on row 10 with the cursor on row 13 gives
    // -3, so three Ups and then Right. On the cursor's own row the loop adds nothing and Right
    // goes alone.
    const int steps = cell.row - screen.cursorRow;
    const std::string step = KeyBytesOf(steps < 0 ? Qt::Key_Up : Qt::Key_Down);
    std::string keys;
    for (int i = 0; i < std::abs(steps); ++i) keys += step;
    return keys + KeyBytesOf(Qt::Key_Right);
}

QCursor BrowsePointer(BrowseAction action) {
    switch (action) {
    case BrowseAction::Enter:
        return QCursor(Qt::PointingHandCursor);
    case BrowseAction::Back:
        return ArrowPointer(-90);
    case BrowseAction::PageUp:
        return ArrowPointer(0);
    case BrowseAction::PageDown:
        return ArrowPointer(180);
    case BrowseAction::None:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}
