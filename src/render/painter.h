// Draws a ScreenBuffer into an off-screen image: cell fills in the
// background colours, glyphs in the foreground colours, each character as
// the row text pairs its cells. Knows nothing of windows, timers or the connection.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "encoding/row_text.h"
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
// Lighter dark colours for dim rooms and projectors: blue and the dark
// tones read on black, bright black stays apart from silver.
inline constexpr PaletteColours HighContrastPalette = {
    qRgb(0, 0, 0),       qRgb(205, 49, 49),  qRgb(13, 188, 121), qRgb(229, 229, 16), qRgb(59, 120, 255),
    qRgb(188, 63, 188),  qRgb(17, 168, 205), qRgb(229, 229, 229),
    qRgb(118, 118, 118), qRgb(255, 85, 85),  qRgb(35, 240, 150), qRgb(255, 255, 85), qRgb(110, 160, 255),
    qRgb(255, 110, 255), qRgb(85, 235, 255), qRgb(255, 255, 255),
};

// The palettes a user can choose, by the name the preferences keep; the
// first is the default.
struct NamedPalette {
    std::string_view name;
    const char* title;  // UTF-8, as the preferences window shows it
    const PaletteColours* colours;
};
inline constexpr NamedPalette Palettes[] = {
    {"default", "標準（亮黑為灰）", &DefaultPalette},
    {"classic", "舊版（亮黑同淺灰）", &SilverBrightBlackPalette},
    {"contrast", "高對比", &HighContrastPalette},
};
// The palette of that name; nothing for a name not in the list.
const NamedPalette* PaletteNamed(std::string_view name);

enum class CursorShape : std::uint8_t { Underline, Block, Bar };

// How the screen is drawn, apart from the size of its font: handed down
// from the preferences, so that nothing here reads them.
struct ScreenStyle {
    PaletteColours palette = DefaultPalette;
    QString latinFamily;  // the face of single-byte glyphs; empty: the screen font's own
    int lineSpacing = 0;  // pixels added below every row
    // A glyph whose contrast ratio to its fill is below this is drawn lighter
    // or darker until it reaches it; 1: never. A glyph in exactly its fill's
    // colour stays hidden: the host meant it so.
    double minimumContrast = 1.0;
    CursorShape cursorShape = CursorShape::Underline;
    bool cursorBlinks = true;

    bool operator==(const ScreenStyle&) const = default;
};

// The face single-byte glyphs are drawn in when the style names `family`:
// the screen font's size, smaller where the face's letters are wider than
// `cellWidth`.
QFont LatinFontFor(const QFont& screenFont, const QString& family, int cellWidth);

// Cell geometry from the measuring character "國" in the screen font.
struct CellGeometry {
    int glyphWidth = 0;   // width of "國": two columns
    int glyphHeight = 0;  // height of "國"
    int cellWidth = 0;    // glyphWidth / 2, truncated
    int rowPitch = 0;     // glyphHeight + 2
};
// `lineSpacing` pixels are added to every row.
CellGeometry MeasureCells(const QFont& font, int lineSpacing = 0);

QColor ForegroundColor(const CellAttr& attr, const PaletteColours& palette = DefaultPalette);
// Whether a glyph in this attribute can be seen at all: not concealed and
// not drawn in the colour of its own fill. Blinking glyphs count as seen.
bool GlyphVisible(const CellAttr& attr, const PaletteColours& palette = DefaultPalette);
QColor BackgroundColor(std::int32_t bg, const PaletteColours& palette = DefaultPalette);
// The colour a glyph is drawn in on `fill` so that the two differ by at
// least `ratio` (a contrast ratio of their luminances, 1 to 21): the glyph
// itself when they do, or when it equals the fill.
QRgb LiftedGlyph(QRgb glyph, QRgb fill, double ratio);

// How each row of a picture meets its neighbours: where its pairs begin
// and the halves of characters split across its ends. Apart from its own
// cells, this is all a row's drawing takes from other rows.
struct RowJoins {
    PairStarts starts{};
    std::array<std::uint8_t, MaxScreenRows> carriedLead{};  // the lead above, for a row that starts at column 1
    std::array<std::uint8_t, MaxScreenRows> splitTrail{};   // the trail below, for a row whose last byte is a lead
    int rows = 0;        // of the screen they were found on
    bool known = false;  // false: nothing is known of the picture's joins
};
RowJoins FindRowJoins(const ScreenBuffer& screen);

// Full render: screenBitmap becomes `size`, black, with every shown cell
// drawn in `font` (double-byte glyphs, and single-byte ones unless `style`
// names another face) and in the colours of `style`. `blinkVisible` false
// hides the glyphs of blinking cells. `joins`, when given, becomes the joins
// of the picture drawn.
void PaintScreen(const ScreenBuffer& screen, const QFont& font, QSize size, QImage& screenBitmap,
                 bool blinkVisible = true, RowJoins* joins = nullptr, const ScreenStyle& style = {});
// Draws again only `rows` (as DirtyRows keeps them) of a picture the full
// render drew in the same font, and the rows nearby that their glyphs reach
// into; the picture ends exactly as a full render of `screen` would draw it.
// A picture of another size, or of a screen of another size, is rendered in full.
// With the picture's `joins` kept from the render before, a row whose
// joins changed is drawn again too, and no other neighbour; without them
// a full row takes its neighbours across its ends along. `joins` then
// becomes the joins of the picture drawn. `changed`, when given, becomes
// the pixels the paint changed: for a paint of a few rows of a small font
// (an echo), in each row the columns from its first to its last changed
// pixel; else the bands of every row drawn, or the whole picture.
void PaintScreenRows(const ScreenBuffer& screen, const QFont& font, QSize size, QImage& screenBitmap,
                     RowSet rows, bool blinkVisible = true, RowJoins* joins = nullptr,
                     const ScreenStyle& style = {}, QRegion* changed = nullptr);
