// Whole-screen operations on the ScreenBuffer: construction, clearing,
// scrolling and blanking. Rows move as a whole (bytes, attributes, rowLength);
// the spare row 24 and the spare columns 80..99 are never moved or blanked.
#include "terminal/screen_buffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Copies the visible part of row `from` over row `to`.
void CopyRow(ScreenBuffer& screen, std::int32_t to, std::int32_t from) {
    std::memcpy(screen.text[to], screen.text[from], ScreenCols);
    std::memcpy(screen.attr[to], screen.attr[from], sizeof(CellAttr) * ScreenCols);
    screen.rowLength[to] = screen.rowLength[from];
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
    ClearScreen(*this);
}

void ClearScreen(ScreenBuffer& screen) {
    std::memset(screen.text, 0, sizeof screen.text);
    screen.pen = DefaultAttr;
    for (std::int32_t row = 0; row < ScreenRows; ++row) ClearRow(screen, row);
}

void ScrollUp(ScreenBuffer& screen) {
    ScrollRowsUp(screen, screen.scrollTop, screen.scrollBottom, 1);
}

void ScrollDown(ScreenBuffer& screen) {
    ScrollRowsDown(screen, screen.scrollTop, screen.scrollBottom, 1);
}

void ScrollRowsUp(ScreenBuffer& screen, std::int32_t top, std::int32_t bottom, std::int32_t count) {
    count = std::min(count, bottom - top + 1);
    for (std::int32_t row = top; row + count <= bottom; ++row) CopyRow(screen, row, row + count);
    for (std::int32_t row = bottom - count + 1; row <= bottom; ++row) ClearRow(screen, row);
}

void ScrollRowsDown(ScreenBuffer& screen, std::int32_t top, std::int32_t bottom, std::int32_t count) {
    count = std::min(count, bottom - top + 1);
    for (std::int32_t row = bottom; row - count >= top; --row) CopyRow(screen, row, row - count);
    for (std::int32_t row = top; row < top + count; ++row) ClearRow(screen, row);
}

void BlankCell(ScreenBuffer& screen, std::int32_t row, std::int32_t col) {
    screen.text[row][col] = 0x20;
    screen.attr[row][col] = DefaultAttr;
}

void BlankRow(ScreenBuffer& screen, std::int32_t row) {
    BlankCells(screen, row, 0, ScreenCols);
}

void BlankCells(ScreenBuffer& screen, std::int32_t row, std::int32_t first, std::int32_t last) {
    if (first >= last) return;
    std::memset(&screen.text[row][first], 0x20, static_cast<std::size_t>(last - first));
    std::fill(&screen.attr[row][first], &screen.attr[row][last], DefaultAttr);
}
