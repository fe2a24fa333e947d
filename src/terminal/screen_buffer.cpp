// Whole-screen operations on the ScreenBuffer: construction, resizing,
// clearing, scrolling and blanking. Rows move as a whole (bytes, attributes,
// rowLength); the spare row and the spare columns are never moved or blanked.
#include "terminal/screen_buffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Attribute cells are copied by the C library's memcpy through a pointer, so
// that the size is not known where it is called: the library then uses the
// machine's widest vector moves, where a copy of fixed size would be inlined
// as a string instruction that takes half again as long. Each line that
// scrolls the screen copies all but one row of attributes, so this is the cost of a scroll.
void* CallMemcpy(void* to, const void* from, std::size_t n) { return std::memcpy(to, from, n); }
void* (*const volatile CopyBytes)(void*, const void*, std::size_t) = CallMemcpy;

// The widest row of blank attributes, the source of every blanking copy.
struct BlankAttrRow {
    CellAttr cells[MaxScreenCols];
};
constexpr BlankAttrRow MakeBlankAttrRow() {
    BlankAttrRow row{};
    for (CellAttr& cell : row.cells) cell = DefaultAttr;
    return row;
}
constexpr BlankAttrRow BlankAttrs = MakeBlankAttrRow();

// Rows of blank and of zero bytes, for CopyCellBytes to copy from: it keeps
// the sizes of a row (known only at run time) off the C library's calls.
struct ByteRow {
    std::uint8_t bytes[MaxScreenCols + SpareCols];
};
constexpr ByteRow MakeByteRow(std::uint8_t byte) {
    ByteRow row{};
    for (std::uint8_t& b : row.bytes) b = byte;
    return row;
}
constexpr ByteRow BlankBytes = MakeByteRow(0x20);
constexpr ByteRow ZeroBytes = MakeByteRow(0);

// Copies the visible part of row `from` over row `to`.
void CopyRow(ScreenBuffer& screen, std::int32_t to, std::int32_t from) {
    const auto cols = static_cast<std::size_t>(screen.Cols());
    CopyCellBytes(screen.text[to], screen.text[from], cols);
    if (screen.encoding.KeepsCharacters()) {
        std::memcpy(screen.chars[to], screen.chars[from], sizeof(char32_t) * cols);
        if (!screen.marks.Empty()) std::memcpy(screen.marks[to], screen.marks[from], sizeof(CellMarks) * cols);
    }
    CopyBytes(screen.attr[to], screen.attr[from], sizeof(CellAttr) * cols);
    screen.rowLength[to] = screen.rowLength[from];
    screen.rowContinues[to] = screen.rowContinues[from];
    screen.dirty.Mark(to);
}

void ClearRow(ScreenBuffer& screen, std::int32_t row) {
    BlankRow(screen, row);
    screen.rowLength[row] = 0;
}

int ClampedCols(int cols) { return std::clamp(cols, ScreenCols, MaxScreenCols); }
int ClampedRows(int rows) { return std::clamp(rows, ScreenRows, MaxScreenRows); }

}  // namespace

ScreenBuffer::ScreenBuffer(int cols, int rows)
    : text(ClampedRows(rows) + SpareRows, ClampedCols(cols) + SpareCols, 0),
      chars(ClampedRows(rows) + SpareRows, ClampedCols(cols) + SpareCols, 0),
      marks(0, ClampedCols(cols) + SpareCols, CellMarks{}),
      attr(ClampedRows(rows) + SpareRows, ClampedCols(cols) + SpareCols, CellAttr{}),
      rowLength{},
      rowContinues{},
      pen{},
      cursorRow(0),
      cursorCol(0),
      scrollBottom(ClampedRows(rows) - 1),
      rows(ClampedRows(rows)),
      cols(ClampedCols(cols)) {
    ClearScreen(*this);
}

