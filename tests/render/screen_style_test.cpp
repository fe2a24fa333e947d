// The style the painter is given: palettes, the lift to a minimum contrast,
// a Latin face of its own and the line spacing, probed in the pixels drawn.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include "render_fixture.h"

namespace {

// Painted on spaces, the underline is the cell's ink, so the glyph colour can be read from whole
// pixel lines without antialiased letter edges.
CellAttr Underlined(std::int32_t fg, std::int32_t bg, std::int32_t bright = 0) {
    CellAttr a{fg, bg, bright};
    a.underline = 1;  // a line of pixels in exactly the glyph's colour
    return a;
}

// The image starts null and is filled by PaintScreen at the size of TestArea; the font stays the
// same from call to call, so differences between two results come from the screen or the style.
QImage PaintStyled(const ScreenBuffer& screen, const ScreenStyle& style) {
    QImage image;
    PaintScreen(screen, ScreenFont(), TestArea, image, true, nullptr, style);
    return image;
}

// The name must be one PaletteNamed knows, since its result is dereferenced unchecked and an
// unknown name gives nullptr.
ScreenStyle WithPalette(std::string_view name) {
    ScreenStyle style;
    style.palette = *PaletteNamed(name)->colours;
    return style;
}

// The colours of a cell's lines: its fill, and the one line (if any) that
// is wholly another colour: the underline, in the glyph's colour.
struct CellColours {
    QRgb fill;
    std::optional<QRgb> glyph;
};

// Takes the top left pixel as the fill, so the cell must have no ink there. Each pixel line of one
// single other colour then sets glyph, the last one winning; lines of mixed colours are passed
// over. An underline in the fill's own colour leaves glyph empty.
CellColours ColoursOf(const QImage& image, const QRect& cell) {
    // QImage::pixel returns an opaque alpha in the top byte; the mask drops it, and the callers
    // mask their expected colours likewise.
    CellColours found{image.pixel(cell.topLeft()) & 0xFFFFFF, std::nullopt};
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        const QRgb first = image.pixel(cell.left(), y) & 0xFFFFFF;
        if (first != found.fill && AllPixels(image, QRect(cell.left(), y, cell.width(), 1), Is(first)))
            found.glyph = first;
    }
    return found;
}

struct PaletteCase {
    const char* name;
    std::string_view palette;
    CellAttr attr;
    QRgb fill;
    QRgb glyph;  // equal to fill: nothing of the glyph shows
};
// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

// The first two rows share one attribute and differ in palette: bright black is grey 128 on silver
// 192 in one, and silver on silver in the other, where the glyph vanishes.
const PaletteCase PaletteCases[] = {
    {"default_bright_black_on_silver", "default", Underlined(30, 47, 1), qRgb(192, 192, 192), qRgb(128, 128, 128)},
    {"classic_bright_black_on_silver", "classic", Underlined(30, 47, 1), qRgb(192, 192, 192), qRgb(192, 192, 192)},
    {"default_navy_on_black", "default", Underlined(34, 40), qRgb(0, 0, 0), qRgb(0, 0, 128)},
    {"contrast_navy_on_black", "contrast", Underlined(34, 40), qRgb(0, 0, 0), qRgb(59, 120, 255)},
    {"contrast_white_on_blue", "contrast", Underlined(37, 44), qRgb(59, 120, 255), qRgb(229, 229, 229)},
    {"classic_bright_red_on_green", "classic", Underlined(31, 42, 1), qRgb(0, 128, 0), qRgb(255, 0, 0)},
};

class PaletteTest : public testing::TestWithParam<PaletteCase> {};

