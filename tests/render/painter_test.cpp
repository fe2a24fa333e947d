// Pixel probes of the screen painter on an offscreen image, with the real
// screen font: geometry and colours, never the shapes of glyphs.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <climits>
#include <ostream>

#include "render/big5.h"
#include "render_fixture.h"

namespace {

// The expected colours are spelled out as literals so that the tables check ForegroundColor and
// BackgroundColor against values of their own. qRgb sets alpha to 255, as QColor::rgb() does for
// an opaque colour, so whole values can be compared.
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Maroon = qRgb(128, 0, 0);
constexpr QRgb Green = qRgb(0, 128, 0);
constexpr QRgb Olive = qRgb(128, 128, 0);
constexpr QRgb Navy = qRgb(0, 0, 128);
constexpr QRgb Purple = qRgb(128, 0, 128);
constexpr QRgb Teal = qRgb(0, 128, 128);
constexpr QRgb Silver = qRgb(192, 192, 192);
constexpr QRgb Grey = qRgb(128, 128, 128);  // bright black
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Lime = qRgb(0, 255, 0);
constexpr QRgb Yellow = qRgb(255, 255, 0);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb Fuchsia = qRgb(255, 0, 255);
constexpr QRgb Aqua = qRgb(0, 255, 255);
constexpr QRgb White = qRgb(255, 255, 255);

// Fills the first three fields of a cell's attributes. With() sets underline, blink and reverse on
// top of them.
CellAttr Attr(std::int32_t fg, std::int32_t bg, std::int32_t bright = 0) { return CellAttr{fg, bg, bright}; }

// Probe rectangles line up with the picture only when both use the same point size, so a test that
// paints at another size has to pass that size here too.
CellGeometry Geometry(int pointSize = 18) { return MeasureCells(ScreenFont(pointSize)); }

// QImage's == treats pictures of different formats as unequal even where their pixels agree, so
// both sides are brought to one format first. The sizes must still match.
bool SameImage(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// --- colour tables -------------------------------------------------------------

struct ForegroundCase {
    std::int32_t fg, bright;
    QRgb expected;
};

// Codes 30 to 37 with bright 0 or 1 give the sixteen colours. Any other code or bright value here
// falls back to silver: 29 and 38 lie just outside the range, and 31 with bright 2 is neither
// maroon nor red but silver. The extreme and negative codes catch a table index computed before
// the range check.
const ForegroundCase ForegroundCases[] = {
    {30, 0, Black},  {31, 0, Maroon}, {32, 0, Green},  {33, 0, Olive},   {34, 0, Navy},   {35, 0, Purple},
    {36, 0, Teal},   {37, 0, Silver}, {30, 1, Grey},   {31, 1, Red},     {32, 1, Lime},   {33, 1, Yellow},
    {34, 1, Blue},   {35, 1, Fuchsia}, {36, 1, Aqua},  {37, 1, White},   {29, 0, Silver}, {38, 1, Silver},
    {0, 0, Silver},  {-31, 1, Silver}, {31, 2, Silver}, {32, -1, Silver}, {37, 7, Silver},
    {INT_MAX, 1, Silver},
};

class ForegroundColorTest : public testing::TestWithParam<ForegroundCase> {};

TEST_P(ForegroundColorTest, MapsCodeAndBright) {
    const auto& c = GetParam();
    EXPECT_EQ(ForegroundColor(Attr(c.fg, 40, c.bright)).rgb(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ForegroundColorTest, testing::ValuesIn(ForegroundCases));

struct BackgroundCase {
    std::int32_t bg;
    QRgb expected;
};

// A code outside 40 to 47 falls back to black, where the foreground falls back to silver. There is
// no bright column because BackgroundColor takes the code alone.
const BackgroundCase BackgroundCases[] = {
    {40, Black}, {41, Maroon}, {42, Green}, {43, Olive}, {44, Navy}, {45, Purple}, {46, Teal}, {47, Silver},
    {39, Black}, {48, Black},  {0, Black},  {-44, Black}, {INT_MIN, Black},
};

class BackgroundColorTest : public testing::TestWithParam<BackgroundCase> {};

TEST_P(BackgroundColorTest, MapsCode) { EXPECT_EQ(BackgroundColor(GetParam().bg).rgb(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, BackgroundColorTest, testing::ValuesIn(BackgroundCases));

// Spaces leave no ink, so a whole cell can be required to have one colour. The thirteen cases
// stand three columns apart, the last at column 36, well inside the row.
TEST(PaintScreen, FillsEachCellInItsBackgroundColour) {
    auto screen = BlankScreen();
    int col = 0;
    for (const auto& c : BackgroundCases) {
        Put(*screen, 1, col, " ", Attr(37, c.bg));
        col += 3;  // a black gap cell between probes keeps the extra column apart
    }
    const QImage image = Paint(*screen);
    const CellGeometry g = Geometry();
    // Steps through the cases exactly as the loop that placed them; a different step here would
    // probe the gaps.
    col = 0;
    for (const auto& c : BackgroundCases) {
        EXPECT_TRUE(AllPixels(image, CellRect(g, 1, col), Is(c.expected))) << "bg " << c.bg;
        col += 3;
    }
}

// --- geometry --------------------------------------------------------------------

class CellGeometryTest : public testing::TestWithParam<int> {};

TEST_P(CellGeometryTest, ComesFromTheMeasuringCharacter) {
    const QFont font = ScreenFont(GetParam());
    const QFontMetrics metrics(font);
    const CellGeometry g = MeasureCells(font);
    EXPECT_EQ(g.glyphWidth, metrics.horizontalAdvance(QStringLiteral("國")));
    EXPECT_EQ(g.glyphHeight, metrics.height());
    // The division rounds down: a 25-pixel glyph gives 12-pixel cells, so two cells can be one
    // pixel narrower than the glyph. Tests therefore use glyphWidth, not 2 x cellWidth, for the
    // end of a row's last fill.
    EXPECT_EQ(g.cellWidth, g.glyphWidth / 2);
    EXPECT_EQ(g.rowPitch, g.glyphHeight + 2);
    // Two cells are meant to hold one Big5 character, which makes sense only if that character is
    // wider than a letter in the font in use.
    EXPECT_GT(g.glyphWidth, metrics.horizontalAdvance(QStringLiteral("A")));  // a double-width glyph
}

TEST_P(CellGeometryTest, CellFillLandsOnTheGrid) {
    // Column 10 of row 2, the last shown cell of its row: its fill runs from
    // (10 x cellWidth, 2 x rowPitch) for glyphWidth pixels and one row pitch.
    auto screen = BlankScreen();
    // The ten spaces fill columns 0 to 9 so that column 10 becomes the last shown cell, the one
    // whose full glyphWidth fill is not painted over by a neighbour.
    Put(*screen, 2, 0, std::string(10, ' '));
    Put(*screen, 2, 10, " ", Attr(37, 44));
    QImage image;
    PaintScreen(*screen, ScreenFont(GetParam()), TestArea, image);
    const CellGeometry g = Geometry(GetParam());
    const int x = 10 * g.cellWidth, y = 2 * g.rowPitch;
    EXPECT_TRUE(AllPixels(image, QRect(x, y, g.glyphWidth, g.rowPitch), Is(Navy)));
    // One-pixel strips along the four sides show that the fill stops exactly at its edges. With
    // 12-pixel cells and a 24-pixel glyph it covers x 120 to 143, and the strips stand at 119 and
    // 144.
    EXPECT_TRUE(AllPixels(image, QRect(x - 1, y, 1, g.rowPitch), Is(Black)));
    EXPECT_TRUE(AllPixels(image, QRect(x + g.glyphWidth, y, 1, g.rowPitch), Is(Black)));
    EXPECT_TRUE(AllPixels(image, QRect(x, y - 1, g.glyphWidth, 1), Is(Black)));
    EXPECT_TRUE(AllPixels(image, QRect(x, y + g.rowPitch, g.glyphWidth, 1), Is(Black)));
}

INSTANTIATE_TEST_SUITE_P(PointSizes, CellGeometryTest, testing::Values(9, 12, 18, 24));

TEST(PaintScreen, ImageTakesTheAskedSizeAndStartsBlack) {
    auto screen = BlankScreen();
    // Starts with an image of another size and format, filled red, so any of its old contents left
    // after painting would fail the check for black.
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    PaintScreen(*screen, ScreenFont(), QSize(300, 200), image);
    EXPECT_EQ(image.size(), QSize(300, 200));
    EXPECT_TRUE(AllPixels(image, image.rect(), Is(Black)));
    // An empty size gives a null image, even though the image passed in held a picture from the
    // call before.
    PaintScreen(*screen, ScreenFont(), QSize(0, 0), image);
    EXPECT_TRUE(image.isNull());
}

// --- row extent --------------------------------------------------------------------

struct ExtentCase {
    const char* name;
    std::int32_t rowLength;
    int shownColumns;
};

// The shown columns are rowLength limited to 0..80. The values next to the limits catch an error
// of one, and INT32_MIN and INT32_MAX catch arithmetic on the length before it is limited.
const ExtentCase ExtentCases[] = {
    {"zero", 0, 0}, {"negative", -3, 0}, {"most_negative", INT32_MIN, 0}, {"one", 1, 1},
    {"seventy_nine", 79, 79}, {"eighty", 80, 80}, {"eighty_one", 81, 80}, {"one_twenty", 120, 80},
    {"largest", INT32_MAX, 80},
};

class RowExtentTest : public testing::TestWithParam<ExtentCase> {};

TEST_P(RowExtentTest, ShowsRowLengthColumnsAndOneExtraBackgroundColumn) {
    auto screen = BlankScreen();
    // The navy attribute goes into the whole buffer row, also past the shown columns, so a cell
    // painted beyond the limit would show up as navy where black is expected.
    for (int c = 0; c < BufferCols; ++c) {
        screen->text[4][c] = ' ';
        screen->attr[4][c] = Attr(33, 44);
    }
    screen->rowLength[4] = GetParam().rowLength;
    const QImage image = Paint(*screen);
    const CellGeometry g = Geometry();
    const int shown = GetParam().shownColumns;
    // The last shown cell is filled glyphWidth wide, the ones before it advance by cellWidth. With
    // a cell of 12 and a glyph of 24, one column ends at 24 and eighty end at 79 x 12 + 24 = 972.
    // Zero needs its own branch, since the formula would give -12 + 24 = 12 for a row that shows
    // nothing.
    const int navyEnd = shown == 0 ? 0 : (shown - 1) * g.cellWidth + g.glyphWidth;
    const QRect band(0, 4 * g.rowPitch, image.width(), g.rowPitch);
    EXPECT_TRUE(AllPixels(image, QRect(0, band.top(), navyEnd, g.rowPitch), Is(Navy)));
    // For an empty row this rectangle starts at 0 and covers the whole band, so the row must be
    // black from edge to edge.
    EXPECT_TRUE(AllPixels(image, QRect(navyEnd, band.top(), image.width() - navyEnd, g.rowPitch), Is(Black)));
}

INSTANTIATE_TEST_SUITE_P(Lengths, RowExtentTest, testing::ValuesIn(ExtentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaintScreen, RowWithNoLengthStaysBlackWhateverItsCellsHold) {
    auto screen = BlankScreen();
    Put(*screen, 6, 0, "\xB0\xEA" "ABC", Attr(33, 41, 1));
    // Has to come after Put, which extends the row's length to cover the bytes it writes.
    screen->rowLength[6] = 0;
    EXPECT_TRUE(AllPixels(Paint(*screen), Paint(*screen).rect(), Is(Black)));
}

TEST(PaintScreen, LastCellKeepsItsBackgroundOneColumnFurther) {
    // 0x41 0x42, bg 40 then bg 44, rowLength 2.
    auto screen = BlankScreen();
    Put(*screen, 0, 0, "A", Attr(37, 40));
    Put(*screen, 0, 1, "B", Attr(37, 44));
    const QImage image = Paint(*screen);
    const CellGeometry g = Geometry();
    EXPECT_TRUE(AllPixels(image, UnderGlyphRect(g, 0, 0), Is(Black)));
    // A's fill is glyphWidth wide as well and reaches into B's cell. Navy here shows that cells
    // are filled from left to right, the later one covering the overhang of the earlier.
    EXPECT_TRUE(AllPixels(image, UnderGlyphRect(g, 0, 1), Is(Navy)));
    // The width reduces to glyphWidth - cellWidth, the part of B's fill that lies beyond its own
    // cell: x 24 to 35 for a cell of 12 and a glyph of 24.
    EXPECT_TRUE(AllPixels(image, QRect(2 * g.cellWidth, 0, g.cellWidth + g.glyphWidth - 2 * g.cellWidth, g.rowPitch),
                          Is(Navy)));
    EXPECT_TRUE(AllPixels(image, QRect(g.cellWidth + g.glyphWidth, 0, image.width(), g.rowPitch), Is(Black)));
    EXPECT_TRUE(AllPixels(image, QRect(0, g.rowPitch, image.width(), image.height()), Is(Black)));
}

// --- Big5 pairs --------------------------------------------------------------------

// What drawing `text` straight onto black at column `col` of row `row` gives.
QImage TextAlone(const QString& text, int row, int col, QRgb colour) {
    const QFont font = ScreenFont();
    const CellGeometry g = MeasureCells(font);
    QImage image(TestArea, QImage::Format_RGB32);
    image.fill(Black);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(colour));
    // drawText takes the baseline, not the top of the text, so the font's ascent is added to the
    // row's top. With a row pitch of 26 and an ascent of 20, row 3 has its baseline at 3 x 26 + 20
    // = 98.
    p.drawText(QPoint(col * g.cellWidth, row * g.rowPitch + QFontMetrics(font).ascent()), text);
    return image;
}

TEST(PaintScreen, LeadByteWithAsciiTrailIsOnePair) {
    auto screen = BlankScreen();
    Put(*screen, 3, 0, "\xA4\x41");
    const QImage image = Paint(*screen);
    EXPECT_TRUE(SameImage(image, TextAlone(QStringLiteral("乙"), 3, 0, Silver)));
    // Shows that the two renderings really differ in this font; if they looked alike, the match
    // above would prove nothing about pairing.
    EXPECT_FALSE(SameImage(image, TextAlone(QStringLiteral("?A"), 3, 0, Silver)));
}

TEST(PaintScreen, PairThatDoesNotConvertIsOneMarkOverTwoCells) {
    auto screen = BlankScreen();
    // The trail 0x30 is the ASCII digit 0. Comparing the whole picture with a single mark shows
    // that the digit was consumed with the lead byte and not drawn after it.
    Put(*screen, 3, 0, "\xA1\x30");
    EXPECT_TRUE(SameImage(Paint(*screen), TextAlone(QStringLiteral("?"), 3, 0, Silver)));
}

struct UaoGlyphCase {
    const char* name;
    const char* bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const UaoGlyphCase& c, std::ostream* out) { *out << c.name; }

// Characters the UAO table adds, drawn from a fallback face where the
// screen face has none.
const UaoGlyphCase UaoGlyphCases[] = {
    {"heart", "\x9D\xDE"}, {"katakana_no", "\xC7\xCA"}, {"halfwidth_ka", "\xC8\xD5"},
    {"cyrillic_de", "\xC7\xF7"}, {"circled_one", "\xC6\xA1"},
};

class UaoGlyphTest : public testing::TestWithParam<UaoGlyphCase> {};

TEST_P(UaoGlyphTest, DrawsInkInsideItsTwoCellsAndNoMark) {
    auto screen = BlankScreen();
    Put(*screen, 3, 4, GetParam().bytes);
    const QImage image = Paint(*screen);
    const CellGeometry g = Geometry();
    const QRect cells = CellRect(g, 3, 4, 2);
    // Masks out alpha and accepts any colour but black, because the edges of a smoothed glyph are
    // darker than the full silver of the text.
    auto inked = [](QRgb p) { return (p & 0xFFFFFF) != 0; };
    EXPECT_TRUE(AnyPixel(image, cells, inked));
    // Everything outside the two cells stays black.
    EXPECT_TRUE(AllPixels(image, QRect(0, 0, image.width(), cells.top()), Is(Black)));
    // QRect::bottom() is the last row inside the rectangle, so the area below starts one further;
    // right() works the same way.
    EXPECT_TRUE(AllPixels(image, QRect(0, cells.bottom() + 1, image.width(), image.height()), Is(Black)));
    EXPECT_TRUE(AllPixels(image, QRect(0, cells.top(), cells.left(), cells.height()), Is(Black)));
    EXPECT_TRUE(AllPixels(image, QRect(cells.right() + 1, cells.top(), image.width(), cells.height()), Is(Black)));
    // A question mark would also leave ink inside the two cells and pass the checks above, so it
    // is ruled out separately.
    EXPECT_FALSE(SameImage(image, TextAlone(QStringLiteral("?"), 3, 4, Silver)));
}

INSTANTIATE_TEST_SUITE_P(Glyphs, UaoGlyphTest, testing::ValuesIn(UaoGlyphCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaintScreen, LeadByteInTheLastShownColumnIsDrawnAlone) {
    auto screen = BlankScreen();
    Put(*screen, 0, 0, std::string(79, ' '));
    // The trail byte sits in column 80, which is in the buffer but not shown. The lead byte may
    // not pair with it and must appear as a mark, just like the row below that holds a real
    // question mark in column 79.
    Put(*screen, 0, 79, "\xB0\xEA");  // rowLength 81: only column 79 is shown
    auto mark = BlankScreen();
    Put(*mark, 0, 0, std::string(79, ' '));
    Put(*mark, 0, 79, "?");
    EXPECT_TRUE(SameImage(Paint(*screen), Paint(*mark)));
}

TEST(PaintScreen, RowStartingWithATrailBytePairsOutOfStep) {
    auto screen = BlankScreen();
    // Pairing runs strictly from the left: EA B0 forms the first pair and the last EA is left
    // alone. A painter that looked for a better start would find B0 EA, the character 國, at column
    // 1.
    Put(*screen, 0, 0, "\xEA\xB0\xEA");
    const QImage image = Paint(*screen);
    QImage expected = TextAlone(Big5PairText(0xEA, 0xB0), 0, 0, Silver);
    QPainter p(&expected);
    p.setFont(ScreenFont());
    p.setPen(QColor(Silver));
    const CellGeometry g = Geometry();
    // The lone byte comes after one pair, so its mark starts at column 2.
    p.drawText(QPoint(2 * g.cellWidth, QFontMetrics(ScreenFont()).ascent()), QStringLiteral("?"));
    // Ends painting before the image is read for the comparison.
    p.end();
    EXPECT_TRUE(SameImage(image, expected));
}

TEST(PaintScreen, PairStandsOnBothCellsBackgrounds) {
    auto screen = BlankScreen();
    Put(*screen, 2, 4, "\xB0\xEA", Attr(37, 41));
    // Put gave both cells the first attribute; changing the trail cell alone leaves one glyph
    // colour over two backgrounds.
    screen->attr[2][5] = Attr(37, 44);
    const QImage image = Paint(*screen);
    const CellGeometry g = Geometry();
    EXPECT_TRUE(AllPixels(image, UnderGlyphRect(g, 2, 4), Is(Maroon)));
    EXPECT_TRUE(AllPixels(image, UnderGlyphRect(g, 2, 5), Is(Navy)));
    EXPECT_TRUE(AnyPixel(image, CellRect(g, 2, 4), Is(Silver)));  // the glyph is there
    EXPECT_TRUE(AnyPixel(image, CellRect(g, 2, 5), Is(Silver)));
}

// --- renditions and two-colour pairs ---------------------------------------------------

CellAttr With(CellAttr a, bool underline, bool blink, bool reverse) {
    // Works on a copy of the attributes and writes all three flags, so passing false also clears a
    // flag that was set.
    a.underline = underline;
    a.blink = blink;
    a.reverse = reverse;
    return a;
}

// The expected fill and glyph are the colours as painted, after reverse has been applied.
struct LookCase {
    const char* name;
    CellAttr attr;
    QRgb fill;
    QRgb glyph;
};

// Reverse exchanges the two codes across the offset of ten: 31 on 44 becomes fill 41, maroon, and
// glyph 34, navy. Bright stays with the glyph, so the same pair with bright 1 gives blue on an
// unchanged maroon. Codes of 0 have nothing to exchange and end in the fallbacks, silver on black.
const LookCase LookCases[] = {
    {"plain", With(Attr(33, 42, 1), true, false, false), Green, Yellow},
    {"reverse", With(Attr(31, 44), true, false, true), Maroon, Navy},
    {"reverse_bright_glyph", With(Attr(31, 44, 1), true, false, true), Maroon, Blue},
    {"reverse_default", With(DefaultAttr, true, false, true), Silver, Black},
    // bright black is dark grey, readable on the silver fill
    {"reverse_bright_default", With(Attr(37, 40, 1), true, false, true), Silver, Grey},
    {"reverse_unset_codes", With(Attr(0, 0), true, false, true), Black, Silver},
    {"blink_while_shown", With(Attr(36, 45), true, true, false), Purple, Teal},
};

class UnderlineTest : public testing::TestWithParam<LookCase> {};

// The probed character is a space, so the underline is the only thing drawn in the glyph colour.
// Scanning the cell one pixel row at a time finds the line without fixing its exact position,
// which depends on the font.
TEST_P(UnderlineTest, OneLineInTheGlyphColourInTheLowerGlyphBand) {
    auto screen = BlankScreen();
    Put(*screen, 1, 3, " ", GetParam().attr);
    Put(*screen, 1, 4, " ", Attr(37, 40));  // ends the shown row right after the probe
    const QImage image = Paint(*screen);
    const CellGeometry g = Geometry();
    const QRect cell = CellRect(g, 1, 3);
    int lines = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        const QRect line(cell.left(), y, cell.width(), 1);
        // The second condition keeps a look whose glyph and fill are equal from counting each
        // pixel row as an underline.
        if (AllPixels(image, line, Is(GetParam().glyph)) && GetParam().glyph != GetParam().fill) {
            ++lines;
            // With a glyph height of 24 the line must lie at an offset from 12 to 23, clear of the
            // two extra pixels that rowPitch adds below the glyph.
            EXPECT_GE(y - cell.top(), g.glyphHeight / 2);
            EXPECT_LT(y - cell.top(), g.glyphHeight);
        } else {
            EXPECT_TRUE(AllPixels(image, line, Is(GetParam().fill))) << "row " << y - cell.top();
        }
    }
    EXPECT_EQ(lines, 1);
}

INSTANTIATE_TEST_SUITE_P(Looks, UnderlineTest, testing::ValuesIn(LookCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaintScreen, HiddenBlinkLeavesOnlyTheBackground) {
    auto screen = BlankScreen();
    Put(*screen, 0, 0, "\xB0\xEA" "A", With(Attr(31, 44, 1), true, true, false));
    const CellGeometry g = Geometry();
    const QImage hidden = Paint(*screen, false);
    // Three bytes are shown but four cells are checked, because the last cell's fill runs on for
    // about one more. The attribute is underlined too, so the underline has to vanish together
    // with the text.
    EXPECT_TRUE(AllPixels(hidden, CellRect(g, 0, 0, 4), Is(Navy)));
    const QImage shown = Paint(*screen, true);
    EXPECT_TRUE(AnyPixel(shown, CellRect(g, 0, 0, 2), Is(Red)));
    EXPECT_TRUE(AnyPixel(shown, CellRect(g, 0, 2), Is(Red)));
}

TEST(PaintScreen, ConcealedTextLeavesOnlyTheBackground) {
    auto screen = BlankScreen();
    CellAttr concealed = With(Attr(31, 44, 1), true, false, false);
    // Set directly since With() does not cover conceal. Blink stays off, so the text is hidden by
    // conceal alone.
    concealed.conceal = 1;
    Put(*screen, 0, 0, "\xB0\xEA" "A", concealed);
    EXPECT_TRUE(AllPixels(Paint(*screen), CellRect(Geometry(), 0, 0, 4), Is(Navy)));
    EXPECT_FALSE(GlyphVisible(concealed));
}

struct VisibleCase {
    const char* name;
    CellAttr attr;
    bool visible;
};
void PrintTo(const VisibleCase& c, std::ostream* os) { *os << c.name; }

// What the eye cannot see: a glyph in the colour of its own fill, as drawn.
const VisibleCase VisibleCases[] = {
    {"default", DefaultAttr, true},
    {"black_on_black", Attr(30, 40), false},
    {"blue_on_blue", Attr(34, 44), false},
    {"bright_black_on_black", Attr(30, 40, 1), true},  // grey on black
    {"reversed_same_colours", With(Attr(32, 42), false, false, true), false},
    {"reversed_default", With(DefaultAttr, false, false, true), true},
    {"blinking", With(Attr(33, 40), false, true, false), true},
};

class GlyphVisibleTest : public testing::TestWithParam<VisibleCase> {};

TEST_P(GlyphVisibleTest, FollowsThePaintedColours) {
    const VisibleCase& c = GetParam();
    // GlyphVisible takes no blink phase, so blinking text counts as visible even though it is
    // hidden part of the time.
    EXPECT_EQ(GlyphVisible(c.attr), c.visible);
    auto screen = BlankScreen();
    Put(*screen, 0, 0, "\xB0\xEA", c.attr);
    const CellGeometry g = Geometry();
    const QImage image = Paint(*screen);
    // Takes the fill from the picture itself. That relies on both cells sharing one background and
    // on the glyph leaving the top-left pixel free; any pixel of another colour then counts as
    // ink.
    const QRgb fill = image.pixel(CellRect(g, 0, 0, 2).topLeft());
    EXPECT_EQ(AnyPixel(image, CellRect(g, 0, 0, 2), [fill](QRgb p) { return p != fill; }), c.visible);
}

INSTANTIATE_TEST_SUITE_P(Looks, GlyphVisibleTest, testing::ValuesIn(VisibleCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PairCase {
    const char* name;
    CellAttr first, second;
    bool blinkVisible;
};

// The halves can differ in colour, in bright, in reverse or in whether they are shown. In
// first_blinking_hidden both glyph colours are the same and just the visibility differs, so
// comparing colours is not enough to decide that a pair can be drawn in one go.
const PairCase PairCases[] = {
    {"same_colour", Attr(33, 40), Attr(33, 40), true},
    {"same_colour_other_backgrounds", Attr(36, 41, 1), Attr(36, 44, 1), true},
    {"two_colours", Attr(31, 40, 1), Attr(32, 40, 1), true},
    {"two_colours_normal", Attr(31, 40), Attr(32, 40), true},
    {"bright_differs", Attr(34, 47, 0), Attr(34, 47, 1), true},
    {"second_reversed", Attr(33, 44, 1), With(Attr(33, 44, 1), false, false, true), true},
    {"second_blinking_hidden", Attr(35, 40, 1), With(Attr(36, 40, 1), false, true, false), false},
    {"first_blinking_hidden", With(Attr(35, 40, 1), false, true, false), Attr(35, 40, 1), false},
    {"both_blinking_shown", With(Attr(35, 40, 1), false, true, false), With(Attr(33, 40), false, true, false), true},
};

class PairColourTest : public testing::TestWithParam<PairCase> {};

// Each half of the pair shows the glyph as drawn whole in its own cell's
// colour over both cells' backgrounds.
TEST_P(PairColourTest, EachHalfInItsOwnCellsColour) {
    const auto& c = GetParam();
    auto screen = BlankScreen();
    Put(*screen, 5, 6, "\xB0\xEA", c.first);
    screen->attr[5][7] = c.second;
    const QImage image = Paint(*screen, c.blinkVisible);

    const QFont font = ScreenFont();
    const CellGeometry g = MeasureCells(font);
    // Draws the reference for one half: both backgrounds, then the entire glyph in the colour of
    // the given cell. The fills come from both cells whichever glyph colour is used, since the
    // glyph's smoothed edges blend with what lies beneath.
    auto whole = [&](const CellAttr& a) {
        QImage ref(TestArea, QImage::Format_RGB32);
        ref.fill(Black);
        QPainter p(&ref);
        auto fillOf = [](const CellAttr& x) {
            // Adding ten turns a foreground code into its background code, 33 into 43. No fallback
            // is needed because the codes in PairCases are all in range.
            return x.reverse ? BackgroundColor(x.fg + 10) : BackgroundColor(x.bg);
        };
        p.fillRect(QRect(6 * g.cellWidth, 5 * g.rowPitch, g.cellWidth, g.rowPitch), fillOf(c.first));
        // The second cell is the last one shown in the row, so its fill is glyphWidth wide; the
        // first is covered from the cell border on.
        p.fillRect(QRect(7 * g.cellWidth, 5 * g.rowPitch, g.glyphWidth, g.rowPitch), fillOf(c.second));
        // A hidden glyph is left out while the fills remain, so that half is expected to show
        // background alone.
        if (!(a.blink && !c.blinkVisible)) {
            p.setFont(font);
            // The reverse of the step above: background 44 gives glyph code 34, and bright is
            // kept, so 33 on 44 with bright 1 reversed draws in blue.
            p.setPen(a.reverse ? ForegroundColor(Attr(a.bg - 10, 0, a.bright)) : ForegroundColor(a));
            p.drawText(QPoint(6 * g.cellWidth, 5 * g.rowPitch + QFontMetrics(font).ascent()), QStringLiteral("國"));
        }
        return ref;
    };
    const QImage left = whole(c.first), right = whole(c.second);
    // The pair starts at column 6, so its halves meet at the left edge of column 7. With 12-pixel
    // cells, x 83 comes from the left reference and x 84 from the right one.
    const int split = 7 * g.cellWidth;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), (x < split ? left : right).pixel(x, y)) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Pairs, PairColourTest, testing::ValuesIn(PairCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaintScreen, TwoColourPairKeepsEachColourInItsHalf) {
    auto screen = BlankScreen();
    Put(*screen, 0, 0, "\xB0\xEA", Attr(31, 40, 1));
    screen->attr[0][1] = Attr(32, 40, 1);
    const QImage image = Paint(*screen);
    const CellGeometry g = Geometry();
    // Bright red and lime each use a single channel, and the background is black, so even a
    // darkened edge pixel keeps its hue. Testing for more than 0 instead of 255 lets those edge
    // pixels count.
    auto redOnly = [](QRgb p) { return qRed(p) > 0 && qGreen(p) == 0 && qBlue(p) == 0; };
    auto limeOnly = [](QRgb p) { return qGreen(p) > 0 && qRed(p) == 0 && qBlue(p) == 0; };
    auto hasGreen = [](QRgb p) { return qGreen(p) > 0; };
    auto hasRed = [](QRgb p) { return qRed(p) > 0; };
    EXPECT_TRUE(AnyPixel(image, CellRect(g, 0, 0), redOnly));
    // Any green left of the border would mean that the second cell's colour was drawn without
    // being clipped to its own half; the check for red on the other side is the counterpart.
    EXPECT_FALSE(AnyPixel(image, CellRect(g, 0, 0), hasGreen));
    EXPECT_TRUE(AnyPixel(image, CellRect(g, 0, 1), limeOnly));
    EXPECT_FALSE(AnyPixel(image, CellRect(g, 0, 1), hasRed));
}

}  // namespace
