// A mouse selection on the screen: cell ranges in reading order, snapped so
// that a character is never split (the row text's pairing), and the
// text they copy. Reads a ScreenBuffer; knows nothing of widgets.
#pragma once

#include <QString>
#include <compare>

#include "terminal/screen_buffer.h"

struct CellPos {
    int row = 0;
    int col = 0;
    friend auto operator<=>(const CellPos&, const CellPos&) = default;
};

// From `first` to `last`, both included, in reading order.
struct CellRange {
    CellPos first;
    CellPos last;
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// The cells of the character that covers `cell`: both of a double-byte
// pair, else the cell alone (also past the row's shown text).
CellRange CharacterAt(const ScreenBuffer& screen, CellPos cell);

// The range between two cells in either order, widened so that each end
// takes in the whole double-byte character it touches.
CellRange SnapSelection(const ScreenBuffer& screen, CellPos from, CellPos to);

// The run of non-blank characters around `cell` (the cell alone on a blank).
CellRange WordAt(const ScreenBuffer& screen, CellPos cell);

bool InSelection(const CellRange& range, int row, int col);

// The whole screen: all its rows, all its columns.
inline CellRange WholeScreen(const ScreenBuffer& screen) { return {{0, 0}, {screen.Rows() - 1, screen.Cols() - 1}}; }

// Marks the selected cells of a copy of the screen in reverse colours. A
// selected row shows to its last selected cell, the blanks past its text
// included, so that the selection reads as one block.
void MarkSelection(ScreenBuffer& marked, const CellRange& range);

// The screen's rows as as many lines, trailing blanks removed, also where
// text ran on from one row into the next: what copying the whole screen gives.
QString WholeScreenText(const ScreenBuffer& screen);

// Each row's selected shown bytes as Unicode, trailing blanks removed,
// rows joined with "\n" except where a row continues the one above.
QString SelectionText(const ScreenBuffer& screen, const CellRange& range);

// The same rows with their colours and renditions as SGR sequences, for
// pasting into a board's editor or showing in a terminal: every screen row
// of the range is a line that ends in a reset and "\n"; blanks at its end
// that show nothing but black are dropped. A double-byte character takes
// the look of its first cell.
QString SelectionColourText(const ScreenBuffer& screen, const CellRange& range);

// The clipboard format of the colour copy in the board's own bytes: the
// rows' bytes with SGR sequences for their looks, a change inside a
// double-byte character between its two bytes as boards write it, each row
// ending in "ESC[m" and "\n". Our paste prefers it to the text.
inline constexpr char BoardBytesMimeType[] = "application/x-zbbs-board-bytes";
// Beside them, the name of the encoding they are in (Encoding::Name()).
inline constexpr char BoardEncodingMimeType[] = "application/x-zbbs-board-encoding";
std::string SelectionBoardBytes(const ScreenBuffer& screen, const CellRange& range);