// The table runs palettes one after another on one font: a glyph cache that
// kept the colours of the palette before would paint the wrong ones.
TEST_P(PaletteTest, CellTakesThePalettesColours) {
    const PaletteCase& c = GetParam();
    EnsureApplication();
    auto screen = BlankScreen();
    Put(*screen, 2, 5, "  ", c.attr);
    const CellGeometry g = MeasureCells(ScreenFont());
    // Two spaces are written but the first cell alone is probed.
    const CellColours colours = ColoursOf(PaintStyled(*screen, WithPalette(c.palette)), CellRect(g, 2, 5));
    EXPECT_EQ(colours.fill, c.fill & 0xFFFFFF);
    if (c.glyph == c.fill)
        EXPECT_FALSE(colours.glyph.has_value());
    else
        EXPECT_EQ(colours.glyph, c.glyph & 0xFFFFFF);
    // Beyond the pixels, the colour lookup itself must give equal colours in exactly the rows that
    // list fill and glyph as equal, and GlyphVisible must agree with it.
    EXPECT_EQ(ForegroundColor(c.attr, *PaletteNamed(c.palette)->colours).rgb() == BackgroundColor(c.attr.bg, *PaletteNamed(c.palette)->colours).rgb(),
              c.glyph == c.fill);
    EXPECT_EQ(GlyphVisible(c.attr, *PaletteNamed(c.palette)->colours), c.glyph != c.fill);
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Palettes, PaletteTest, testing::ValuesIn(PaletteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Palettes, EveryNameFindsItsPaletteAndTheFirstIsTheDefault) {
    EXPECT_EQ(Palettes[0].colours, &DefaultPalette);
    // Compares addresses, not names, so two entries sharing a name would fail here: the lookup can
    // return just one of them.
    for (const NamedPalette& palette : Palettes) EXPECT_EQ(PaletteNamed(palette.name), &palette);
    EXPECT_EQ(PaletteNamed("solarized"), nullptr);
}

// --- minimum contrast ----------------------------------------------------------

double Luminance(QRgb c) {
    // Undoes the sRGB curve: a channel is scaled to 0..1, then made linear, by division near black
    // and by a power above it.
    const auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
// Runs from 1 for equal colours to 21 for black and white, in either argument order. Navy (0, 0,
// 128) on black: luminance about 0.0156, so 0.0656 / 0.05 = 1.31, far below a minimum of 4.5.
double Ratio(QRgb a, QRgb b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

struct ContrastCase {
    const char* name;
    CellAttr attr;
    double minimum;
    // Kept: the palette's colour is drawn. Lifted: another colour that reaches the minimum.
    // Hidden: glyph and fill are equal and stay so.
    enum { Kept, Lifted, Hidden } expect;
};
void PrintTo(const ContrastCase& c, std::ostream* os) { *os << c.name; }

// Navy on black appears twice: 4.5 forces a lift, while 1.0 asks for nothing, as no ratio is below
// 1. The hidden rows have a ratio of exactly 1 and must not be lifted whatever the minimum.
const ContrastCase ContrastCases[] = {
    {"navy_on_black_lifted", Underlined(34, 40), 4.5, ContrastCase::Lifted},
    {"blue_on_navy_lifted", Underlined(34, 44, 1), 3.0, ContrastCase::Lifted},
    {"yellow_on_silver_lifted_darker", Underlined(33, 47, 1), 4.5, ContrastCase::Lifted},
    {"white_on_black_kept", Underlined(37, 40, 1), 7.0, ContrastCase::Kept},
    {"navy_on_black_kept_when_off", Underlined(34, 40), 1.0, ContrastCase::Kept},
    {"black_on_black_stays_hidden", Underlined(30, 40), 7.0, ContrastCase::Hidden},
    {"teal_on_teal_stays_hidden", Underlined(36, 46), 4.5, ContrastCase::Hidden},
};

class MinimumContrastTest : public testing::TestWithParam<ContrastCase> {};

TEST_P(MinimumContrastTest, LiftsOnlyGlyphsThatDifferFromTheirFill) {
    const ContrastCase& c = GetParam();
    EnsureApplication();
    auto screen = BlankScreen();
    Put(*screen, 0, 0, "  ", c.attr);
    ScreenStyle style;
    style.minimumContrast = c.minimum;
    const CellGeometry g = MeasureCells(ScreenFont());
    const CellColours colours = ColoursOf(PaintStyled(*screen, style), CellRect(g, 0, 0));
    // The colour before any lift, looked up without a minimum, serves as the reference for both
    // Kept and Lifted.
    const QRgb palette = ForegroundColor(c.attr).rgb() & 0xFFFFFF;
    // Holds in all three outcomes: a lift moves the glyph's colour and leaves the background
    // alone.
    EXPECT_EQ(colours.fill, BackgroundColor(c.attr.bg).rgb() & 0xFFFFFF);
    switch (c.expect) {
    case ContrastCase::Kept:
        // An empty optional equals no colour, so this also fails if the underline was not drawn.
        EXPECT_EQ(colours.glyph, palette);
        break;
    case ContrastCase::Lifted:
        // ASSERT leaves the test here, before the lines below dereference an empty optional.
        ASSERT_TRUE(colours.glyph.has_value());
        EXPECT_NE(*colours.glyph, palette);
        // The slack allows for rounding to whole channel values: for a minimum of 4.5, a measured
        // 4.45 still passes.
        EXPECT_GE(Ratio(*colours.glyph, colours.fill), c.minimum - 0.05);
        break;
    case ContrastCase::Hidden:
        EXPECT_FALSE(colours.glyph.has_value());
        EXPECT_FALSE(GlyphVisible(c.attr));  // so no link reaches into it
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MinimumContrastTest, testing::ValuesIn(ContrastCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- faces and spacing ------------------------------------------------------------

// The ink of a cell, as a picture of its own.
QImage CellPicture(const QImage& image, const CellGeometry& g, int row, int col, int columns) {
    // Both sides of a comparison need the same pixel format, because QImage's equality is false
    // for differing formats.
    return image.copy(CellRect(g, row, col, columns)).convertToFormat(QImage::Format_RGB32);
}

TEST(LatinFace, SingleByteGlyphsTakeTheLatinFaceAndPairsKeepTheScreenFace) {
    EnsureApplication();
    auto screen = BlankScreen();
    Put(*screen, 0, 0, "M");  // alone: its ink stays on the row's last fill
    Put(*screen, 1, 0, "\xB0\xEA");
    const CellGeometry g = MeasureCells(ScreenFont());
    const QImage plain = PaintStyled(*screen, ScreenStyle{});
    ScreenStyle latin;
    latin.latinFamily = QStringLiteral("DejaVu Sans Mono");
    const QImage styled = PaintStyled(*screen, latin);

    // The same letters drawn straight in that face on the screen font's baseline.
    QImage expected(CellRect(g, 0, 0, 2).size(), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, and the second cell is never drawn on, so the black
    // must be set first.
    expected.fill(Qt::black);
    {
        const QFont face = LatinFontFor(ScreenFont(), latin.latinFamily, g.cellWidth);
        EXPECT_LE(QFontMetricsF(face).horizontalAdvance(QLatin1Char('M')), g.cellWidth + 0.01) << "fits its cell";
        // QFontInfo reports the face really matched, so a machine without this font fails here
        // rather than with a puzzling picture mismatch.
        EXPECT_EQ(QFontInfo(face).family(), latin.latinFamily);
        QPainter p(&expected);
        p.setFont(face);
        p.setPen(QColor(192, 192, 192));
        // The ascent comes from the screen font, not the Latin face, so that both kinds of glyph
        // sit on one baseline.
        const int baseline = QFontMetrics(ScreenFont()).ascent();
        p.drawText(QPoint(0, baseline), QStringLiteral("M"));
    }
    EXPECT_EQ(CellPicture(styled, g, 0, 0, 2), expected);
    // Shows that the two faces draw a different M; otherwise the match above would prove nothing
    // about the style.
    EXPECT_NE(CellPicture(plain, g, 0, 0, 2), expected);
    EXPECT_EQ(CellPicture(styled, g, 1, 0, 2), CellPicture(plain, g, 1, 0, 2));
}

TEST(LineSpacing, RowsMoveApartAndGlyphsStayAtTheTopOfTheirBand) {
    EnsureApplication();
    const CellGeometry tight = MeasureCells(ScreenFont());
    const CellGeometry loose = MeasureCells(ScreenFont(), 5);
    EXPECT_EQ(loose.rowPitch, tight.rowPitch + 5);
    EXPECT_EQ(loose.glyphHeight, tight.glyphHeight);
    auto screen = BlankScreen();
    // Spaces without underline leave no ink, so the whole band should be background.
    Put(*screen, 3, 0, "  ", CellAttr{37, 44, 0});
    ScreenStyle style;
    // Must equal the spacing given to MeasureCells above, or the probes below miss the row.
    style.lineSpacing = 5;
    const QImage image = PaintStyled(*screen, style);
    EXPECT_TRUE(AllPixels(image, QRect(0, 3 * loose.rowPitch, loose.cellWidth, loose.rowPitch), Is(qRgb(0, 0, 128))));
    EXPECT_TRUE(AllPixels(image, QRect(0, 3 * loose.rowPitch - 1, loose.cellWidth, 1), Is(qRgb(0, 0, 0))));
    EXPECT_TRUE(AllPixels(image, QRect(0, 4 * loose.rowPitch, loose.cellWidth, 1), Is(qRgb(0, 0, 0))));
}

}  // namespace