void Resize(ScreenBuffer& screen, int cols, int rows) {
    cols = ClampedCols(cols);
    rows = ClampedRows(rows);
    if (cols == screen.cols && rows == screen.rows) return;
    ScreenBuffer resized(cols, rows);
    // What still fits keeps its cells; the rest of a kept row is blank, as
    // the new screen's rows are.
    const int keptRows = std::min(rows, screen.rows), keptCols = std::min(cols, screen.cols);
    for (int row = 0; row < keptRows; ++row) {
        std::memcpy(resized.text[row], screen.text[row], static_cast<std::size_t>(keptCols));
        std::copy_n(screen.chars[row], keptCols, resized.chars[row]);
        std::copy_n(screen.attr[row], keptCols, resized.attr[row]);
        resized.rowLength[row] = std::min(screen.rowLength[row], cols);
        resized.rowContinues[row] = screen.rowContinues[row];
    }
    if (!screen.marks.Empty()) {
        MakeRoomForMarks(resized);
        for (int row = 0; row < keptRows; ++row) std::copy_n(screen.marks[row], keptCols, resized.marks[row]);
    }
    resized.pen = screen.pen;
    resized.encoding = screen.encoding;
    // A wrap waits in the last column of this width only: a wider screen has
    // room for the next byte right of it, a narrower one none in that row.
    resized.cursorRow = std::min(screen.cursorRow, rows - 1);
    resized.cursorCol = std::min(screen.cursorCol + (screen.wrapPending && cols > screen.cols ? 1 : 0), cols - 1);
    resized.wrapPending = screen.wrapPending && cols == screen.cols;
    resized.cursorVisible = screen.cursorVisible;
    // A region the host set stays while it fits; the whole screen's is the new whole screen.
    const bool wholeScreen = screen.scrollTop == 0 && screen.scrollBottom == screen.rows - 1;
    if (!wholeScreen && screen.scrollBottom < rows) {
        resized.scrollTop = screen.scrollTop;
        resized.scrollBottom = screen.scrollBottom;
    }
    resized.saved = screen.saved;
    resized.saved.row = std::min(resized.saved.row, rows - 1);
    resized.saved.col = std::min(resized.saved.col, cols - 1);
    resized.saved.wrapPending = resized.saved.wrapPending && cols == screen.cols;
    screen = std::move(resized);  // its dirty rows are every row
}

std::size_t ScreenBytes(const ScreenBuffer& screen) {
    return sizeof screen + screen.text.Bytes() + screen.chars.Bytes() + screen.marks.Bytes() + screen.attr.Bytes();
}

void MakeRoomForMarks(ScreenBuffer& screen) {
    if (screen.marks.Empty()) screen.marks = CellGrid<CellMarks>(screen.Rows() + SpareRows, screen.text.Stride(), CellMarks{});
}

void SetEncoding(ScreenBuffer& screen, const Encoding& encoding) {
    if (screen.encoding == encoding) return;
    const bool sameCells = screen.encoding.KeepsBytes() == encoding.KeepsBytes();
    // Characters kept beside bytes mean nothing in another encoding's cells.
    if (screen.encoding.Kind() != encoding.Kind()) std::fill_n(screen.chars[0], screen.chars.Stride() * (screen.Rows() + SpareRows), char32_t{0});
    screen.encoding = encoding;
    if (!sameCells) ClearScreen(screen);
    screen.dirty.MarkAll();
}

void ClearScreen(ScreenBuffer& screen) {
    // Row by row as ClearRow would leave them, with the spare storage's bytes zeroed.
    const auto cols = static_cast<std::size_t>(screen.Cols());
    const auto spare = static_cast<std::size_t>(screen.text.Stride()) - cols;
    const bool characters = screen.encoding.KeepsCharacters();
    for (std::int32_t row = 0; row < screen.Rows(); ++row) {
        CopyCellBytes(screen.text[row], BlankBytes.bytes, cols);
        CopyCellBytes(screen.text[row] + cols, ZeroBytes.bytes, spare);
        if (characters) {
            std::memset(screen.chars[row], 0, sizeof(char32_t) * cols);
            if (!screen.marks.Empty()) std::memset(screen.marks[row], 0, sizeof(CellMarks) * cols);
        }
        CopyBytes(screen.attr[row], BlankAttrs.cells, sizeof(CellAttr) * cols);
        screen.rowLength[row] = 0;
        screen.rowContinues[row] = false;
        screen.dirty.Mark(row);
    }
    for (std::int32_t row = screen.Rows(); row < screen.Rows() + SpareRows; ++row) {
        std::memset(screen.text[row], 0, cols + spare);
        screen.rowContinues[row] = false;
    }
    screen.pen = DefaultAttr;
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
    BlankCells(screen, row, 0, screen.Cols());
}

void BlankCells(ScreenBuffer& screen, std::int32_t row, std::int32_t first, std::int32_t last) {
    if (first >= last) return;
    screen.dirty.Mark(row);
    if (first == 0) screen.rowContinues[row] = false;
    if (last == screen.Cols() && row + 1 < screen.Rows() + SpareRows) screen.rowContinues[row + 1] = false;
    CopyCellBytes(&screen.text[row][first], BlankBytes.bytes, static_cast<std::size_t>(last - first));
    if (screen.encoding.KeepsCharacters()) {  // blank cells keep no character, whatever came before
        const auto n = static_cast<std::size_t>(last - first);
        std::memset(&screen.chars[row][first], 0, sizeof(char32_t) * n);
        if (!screen.marks.Empty()) std::memset(&screen.marks[row][first], 0, sizeof(CellMarks) * n);
    }
    CopyBytes(&screen.attr[row][first], BlankAttrs.cells, sizeof(CellAttr) * static_cast<std::size_t>(last - first));
}
