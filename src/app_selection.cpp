// Selection snapping and copying, on the painter's pairing of row bytes.
#include "app_selection.h"

#include <algorithm>

#include "render/big5.h"
#include "render/painter.h"

namespace {

// First column of the character that covers `col`: pairs start at column 0
// of the row and run greedily, as the painter draws them.
int CharStart(const ScreenBuffer& screen, int row, int col) {
    // The walk has to begin at column 0: a byte in the middle of a row cannot tell by itself
    // whether it opens a pair or closes one. With a pair in columns 0 and 1, asking for column 1
    // finds 1 < 0 + 2 and gives 0.
    const std::string_view text = RowText(screen, row);
    int c = 0;
    while (c < static_cast<int>(text.size())) {
        const int width = CharWidthAt(text, static_cast<std::size_t>(c));
        if (col < c + width) return c;
        c += width;
    }
    // Past the row's text there is nothing to pair, so the column stands for itself.
    return col;
}

int CharEnd(const ScreenBuffer& screen, int row, int col) {
    const int start = CharStart(screen, row, col);
    const std::string_view text = RowText(screen, row);
    // Tested before CharWidthAt, which would otherwise be given an index beyond the text.
    if (start >= static_cast<int>(text.size())) return col;  // past the row's shown text
    return start + CharWidthAt(text, static_cast<std::size_t>(start)) - 1;
}

bool IsBlank(const ScreenBuffer& screen, int row, int col) {
    const std::string_view text = RowText(screen, row);
    // The length test comes first, so text[col] is never read past the row's end.
    return col >= static_cast<int>(text.size()) || text[col] == ' ';
}

CellPos Clamp(CellPos p) {
    return {std::clamp(p.row, 0, ScreenRows - 1), std::clamp(p.col, 0, ScreenCols - 1)};
}

}  // namespace

CellRange SnapSelection(const ScreenBuffer& screen, CellPos from, CellPos to) {
    from = Clamp(from);
    to = Clamp(to);
    // Ordered before snapping: the earlier end moves back to its character's first column and the
    // later one on to its last, so a drag in either direction takes whole characters.
    if (to < from) std::swap(from, to);
    return {{from.row, CharStart(screen, from.row, from.col)}, {to.row, CharEnd(screen, to.row, to.col)}};
}

CellRange WordAt(const ScreenBuffer& screen, CellPos cell) {
    cell = Clamp(cell);
    // A blank cell selects only itself; the loops below stay within this one row.
    if (IsBlank(screen, cell.row, cell.col)) return SnapSelection(screen, cell, cell);
    int first = CharStart(screen, cell.row, cell.col);
    while (first > 0 && !IsBlank(screen, cell.row, first - 1)) first = CharStart(screen, cell.row, first - 1);
    int last = CharEnd(screen, cell.row, cell.col);
    while (last + 1 < ScreenCols && !IsBlank(screen, cell.row, last + 1)) last = CharEnd(screen, cell.row, last + 1);
    return {{cell.row, first}, {cell.row, last}};
}

bool InSelection(const CellRange& range, int row, int col) {
    const CellPos p{row, col};
    return range.first <= p && p <= range.last;
}

QString SelectionText(const ScreenBuffer& screen, const CellRange& range) {
    QString result;
    for (int row = range.first.row; row <= range.last.row; ++row) {
        const std::string_view text = RowText(screen, row);
        const int from = row == range.first.row ? range.first.col : 0;
        // The inclusive last column becomes an exclusive end, cut to the row's text. If the
        // selection starts beyond that text, from >= to and the row gives an empty line.
        const int to = std::min<int>(row == range.last.row ? range.last.col + 1 : ScreenCols, static_cast<int>(text.size()));
        QString line = from < to ? Big5ToUnicode(text.substr(from, to - from)) : QString();
        // A row the text ran on from keeps its blanks: they are inside the line.
        const bool runsOn = row < range.last.row && screen.rowContinues[row + 1];
        while (!runsOn && !line.isEmpty() && line.back() == u' ') line.chop(1);
        // The break goes in front of a row, so the result gets none after its last row, and a row
        // that continues the one above is joined to it directly.
        if (row != range.first.row && !screen.rowContinues[row]) result += u'\n';
        result += line;
    }
    return result;
}
