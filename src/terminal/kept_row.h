// A row kept after it left the screen (the scroll-back history, a captured
// article): its shown cells as the screen kept them (bytes, and on a UTF-8
// screen the characters of its non-ASCII cells) with their looks packed
// small, and the encoding they read in. Plain data; knows nothing of drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "terminal/screen_buffer.h"

// One cell in four bytes: the screen's byte, the SGR colour codes and the renditions.
struct KeptCell {
    std::uint8_t byte = ' ';
    std::uint8_t fg = 37;
    std::uint8_t bg = 40;
    std::uint8_t flags = 0;  // KeptFlags

    friend bool operator==(const KeptCell&, const KeptCell&) = default;
};

namespace KeptFlags {
inline constexpr std::uint8_t Bright = 1, Underline = 2, Blink = 4, Reverse = 8, Conceal = 16;
// A cell of a GB18030 four-byte character: its chars[r][c] is the next of the row's characters.
inline constexpr std::uint8_t FourBytes = 32;
}

// A UTF-8 row's characters: for each cell whose byte is CellHoldsCharacter,
// in column order, its character, then each of its combining marks with
// this bit set. A GB18030 row's: for each cell flagged FourBytes, its chars[r][c]. Empty for a row of ASCII, and on byte-keeping screens.
inline constexpr char32_t KeptMarkBit = 0x80000000;

struct KeptRow {
    std::vector<KeptCell> cells;       // the row's shown cells, from column 0
    bool continues = false;            // text ran on into it from the row before
    Encoding encoding;                 // of the screen it came from
    std::vector<char32_t> characters;  // see KeptMarkBit

    friend bool operator==(const KeptRow&, const KeptRow&) = default;
};

KeptCell KeepCell(std::uint8_t byte, const CellAttr& attr);
CellAttr KeptAttr(const KeptCell& cell);

// The shown cells of a screen row (its first min(rowLength, 80) columns).
KeptRow KeepRow(const ScreenBuffer& screen, std::int32_t row);
// The same into a row kept before, reusing its storage.
void KeepRowInto(const ScreenBuffer& screen, std::int32_t row, KeptRow& into);
// Puts a kept row back into a screen row: its cells (and characters), the
// rest blank, and its rowLength and continuation. A row kept while the
// board spoke another encoding is laid out as this screen keeps cells.
void PutRow(ScreenBuffer& screen, std::int32_t row, const KeptRow& kept);
