// A screen row as the characters it shows, on the screen's encoding: the one
// place where cells pair up (a Big5 or GB18030 pair over two cells, a wide
// UTF-8 character over two, a pair split across a row end in two halves).
// The painter, copying, selection, links, the screen reader and the login
// prompts all read rows here. Plain C++; knows nothing of drawing or Qt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/screen_buffer.h"

// Which part of a character a row shows: all of it, or one half of a pair
// the host wrote across the row end (the left half in the last column, the
// right half in column 1 of the row below).
enum class CharacterPart : std::uint8_t { Whole, LeftHalf, RightHalf };

struct RowCharacter {
    int col = 0;         // its first cell
    int cells = 1;       // the cells it takes on this row (a GB18030 four-byte sequence: 4)
    char32_t code = U' ';
    CellMarks marks{};   // the combining marks that joined it, in order; 0 after the last
    CharacterPart part = CharacterPart::Whole;
    friend bool operator==(const RowCharacter&, const RowCharacter&) = default;
};

// The bytes shown for a row: text[row][0 .. min(rowLength, columns) - 1].
std::string_view RowText(const ScreenBuffer& screen, int row);

// Where each row's pairs begin: column 1 for a row that starts with the
// second byte of a double-byte character the host wrote across the row end
// (its first byte left without a partner in column 80 of the row above, and
// the text running on into this row), else column 0. A row whose beginning
// scrolled away is taken to start afresh. Always 0 on a UTF-8 screen.
using PairStarts = std::array<std::uint8_t, MaxScreenRows>;
PairStarts FindPairStarts(const ScreenBuffer& screen);

// The shown characters of a row in column order, with `starts` as
// FindPairStarts gives them.
std::vector<RowCharacter> RowCharacters(const ScreenBuffer& screen, int row, const PairStarts& starts);
std::vector<RowCharacter> RowCharacters(const ScreenBuffer& screen, int row);

// The row's characters as text: a split character where its left half is,
// combining marks after their characters.
std::u32string RowString(const ScreenBuffer& screen, int row);
std::u32string CharactersText(const std::vector<RowCharacter>& characters);

// The character covering a cell of the shown row, or nothing past the row's text.
const RowCharacter* CharacterCovering(const std::vector<RowCharacter>& characters, int col);
