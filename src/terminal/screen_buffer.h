// The terminal screen model: rows x columns of raw host bytes (80 x 24
// unless a size was chosen) with a colour attribute each, per-row shown
// extents, the pen and the cursor, and the one path by which its size changes.
// Plain data and whole-screen operations; knows nothing of parsing or drawing.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "encoding/encoding.h"

inline constexpr int ScreenRows = 24;      // rows of a screen whose size nobody chose, and the fewest
inline constexpr int ScreenCols = 80;      // columns likewise
inline constexpr int MaxScreenRows = 100;  // the most rows a screen has
inline constexpr int MaxScreenCols = 200;  // the most columns
// Storage beyond the shown cells: one spare row below them and spare
// columns right of them, never shown, moved or blanked.
inline constexpr int SpareRows = 1;
inline constexpr int SpareCols = 20;
inline constexpr int BufferRows = ScreenRows + SpareRows;  // storage rows of a screen of the default size
inline constexpr int BufferCols = ScreenCols + SpareCols;  // its row stride

struct CellAttr {
    std::int32_t fg = 0;      // SGR foreground code 30..37
    std::int32_t bg = 0;      // SGR background code 40..47
    std::int32_t bright = 0;  // 0 or 1 (SGR 1)
    // Renditions beyond colour (SGR 4, 5, 7, 8); 0 or 1 each.
    std::uint8_t underline = 0;
    std::uint8_t blink = 0;
    std::uint8_t reverse = 0;
    std::uint8_t conceal = 0;  // the glyph is not drawn

    friend bool operator==(const CellAttr&, const CellAttr&) = default;
};

inline constexpr CellAttr DefaultAttr{37, 40, 0};

// What a UTF-8 screen keeps in a cell's byte (text[r][c]) for what is not
// ASCII: the character is in chars[r][c], its combining marks in marks[r][c].
inline constexpr std::uint8_t CellHoldsCharacter = 0x80;
inline constexpr std::uint8_t CellHoldsRightHalf = 0x81;  // the second cell of a wide character

// GB18030 screens: each of the two cells of a four-byte character keeps
// its code in chars[r][c] with one of these bits (every other cell 0), and
// CellOfFourBytes in its byte.
inline constexpr char32_t FirstCellOfFour = 0x80000000;
inline constexpr char32_t SecondCellOfFour = 0x40000000;
inline constexpr char32_t CodeOfFour = 0x3FFFFFFF;
inline constexpr std::uint8_t CellOfFourBytes = 0x80;

// The combining marks that joined a cell's character, in the order they
// came; unused places are 0. Marks past the first MaxCellMarks are dropped.
inline constexpr int MaxCellMarks = 2;
using CellMarks = std::array<char32_t, MaxCellMarks>;

// What ESC 7 / ESC[s keep for ESC 8 / ESC[u to bring back.
struct SavedCursor {
    std::int32_t row = 0;
    std::int32_t col = 0;
    CellAttr pen = DefaultAttr;
    bool wrapPending = false;

    friend bool operator==(const SavedCursor&, const SavedCursor&) = default;
};

// A set of screen rows, any of 0 .. MaxScreenRows - 1, whatever the
// screen's size: which rows changed, or are to be drawn again. Two words of
// bits, so that marking a row (after every write) is one OR.
class RowSet {
public:
    RowSet() = default;
    // Rows 0 .. count - 1.
    static RowSet FirstRows(int count) {
        RowSet set;
        count = std::clamp(count, 0, MaxScreenRows);
        set.words[0] = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        set.words[1] = count <= 64 ? 0 : (std::uint64_t{1} << (count - 64)) - 1;
        return set;
    }
    // Every row there can be.
    static RowSet All() { return FirstRows(MaxScreenRows); }

    void Add(int row) { words[row >> 6] |= std::uint64_t{1} << (row & 63); }
    bool Has(int row) const { return row >= 0 && row < MaxScreenRows && (words[row >> 6] >> (row & 63) & 1) != 0; }
    bool Empty() const { return (words[0] | words[1]) == 0; }
    int Count() const { return std::popcount(words[0]) + std::popcount(words[1]); }
    // Each row moved `by` rows down (up when negative); rows moved off the ends are gone.
    RowSet Moved(int by) const {
        RowSet set;
        if (by >= 128 || by <= -128) return set;
        if (by >= 64) {
            set.words[1] = words[0] << (by - 64);
        } else if (by > 0) {
            set.words[1] = words[1] << by | words[0] >> (64 - by);
            set.words[0] = words[0] << by;
        } else if (by <= -64) {
            set.words[0] = words[1] >> (-by - 64);
        } else if (by < 0) {
            set.words[0] = words[0] >> -by | words[1] << (64 + by);
            set.words[1] = words[1] >> -by;
        } else {
            set = *this;
        }
        return set & All();
    }

