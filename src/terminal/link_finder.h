// Finds web and board addresses in the shown text of screen rows: the cells
// each link covers and the address it opens. Works on characters already
// decoded, with their columns; knows nothing of bytes, Big5 or widgets.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "terminal/screen_buffer.h"

// One shown character: what it reads as and the cells it covers.
struct ScreenChar {
    char32_t code = U' ';
    std::uint8_t col = 0;    // its first column
    std::uint8_t width = 1;  // 2 for a double-byte character
    // Drawn so that it cannot be seen (concealed, or in its own background
    // colour): it ends a link, since a link opens only what is on view.
    bool hidden = false;
};

// A shown row as characters in column order, from column 0, on a screen
// `cols` columns wide.
struct RowChars {
    std::array<ScreenChar, MaxScreenCols> chars{};
    int count = 0;
    int cols = ScreenCols;
};

// The cells of a link on one row: columns first .. end-1.
struct LinkSpan {
    int row = 0;
    int first = 0;
    int end = 0;
    friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

struct Link {
    std::vector<LinkSpan> spans;  // one per row, top to bottom
    std::string target;           // what opening it opens ("http://" before a bare www. name)
    friend bool operator==(const Link&, const Link&) = default;
};

// Whether a link may go on from the end of `row` to the start of `next`:
// the row's last character is a link character in the last column and the next
// row starts with one in column 0 (long lines broken at the screen's edge).
bool LinkRunsOn(const RowChars& row, const RowChars& next);

// The links in consecutive rows, in reading order; spans number the rows
// from `firstRow`.
std::vector<Link> FindLinks(std::span<const RowChars> rows, int firstRow = 0);
