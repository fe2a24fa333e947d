// Mouse browsing: click regions, the keys they send and their pointers.
#include "app/app_mouse_browsing.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>

#include "app/app_keys.h"
#include "render/painter.h"
#include "session/article_capture.h"

namespace {

// Asks TranslateKey rather than keeping its own sequences, so a click and the real key send the
// same bytes.
std::string KeyBytesOf(int key) { return TranslateKey(key, Qt::NoModifier, {}).bytes; }

// Where a row's own text starts and what kind of character starts it (a
// digit for numbered lists, else the character itself, such as the "(" of
// a menu's keys); the mark at `markCol` does not count. None for a blank row.
struct RowStart {
    int col = -1;
    unsigned kind = 0;
};

RowStart StartOf(const ScreenBuffer& screen, int row, int markCol) {
    for (const RowCharacter& c : RowCharacters(screen, row)) {
        if (c.code == U' ' || c.part == CharacterPart::RightHalf || (c.col == markCol && c.code == U'>')) continue;
        return {c.col, c.code >= U'0' && c.code <= U'9' ? unsigned{'0'} : unsigned{c.code}};
    }
    return {};
}

// How far a row of the list may start from the cursor row: numbers of more
// digits start further left.
constexpr int ListStartSlack = 3;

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

bool ShowsReader(const ScreenBuffer& screen) {
    static const QRegularExpression footer(QString::fromUtf16(DefaultArticleFooter));
    return ReadArticleFooter(footer, screen).has_value();
}

RowSet ListRows(const ScreenBuffer& screen) {
    const int cursorRow = std::clamp(screen.cursorRow, 0, screen.Rows() - 1);
    const int markCol = screen.cursorCol;  // the host parks its cursor on the mark
    const RowStart cursor = StartOf(screen, cursorRow, markCol);
    if (cursor.col < 0) return {};
    const auto inList = [&](int row) {
        const RowStart start = StartOf(screen, row, row == cursorRow ? markCol : -1);
        return start.col >= 0 && start.kind == cursor.kind && std::abs(start.col - cursor.col) <= ListStartSlack;
    };
    RowSet rows;
    rows.Add(cursorRow);
    for (int row = cursorRow - 1; row >= 0 && inList(row); --row) rows.Add(row);
    for (int row = cursorRow + 1; row < screen.Rows() && inList(row); ++row) rows.Add(row);
    return rows;
}

BrowseAction BrowseActionAt(const ScreenBuffer& screen, CellPos cell) {
    if (cell.row < 0 || cell.row >= screen.Rows() || cell.col < 0 || cell.col >= screen.Cols()) return BrowseAction::None;
    // The reader has no list to open: its halves page.
    if (ShowsReader(screen)) return cell.row < screen.Rows() / 2 ? BrowseAction::PageUp : BrowseAction::PageDown;
    if (cell.row < BrowsePageUpRows) return BrowseAction::PageUp;
    if (cell.row == screen.Rows() - 1) return BrowseAction::PageDown;
    if (cell.col < BrowseBackColumns) return BrowseAction::Back;
    return ListRows(screen).Has(cell.row) ? BrowseAction::Enter : BrowseAction::None;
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