    RowSet& operator|=(const RowSet& other) {
        words[0] |= other.words[0];
        words[1] |= other.words[1];
        return *this;
    }
    RowSet& operator&=(const RowSet& other) {
        words[0] &= other.words[0];
        words[1] &= other.words[1];
        return *this;
    }
    friend RowSet operator|(RowSet a, const RowSet& b) { return a |= b; }
    friend RowSet operator&(RowSet a, const RowSet& b) { return a &= b; }
    friend bool operator==(const RowSet&, const RowSet&) = default;

private:
    static_assert(MaxScreenRows <= 128);
    std::uint64_t words[2] = {};  // row r is bit r % 64 of words[r / 64]
};

// The visible rows whose cells or shown extent changed since the window
// last painted them. Bookkeeping for the painter, not part of what the
// screen shows: two screens showing the same are equal whatever each has painted.
struct DirtyRows {
    RowSet rows = RowSet::All();

    void Mark(std::int32_t row) { rows.Add(row); }
    void MarkAll() { rows = RowSet::All(); }
    // The rows marked, and the marks cleared; the rows of a screen of
    // `count` rows only.
    RowSet Take(int count) { return std::exchange(rows, RowSet{}) & RowSet::FirstRows(count); }

    friend bool operator==(const DirtyRows&, const DirtyRows&) { return true; }
};

struct ScreenBuffer;

// Where rows go as they leave the screen: each row that scrolls off the top
// of the whole screen, and the screen the host clears, just before it is
// gone. The embedder keeps what it wants of them (a history, a log); the
// screen itself keeps nothing.
class RowExit {
public:
    virtual void RowScrolledOff(const ScreenBuffer& screen, std::int32_t row) = 0;
    virtual void ScreenCleared(const ScreenBuffer& screen) = 0;

protected:
    ~RowExit() = default;
};

// The screen's row exit. A copy of a screen has none (only the live screen
// hands rows on), and assigning a screen keeps the exit it had; like the
// dirty rows, it plays no part in what the screen shows.
struct RowExitDoor {
    RowExit* to = nullptr;

    RowExitDoor() = default;
    RowExitDoor(const RowExitDoor&) {}
    RowExitDoor& operator=(const RowExitDoor&) { return *this; }
    friend bool operator==(const RowExitDoor&, const RowExitDoor&) { return true; }
};

// Storage of one kind of cell, row by row with a stride, for a screen of
// any size: grid[row][col] as with a plain array.
template <typename Cell>
class CellGrid {
public:
    CellGrid(int rows, int stride, Cell fill)
        : cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride), fill), stride(stride) {}

    Cell* operator[](std::int32_t row) { return cells.data() + static_cast<std::ptrdiff_t>(row) * stride; }
    const Cell* operator[](std::int32_t row) const { return cells.data() + static_cast<std::ptrdiff_t>(row) * stride; }
    int Stride() const { return stride; }
    bool Empty() const { return cells.empty(); }  // storage not made yet
    std::size_t Bytes() const { return cells.capacity() * sizeof(Cell); }

    friend bool operator==(const CellGrid&, const CellGrid&) = default;

private:
    std::vector<Cell> cells;
    int stride;
};

// Copies n bytes of cells (a run of text, a row) between places that do not
// overlap: short runs as two overlapping words, longer ones as 16-byte
// moves with the last one overlapping. A call into the C library costs more
// than the copy itself at these sizes, which are known only at run time.
inline void CopyCellBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    const auto overlapping = [&]<typename Word>(Word) {
        Word head, tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
    };
    if (n >= 16) {
        for (std::size_t at = 0; at + 16 < n; at += 16) std::memcpy(to + at, from + at, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        overlapping(std::uint64_t{});
    } else if (n >= 4) {
        overlapping(std::uint32_t{});
    } else {
        for (std::size_t at = 0; at < n; ++at) to[at] = from[at];
    }
}

struct ScreenBuffer {
    // The shown size; Resize is the one way to change it. Storage holds
    // SpareRows and SpareCols more, zeroed and never shown.
    int Rows() const { return rows; }
    int Cols() const { return cols; }

