// Draws a ScreenBuffer into an off-screen image: cell fills in the
// background colours, glyphs in the foreground colours, Big5 pairs as one
// double-width glyph. Knows nothing of windows, timers or the connection.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <array>
#include <cstdint>
#include <string_view>

#include "terminal/screen_buffer.h"

// Sixteen colours: 0..7 for SGR codes 30..37 / 40..47, 8..15 the bright
// ones (bold foregrounds).
using PaletteColours = std::array<QRgb, 16>;
// Bright black is dark grey (128, 128, 128), as terminals draw it: boards
// write their status text in bold black on silver bars.
inline constexpr PaletteColours DefaultPalette = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0),   qRgb(0, 0, 128),
    qRgb(128, 0, 128),   qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0),   qRgb(0, 0, 255),
    qRgb(255, 0, 255),   qRgb(0, 255, 255), qRgb(255, 255, 255),
};
// The palette of the first releases: bright black is silver, the colour of
// normal white, so bold black text on a silver bar cannot be seen.
inline constexpr PaletteColours SilverBrightBlackPalette = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0),   qRgb(0, 0, 128),
    qRgb(128, 0, 128),   qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(192, 192, 192), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0),   qRgb(0, 0, 255),
    qRgb(255, 0, 255),   qRgb(0, 255, 255), qRgb(255, 255, 255),
};

// Cell geometry from the measuring character "國" in the screen font.
struct CellGeometry {
    int glyphWidth = 0;   // width of "國": two columns
    int glyphHeight = 0;  // height of "國"
    int cellWidth = 0;    // glyphWidth / 2, truncated
    int rowPitch = 0;     // glyphHeight + 2
};
CellGeometry MeasureCells(const QFont& font);

QColor ForegroundColor(const CellAttr& attr);
// Whether a glyph in this attribute can be seen at all: not concealed and
// not drawn in the colour of its own fill. Blinking glyphs count as seen.
bool GlyphVisible(const CellAttr& attr);
QColor BackgroundColor(std::int32_t bg);

// The bytes shown for a row: text[row][0 .. min(rowLength, 80) - 1].
std::string_view RowText(const ScreenBuffer& screen, int row);

// Where each row's pairs begin: column 1 for a row that starts with the
// second byte of a double-byte character the host wrote across the row end
// (its first byte left without a partner in column 80 of the row above, and
// the text running on into this row), else column 0. Such a character is
// drawn in halves, the left one in column 80 above and the right one in
// column 1 here, and copied once. A row whose beginning scrolled away is
// taken to start afresh.
using PairStarts = std::array<std::uint8_t, ScreenRows>;
PairStarts FindPairStarts(const ScreenBuffer& screen);

// How each row of a picture meets its neighbours: where its pairs begin
// and the halves of characters split across its ends. Apart from its own
// cells, this is all a row's drawing takes from other rows.
struct RowJoins {
    PairStarts starts{};
    std::array<std::uint8_t, ScreenRows> carriedLead{};  // the lead above, for a row that starts at column 1
    std::array<std::uint8_t, ScreenRows> splitTrail{};   // the trail below, for a row whose last byte is a lead
    bool known = false;  // false: nothing is known of the picture's joins
};
RowJoins FindRowJoins(const ScreenBuffer& screen);

// Full render: screenBitmap becomes `size`, black, with every shown cell
// drawn in `font`. `blinkVisible` false hides the glyphs of blinking cells.
// `joins`, when given, becomes the joins of the picture drawn.
void PaintScreen(const ScreenBuffer& screen, const QFont& font, QSize size, QImage& screenBitmap,
                 bool blinkVisible = true, RowJoins* joins = nullptr);
// Draws again only `rows` (bit r for row r, as DirtyRows keeps them) of a
// picture the full render drew in the same font, and the rows nearby that
// their glyphs reach into; the picture ends exactly as a full render of
// `screen` would draw it. A picture of another size is rendered in full.
// With the picture's `joins` kept from the render before, a row whose
// joins changed is drawn again too, and no other neighbour; without them
// a full row takes its neighbours across its ends along. `joins` then
// becomes the joins of the picture drawn.
void PaintScreenRows(const ScreenBuffer& screen, const QFont& font, QSize size, QImage& screenBitmap,
                     std::uint32_t rows, bool blinkVisible = true, RowJoins* joins = nullptr);
