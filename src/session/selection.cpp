// Selection snapping and copying, on the row text's characters.
#include "session/selection.h"

#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "encoding/row_text.h"
#include "session/kept_rows_export.h"

namespace {

// The cells of the character that covers `col`, as the row text pairs
// them; past the row's shown text the cell alone. The second half of a
// character split across the row end above counts as a cell of its own here.
std::pair<int, int> CharCells(const ScreenBuffer& screen, int row, int col) {
    const std::vector<RowCharacter> characters = RowCharacters(screen, row);
    const RowCharacter* c = CharacterCovering(characters, col);
    if (!c) return {col, col};
    return {c->col, c->col + c->cells - 1};
}

int CharStart(const ScreenBuffer& screen, int row, int col) { return CharCells(screen, row, col).first; }

int CharEnd(const ScreenBuffer& screen, int row, int col) { return CharCells(screen, row, col).second; }

bool IsBlank(const ScreenBuffer& screen, int row, int col) {
    const std::string_view text = RowText(screen, row);
    return col >= static_cast<int>(text.size()) || text[col] == ' ';
}

CellPos Clamp(const ScreenBuffer& screen, CellPos p) {
    return {std::clamp(p.row, 0, screen.Rows() - 1), std::clamp(p.col, 0, screen.Cols() - 1)};
}

}  // namespace

CellRange CharacterAt(const ScreenBuffer& screen, CellPos cell) {
    cell = Clamp(screen, cell);
    return {{cell.row, CharStart(screen, cell.row, cell.col)}, {cell.row, CharEnd(screen, cell.row, cell.col)}};
}

CellRange SnapSelection(const ScreenBuffer& screen, CellPos from, CellPos to) {
    from = Clamp(screen, from);
    to = Clamp(screen, to);
    if (to < from) std::swap(from, to);
    CellRange range{{from.row, CharStart(screen, from.row, from.col)}, {to.row, CharEnd(screen, to.row, to.col)}};
    // A character split across a row end is taken whole, both halves.
    const PairStarts starts = FindPairStarts(screen);
    const int lastCol = screen.Cols() - 1;
    if (range.first.col == 0 && starts[range.first.row] == 1) range.first = {range.first.row - 1, lastCol};
    if (range.last.col == lastCol && range.last.row + 1 < screen.Rows() && starts[range.last.row + 1] == 1)
        range.last = {range.last.row + 1, 0};
    return range;
}

CellRange WordAt(const ScreenBuffer& screen, CellPos cell) {
    cell = Clamp(screen, cell);
    if (IsBlank(screen, cell.row, cell.col)) return SnapSelection(screen, cell, cell);
    int first = CharStart(screen, cell.row, cell.col);
    while (first > 0 && !IsBlank(screen, cell.row, first - 1)) first = CharStart(screen, cell.row, first - 1);
    int last = CharEnd(screen, cell.row, cell.col);
    while (last + 1 < screen.Cols() && !IsBlank(screen, cell.row, last + 1)) last = CharEnd(screen, cell.row, last + 1);
    return {{cell.row, first}, {cell.row, last}};
}

bool InSelection(const CellRange& range, int row, int col) {
    const CellPos p{row, col};
    return range.first <= p && p <= range.last;
}

void MarkSelection(ScreenBuffer& marked, const CellRange& range) {
    for (int row = std::max(range.first.row, 0); row <= std::min(range.last.row, marked.Rows() - 1); ++row) {
        const int first = row == range.first.row ? range.first.col : 0;
        const int last = row == range.last.row ? range.last.col : marked.Cols() - 1;
        // Past the row's text nothing is shown: blanks in the screen's own colours.
        const int shown = static_cast<int>(RowText(marked, row).size());
        for (int col = std::max(shown, 0); col <= last; ++col) {
            marked.text[row][col] = ' ';
            marked.attr[row][col] = DefaultAttr;
        }
        marked.rowLength[row] = std::max(shown, last + 1);
        for (int col = first; col <= last; ++col) marked.attr[row][col].reverse ^= 1;
    }
}

QString WholeScreenText(const ScreenBuffer& screen) {
    QStringList rows;
    for (int row = 0; row < screen.Rows(); ++row) rows.append(SelectionText(screen, {{row, 0}, {row, screen.Cols() - 1}}));
    return rows.join(u'\n');
}