    CellGrid<std::uint8_t> text;  // the host's bytes
    // UTF-8 screens: the character of a cell whose byte says it holds one
    // (encoding/row_text.h), and the combining marks that joined it. GB18030
    // screens: the four-byte characters (FirstCellOfFour).
    // The marks' storage is made when the first mark comes (MarksAt reads
    // it): most boards send none, and their rows then move without it.
    CellGrid<char32_t> chars;
    CellGrid<CellMarks> marks;
    CellGrid<CellAttr> attr;      // attr[r][c] belongs to text[r][c]
    // Per row: columns the painter shows, from column 0. Room for the
    // largest screen, so that the interpreter reaches it without a pointer.
    std::int32_t rowLength[MaxScreenRows + SpareRows];
    // The row carries on the row above it: text ran past the last column
    // into it. Copying joins such rows without a line break.
    bool rowContinues[MaxScreenRows + SpareRows];
    CellAttr pen;  // attribute of newly written bytes
    std::int32_t cursorRow;
    std::int32_t cursorCol;

    // Terminal modes the host sets; none of them is drawn by itself.
    bool wrapPending = false;   // a byte went into the last column; the next printable byte wraps first
    bool cursorVisible = true;  // ESC[?25l / ESC[?25h: whether the window draws the cursor mark
    std::int32_t scrollTop = 0;                  // scrolling region, rows inclusive;
    std::int32_t scrollBottom = ScreenRows - 1;  // the whole screen when none is set
    SavedCursor saved;                           // cursor and pen kept by ESC 7 / ESC[s
    DirtyRows dirty;                             // rows to paint again; every row at first
    RowExitDoor rowExit;                         // where scrolled-off and cleared rows go
    // How the cells read: the board's encoding, the session's to choose.
    // Readers ask the row text (encoding/row_text.h), never the bytes.
    Encoding encoding;

    // A blank screen of the default size, or of `cols` x `rows` clamped as Resize clamps them.
    ScreenBuffer() : ScreenBuffer(ScreenCols, ScreenRows) {}
    ScreenBuffer(int cols, int rows);

    // Field by field, spare storage included (tests compare whole screens).
    friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;

private:
    friend void Resize(ScreenBuffer& screen, int cols, int rows);
    int rows;
    int cols;
};

// The screen becomes `cols` x `rows`, each clamped to the default size at
// least and the maximum at most. Rows and columns that still exist keep
// their cells and rowLength (cut to the new width); new ones are blank. The
// cursor and the saved cursor are clamped to the new size; a pending wrap
// stays only at the same width, and on a wider screen the cursor steps into
// the new column instead. The scrolling region the host set is kept while
// it fits whole, else dropped; the whole screen's becomes the new whole screen.
// Every row is to be painted again. The same size changes nothing.
void Resize(ScreenBuffer& screen, int cols, int rows);
// Bytes of storage a screen of this size holds (its cells and rows).
std::size_t ScreenBytes(const ScreenBuffer& screen);

// The combining marks of a cell's character; none before any came.
inline CellMarks MarksAt(const ScreenBuffer& screen, std::int32_t row, std::int32_t col) {
    return screen.marks.Empty() ? CellMarks{} : screen.marks[row][col];
}
// Makes the marks' storage, all empty, unless it is there already.
void MakeRoomForMarks(ScreenBuffer& screen);

// The screen reads its cells in `encoding` from now on; a screen that read
// them otherwise is cleared first, since its cells mean something else now.
void SetEncoding(ScreenBuffer& screen, const Encoding& encoding);
// The shown rows blank in DefaultAttr with rowLength 0, every text byte of
// the storage 0 first, pen reset. Cursor, the spare row's length and spare attributes stay.
void ClearScreen(ScreenBuffer& screen);
// The scrolling region (the whole screen when none is set) moves up
// one row; a blank row with rowLength 0 enters at its bottom.
void ScrollUp(ScreenBuffer& screen);
// The scrolling region moves up `count` rows as the text runs on; when it
// reaches the screen's top, the rows leaving it go out through the row exit.
void ScrollTextUp(ScreenBuffer& screen, std::int32_t count);
// The scrolling region moves down one row; a blank row enters at its top.
void ScrollDown(ScreenBuffer& screen);
// Rows top..bottom (inclusive, shown rows) move up / down by count rows,
// each row whole with its rowLength over the shown columns; blank rows enter.
void ScrollRowsUp(ScreenBuffer& screen, std::int32_t top, std::int32_t bottom, std::int32_t count);
void ScrollRowsDown(ScreenBuffer& screen, std::int32_t top, std::int32_t bottom, std::int32_t count);
// text = 0x20, attr = DefaultAttr; row and col within the storage, unchecked.
void BlankCell(ScreenBuffer& screen, std::int32_t row, std::int32_t col);
// BlankCells over the shown columns; rowLength unchanged.
void BlankRow(ScreenBuffer& screen, std::int32_t row);
// BlankCell over columns first..last-1 of one row; rowLength unchanged.
// Blanking column 0 ends the row's continuation of the row above, blanking
// the last column that of the row below: the text no longer runs across.
void BlankCells(ScreenBuffer& screen, std::int32_t row, std::int32_t first, std::int32_t last);
