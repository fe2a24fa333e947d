// The terminal screen model: 24 x 80 cells of raw host bytes with a colour
// attribute each, per-row shown extents, the pen and the cursor.
// Plain data and whole-screen operations; knows nothing of parsing or drawing.
#pragma once

#include <cstdint>
#include <utility>

inline constexpr int ScreenRows = 24;   // visible rows 0..23
inline constexpr int ScreenCols = 80;   // visible columns 0..79
inline constexpr int BufferRows = 25;   // storage rows: 24 visible and one spare
inline constexpr int BufferCols = 100;  // storage columns (row stride)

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

// What ESC 7 / ESC[s keep for ESC 8 / ESC[u to bring back.
struct SavedCursor {
    std::int32_t row = 0;
    std::int32_t col = 0;
    CellAttr pen = DefaultAttr;
    bool wrapPending = false;

    friend bool operator==(const SavedCursor&, const SavedCursor&) = default;
};

// The visible rows whose cells or shown extent changed since the window
// last painted them, one bit a row. Bookkeeping for the painter, not part of
// what the screen shows: two screens showing the same are equal whatever
// each has painted.
struct DirtyRows {
    static constexpr std::uint32_t All = (1u << ScreenRows) - 1;
    std::uint32_t bits = All;

    void Mark(std::int32_t row) { bits |= 1u << row; }
    void MarkAll() { bits = All; }
    // The rows marked, and the marks cleared.
    std::uint32_t Take() { return std::exchange(bits, 0u) & All; }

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

struct ScreenBuffer {
    std::uint8_t text[BufferRows][BufferCols];
    CellAttr attr[BufferRows][BufferCols];
    std::int32_t rowLength[BufferRows];  // columns the painter shows, from column 0
    // The row carries on the row above it: text ran past column 79 into it.
    // Copying joins such rows without a line break.
    bool rowContinues[BufferRows];
    CellAttr pen;                        // attribute of newly written bytes
    std::int32_t cursorRow;
    std::int32_t cursorCol;

    // Terminal modes the host sets; none of them is drawn by itself.
    bool wrapPending = false;   // a byte went into column 79; the next printable byte wraps first
    bool cursorVisible = true;  // ESC[?25l / ESC[?25h: whether the window draws the cursor mark
    std::int32_t scrollTop = 0;                // scrolling region, rows inclusive;
    std::int32_t scrollBottom = ScreenRows - 1;  // the whole screen when none is set
    SavedCursor saved;                         // cursor and pen kept by ESC 7 / ESC[s
    DirtyRows dirty;                           // rows to paint again; every row at first
    RowExitDoor rowExit;                       // where scrolled-off and cleared rows go

    ScreenBuffer();

    // Field by field, spare storage included (tests compare whole screens).
    friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;
};

// Rows 0..23 blank in DefaultAttr with rowLength 0, every text byte of the
// storage 0 first, pen reset. Cursor, row 24's length and spare attributes stay.
void ClearScreen(ScreenBuffer& screen);
// The scrolling region (the whole 24-row screen when none is set) moves up
// one row; a blank row with rowLength 0 enters at its bottom.
void ScrollUp(ScreenBuffer& screen);
// The scrolling region moves up `count` rows as the text runs on; when it
// reaches the screen's top, the rows leaving it go out through the row exit.
void ScrollTextUp(ScreenBuffer& screen, std::int32_t count);
// The scrolling region moves down one row; a blank row enters at its top.
void ScrollDown(ScreenBuffer& screen);
// Rows top..bottom (inclusive, within 0..23) move up / down by count rows,
// each row whole with its rowLength over columns 0..79; blank rows enter.
void ScrollRowsUp(ScreenBuffer& screen, std::int32_t top, std::int32_t bottom, std::int32_t count);
void ScrollRowsDown(ScreenBuffer& screen, std::int32_t top, std::int32_t bottom, std::int32_t count);
// text = 0x20, attr = DefaultAttr; row 0..24, col 0..99, unchecked.
void BlankCell(ScreenBuffer& screen, std::int32_t row, std::int32_t col);
// BlankCells over columns 0..79; rowLength unchanged.
void BlankRow(ScreenBuffer& screen, std::int32_t row);
// BlankCell over columns first..last-1 of one row; rowLength unchanged.
// Blanking column 0 ends the row's continuation of the row above, blanking
// column 79 that of the row below: the text no longer runs across.
void BlankCells(ScreenBuffer& screen, std::int32_t row, std::int32_t first, std::int32_t last);
