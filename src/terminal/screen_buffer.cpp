// Whole-screen operations on the ScreenBuffer: construction, clearing,
// scrolling and blanking. Rows move as a whole (bytes, attributes, rowLength);
// the spare row 24 and the spare columns 80..99 are never moved or blanked.
#include "terminal/screen_buffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Attribute cells are copied by the C library's memcpy through a pointer, so
// that the size is not known where it is called: the library then uses the
// machine's widest vector moves, where a copy of fixed size would be inlined
// as a string instruction that takes half again as long. Each line that
// scrolls the screen copies 23 rows of attributes, so this is the cost of a scroll.
void* CallMemcpy(void* to, const void* from, std::size_t n) { return std::memcpy(to, from, n); }
void* (*const volatile CopyBytes)(void*, const void*, std::size_t) = CallMemcpy;

// A visible row of blank attributes, the source of every blanking copy.
struct BlankAttrRow {
    CellAttr cells[ScreenCols];
};
constexpr BlankAttrRow MakeBlankAttrRow() {
    BlankAttrRow row{};
    for (CellAttr& cell : row.cells) cell = DefaultAttr;
    return row;
}
constexpr BlankAttrRow BlankAttrs = MakeBlankAttrRow();

// Copies the visible part of row `from` over row `to`.
void CopyRow(ScreenBuffer& screen, std::int32_t to, std::int32_t from) {
    std::memcpy(screen.text[to], screen.text[from], ScreenCols);
    CopyBytes(screen.attr[to], screen.attr[from], sizeof(CellAttr) * ScreenCols);
    screen.rowLength[to] = screen.rowLength[from];
    screen.rowContinues[to] = screen.rowContinues[from];
    screen.dirty.Mark(to);
}

void ClearRow(ScreenBuffer& screen, std::int32_t row) {
    BlankRow(screen, row);
    screen.rowLength[row] = 0;
}

}  // namespace

ScreenBuffer::ScreenBuffer() : pen{}, cursorRow(0), cursorCol(0) {
    std::memset(text, 0, sizeof text);
    std::fill(&attr[0][0], &attr[0][0] + BufferRows * BufferCols, CellAttr{});
    std::fill(std::begin(rowLength), std::end(rowLength), 0);
    std::fill(std::begin(rowContinues), std::end(rowContinues), false);
    ClearScreen(*this);
}

void ClearScreen(ScreenBuffer& screen) {
    std::memset(screen.text, 0, sizeof screen.text);
    screen.pen = DefaultAttr;
    for (std::int32_t row = 0; row < ScreenRows; ++row) ClearRow(screen, row);
}

void ScrollUp(ScreenBuffer& screen) { ScrollTextUp(screen, 1); }

void ScrollTextUp(ScreenBuffer& screen, std::int32_t count) {
    // A region below the top moves rows within the screen: none leaves it.
    if (RowExit* exit = screen.rowExit.to; exit && screen.scrollTop == 0)
        for (std::int32_t row = 0; row < std::min(count, screen.scrollBottom + 1); ++row) exit->RowScrolledOff(screen, row);
    ScrollRowsUp(screen, screen.scrollTop, screen.scrollBottom, count);
}

void ScrollDown(ScreenBuffer& screen) {
    ScrollRowsDown(screen, screen.scrollTop, screen.scrollBottom, 1);
}

void ScrollRowsUp(ScreenBuffer& screen, std::int32_t top, std::int32_t bottom, std::int32_t count) {
    count = std::min(count, bottom - top + 1);
    for (std::int32_t row = top; row + count <= bottom; ++row) CopyRow(screen, row, row + count);
    for (std::int32_t row = bottom - count + 1; row <= bottom; ++row) ClearRow(screen, row);
    screen.rowContinues[top] = false;  // what it carried on from has left the region
}

void ScrollRowsDown(ScreenBuffer& screen, std::int32_t top, std::int32_t bottom, std::int32_t count) {
    count = std::min(count, bottom - top + 1);
    for (std::int32_t row = bottom; row - count >= top; --row) CopyRow(screen, row, row - count);
    for (std::int32_t row = top; row < top + count; ++row) ClearRow(screen, row);
}

void BlankCell(ScreenBuffer& screen, std::int32_t row, std::int32_t col) {
    screen.text[row][col] = 0x20;
    screen.attr[row][col] = DefaultAttr;
    screen.dirty.Mark(row);
}

void BlankRow(ScreenBuffer& screen, std::int32_t row) {
    BlankCells(screen, row, 0, ScreenCols);
}

void BlankCells(ScreenBuffer& screen, std::int32_t row, std::int32_t first, std::int32_t last) {
    if (first >= last) return;
    screen.dirty.Mark(row);
    if (first == 0) screen.rowContinues[row] = false;
    if (last == ScreenCols && row + 1 < BufferRows) screen.rowContinues[row + 1] = false;
    std::memset(&screen.text[row][first], 0x20, static_cast<std::size_t>(last - first));
    CopyBytes(&screen.attr[row][first], BlankAttrs.cells, sizeof(CellAttr) * static_cast<std::size_t>(last - first));
}