namespace {

// The columns [from, to) of `row` that `range` takes, cut to the row's shown bytes.
struct RowSpan {
    int from = 0;
    int to = 0;
};

RowSpan SelectedSpan(const ScreenBuffer& screen, const CellRange& range, int row) {
    const int shown = static_cast<int>(RowText(screen, row).size());
    const int from = std::min(row == range.first.row ? range.first.col : 0, shown);
    const int to = std::min(row == range.last.row ? range.last.col + 1 : screen.Cols(), shown);
    return {from, std::max(from, to)};
}

// A blank that shows nothing but the screen's black: dropped at a row's end.
bool ShowsNothing(char32_t code, const CellAttr& attr) {
    return code == U' ' && attr.bg == DefaultAttr.bg && !attr.reverse && !attr.underline;
}

// The row's characters that start in the columns [from, to), the right
// half of a split character left out (it was taken with its left half).
std::vector<RowCharacter> CharactersIn(const std::vector<RowCharacter>& row, int from, int to) {
    std::vector<RowCharacter> taken;
    for (const RowCharacter& c : row)
        if (c.col >= from && c.col < to && c.part != CharacterPart::RightHalf) taken.push_back(c);
    return taken;
}

}  // namespace

QString SelectionText(const ScreenBuffer& screen, const CellRange& range) {
    const PairStarts starts = FindPairStarts(screen);
    QString result;
    for (int row = range.first.row; row <= range.last.row; ++row) {
        const RowSpan span = SelectedSpan(screen, range, row);
        QString line = QString::fromStdU32String(
            CharactersText(CharactersIn(RowCharacters(screen, row, starts), span.from, span.to)));
        // A row the text ran on from keeps its blanks: they are inside the line.
        const bool runsOn = row < range.last.row && screen.rowContinues[row + 1];
        while (!runsOn && !line.isEmpty() && line.back() == u' ') line.chop(1);
        if (row != range.first.row && !screen.rowContinues[row]) result += u'\n';
        result += line;
    }
    return result;
}

std::string SelectionBoardBytes(const ScreenBuffer& screen, const CellRange& range) {
    std::string result;
    for (int row = range.first.row; row <= range.last.row; ++row) {
        const std::string_view text = RowText(screen, row);
        const RowSpan span = SelectedSpan(screen, range, row);
        int end = span.to;
        while (end > span.from && ShowsNothing(static_cast<unsigned char>(text[end - 1]), screen.attr[row][end - 1])) --end;
        // Whole characters: a pair whose first half ends the span keeps its second.
        if (end > span.from && end < static_cast<int>(text.size()) && CharacterAt(screen, {row, end - 1}).last.col == end)
            ++end;
        // A UTF-8 screen's characters, kept for the loop: a pointer into them must not outlive them.
        const std::vector<RowCharacter> characters =
            screen.encoding.KeepsBytes() ? std::vector<RowCharacter>() : RowCharacters(screen, row);
        CellAttr look = DefaultAttr;
        for (int col = span.from; col < end; ++col) {
            // Each cell's own look, the second half of a pair's too.
            const CellAttr& next = screen.attr[row][col];
            result += SgrChange(look, next);
            look = next;
            if (const char32_t four = screen.encoding.KeepsCharacters() && screen.encoding.KeepsBytes() ? screen.chars[row][col] : 0) {
                // A GB18030 four-byte character's cells: its four bytes at the first.
                if (four & FirstCellOfFour) result += screen.encoding.Encode(std::u32string(1, four & CodeOfFour)).bytes;
            } else if (screen.encoding.KeepsBytes()) {
                result += text[col];
            } else if (const RowCharacter* c = CharacterCovering(characters, col); c && c->col == col) {
                // A UTF-8 screen's cells hold characters: each goes as its bytes.
                result += screen.encoding.Encode(CharactersText({*c})).bytes;
            }
        }
        result += "\x1b[m\n";
    }
    return result;
}

QString SelectionColourText(const ScreenBuffer& screen, const CellRange& range) {
    const PairStarts starts = FindPairStarts(screen);
    QString result;
    for (int row = range.first.row; row <= range.last.row; ++row) {
        const RowSpan span = SelectedSpan(screen, range, row);
        // A character takes the look of its first cell.
        std::vector<RowCharacter> characters = CharactersIn(RowCharacters(screen, row, starts), span.from, span.to);
        while (!characters.empty() && ShowsNothing(characters.back().code, screen.attr[row][characters.back().col]))
            characters.pop_back();
        CellAttr look = DefaultAttr;
        for (const RowCharacter& c : characters) {
            const CellAttr& next = screen.attr[row][c.col];
            result += QString::fromStdString(SgrChange(look, next));
            look = next;
            result += QString::fromStdU32String(CharactersText({c}));
        }
        result += QStringLiteral("\x1b[m\n");
    }
    return result;
}
