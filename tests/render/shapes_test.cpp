// Blocks, triangles and box lines as the painter draws them from Big5 bytes:
// the pixel rows and columns at each edge of a character's two cells, at a
// small and a large font, and neighbours that meet without a seam.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "render/shapes.h"
#include "render_fixture.h"

namespace {

constexpr QRgb Navy = qRgb(0, 0, 128);
constexpr QRgb Yellow = qRgb(255, 255, 0);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Blue = qRgb(0, 0, 255);
const CellAttr YellowOnNavy{33, 44, 1};

constexpr int FontSizes[] = {12, 28};

// What one edge line of a character's cells shows.
enum class Edge {
    Glyph,  // every pixel in the glyph colour
    Fill,   // every pixel in the fill colour
    Both,   // some of each, nothing else
    Blend,  // every pixel one colour between the two
    Any,    // not looked at
};

struct ShapeCase {
    const char* name;
    const char* bytes;  // one Big5 character
    Edge top, bottom, left, right;
};

const ShapeCase ShapeCases[] = {
    {"FullBlock", "\xA2\x69", Edge::Glyph, Edge::Glyph, Edge::Glyph, Edge::Glyph},
    {"LowerHalf", "\xA2\x65", Edge::Fill, Edge::Glyph, Edge::Both, Edge::Both},
    {"LowerEighth", "\xA2\x62", Edge::Fill, Edge::Glyph, Edge::Both, Edge::Both},
    {"LowerSevenEighths", "\xA2\x68", Edge::Fill, Edge::Glyph, Edge::Both, Edge::Both},
    {"LeftHalf", "\xA2\x6D", Edge::Both, Edge::Both, Edge::Glyph, Edge::Fill},
    {"LeftOneEighth", "\xA2\x6A", Edge::Both, Edge::Both, Edge::Glyph, Edge::Fill},
    {"UpperEighth", "\xA2\x76", Edge::Glyph, Edge::Fill, Edge::Both, Edge::Both},
    {"RightEighth", "\xA2\x79", Edge::Both, Edge::Both, Edge::Fill, Edge::Glyph},
    {"DarkShade", "\xF9\xFE", Edge::Blend, Edge::Blend, Edge::Blend, Edge::Blend},
    {"LowerRightTriangle", "\xA2\xA8", Edge::Any, Edge::Glyph, Edge::Both, Edge::Any},
    {"LowerLeftTriangle", "\xA2\xA9", Edge::Any, Edge::Glyph, Edge::Any, Edge::Both},
    {"UpperLeftTriangle", "\xA2\xAB", Edge::Glyph, Edge::Any, Edge::Any, Edge::Both},
    {"UpperRightTriangle", "\xA2\xAA", Edge::Glyph, Edge::Any, Edge::Both, Edge::Any},
    {"HorizontalLine", "\xA2\x77", Edge::Fill, Edge::Fill, Edge::Both, Edge::Both},
    {"VerticalLine", "\xA2\x78", Edge::Both, Edge::Both, Edge::Fill, Edge::Fill},
    {"Cross", "\xA2\x71", Edge::Both, Edge::Both, Edge::Both, Edge::Both},
    {"DownAndRight", "\xA2\x7A", Edge::Fill, Edge::Both, Edge::Fill, Edge::Both},
    {"UpAndLeft", "\xA2\x7D", Edge::Both, Edge::Fill, Edge::Both, Edge::Fill},
    {"DoubleHorizontal", "\xA2\xA4", Edge::Fill, Edge::Fill, Edge::Both, Edge::Both},
    {"DoubleVertical", "\xF9\xF8", Edge::Both, Edge::Both, Edge::Fill, Edge::Fill},
    {"DoubleDownAndRight", "\xF9\xDD", Edge::Fill, Edge::Both, Edge::Fill, Edge::Both},
    {"DoubleCross", "\xF9\xE1", Edge::Both, Edge::Both, Edge::Both, Edge::Both},
};

struct SizedShapeCase {
    ShapeCase shape;
    int pointSize;
};

void PrintTo(const SizedShapeCase& c, std::ostream* out) { *out << c.shape.name << " at " << c.pointSize << " pt"; }

std::vector<SizedShapeCase> SizedShapeCases() {
    std::vector<SizedShapeCase> cases;
    for (int size : FontSizes)
        for (const ShapeCase& shape : ShapeCases) cases.push_back({shape, size});
    return cases;
}

::testing::AssertionResult Shows(const QImage& image, const QRect& line, Edge edge, const char* where) {
    bool glyph = false, fill = false, other = false;
    QRgb blend = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            if (p == (Yellow & 0xFFFFFF)) glyph = true;
            else if (p == (Navy & 0xFFFFFF)) fill = true;
            else if (!other) other = true, blend = p;
            else if (p != blend) return ::testing::AssertionFailure() << where << ": more than one blended colour";
        }
    bool ok = false;
    switch (edge) {
    case Edge::Glyph: ok = glyph && !fill && !other; break;
    case Edge::Fill: ok = fill && !glyph && !other; break;
    case Edge::Both: ok = glyph && fill && !other; break;
    case Edge::Blend: ok = other && !glyph && !fill; break;
    case Edge::Any: ok = true; break;
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ": glyph " << glyph << ", fill " << fill << ", other " << other;
}

class ShapeEdgeTest : public ::testing::TestWithParam<SizedShapeCase> {};

TEST_P(ShapeEdgeTest, ReachesTheCellEdgesAsItsShapeSays) {
    const ShapeCase& c = GetParam().shape;
    auto screen = BlankScreen();
    Put(*screen, 3, 10, c.bytes, YellowOnNavy);
    Put(*screen, 3, 12, " ", DefaultAttr);  // the row goes on in black after the pair
    const QImage image = Paint(*screen, true, GetParam().pointSize);
    const QRect cells = CellRect(MeasureCells(ScreenFont(GetParam().pointSize)), 3, 10, 2);
    EXPECT_TRUE(Shows(image, QRect(cells.left(), cells.top(), cells.width(), 1), c.top, "top row"));
    EXPECT_TRUE(Shows(image, QRect(cells.left(), cells.bottom(), cells.width(), 1), c.bottom, "bottom row"));
    EXPECT_TRUE(Shows(image, QRect(cells.left(), cells.top(), 1, cells.height()), c.left, "left column"));
    EXPECT_TRUE(Shows(image, QRect(cells.right(), cells.top(), 1, cells.height()), c.right, "right column"));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeEdgeTest, ::testing::ValuesIn(SizedShapeCases()), [](const auto& info) {
    return std::string(info.param.shape.name) + "At" + std::to_string(info.param.pointSize) + "pt";
});

class ShapeSeamTest : public ::testing::TestWithParam<int> {};

TEST_P(ShapeSeamTest, NeighboursMeetWithoutASeam) {
    const int size = GetParam();
    const CellGeometry g = MeasureCells(ScreenFont(size));
    auto screen = BlankScreen();
    // Full blocks two rows high and three pairs wide; a line of horizontals under them.
    for (int row : {4, 5}) Put(*screen, row, 20, "\xA2\x69\xA2\x69\xA2\x69", YellowOnNavy);
    Put(*screen, 6, 20, "\xA2\x77\xA2\x77\xA2\x77", YellowOnNavy);
    // Lower halves beside each other.
    Put(*screen, 8, 20, "\xA2\x65\xA2\x65", YellowOnNavy);
    const QImage image = Paint(*screen, true, size);
    EXPECT_TRUE(AllPixels(image, CellRect(g, 4, 20, 6).united(CellRect(g, 5, 20, 6)), Is(Yellow)))
        << "blocks leave a seam";
    // The line runs through every column of its three pairs on one row of pixels at least.
    const QRect line = CellRect(g, 6, 20, 6);
    bool through = false;
    for (int y = line.top(); y <= line.bottom() && !through; ++y)
        through = AllPixels(image, QRect(line.left(), y, line.width(), 1), Is(Yellow));
    EXPECT_TRUE(through);
    // The halves' tops are one pixel row, the same in both pairs, at half the band.
    const QRect halves = CellRect(g, 8, 20, 4);
    const int half = halves.top() + g.rowPitch / 2;
    EXPECT_TRUE(AllPixels(image, QRect(halves.left(), half, halves.width(), halves.bottom() + 1 - half), Is(Yellow)));
    EXPECT_TRUE(AllPixels(image, QRect(halves.left(), halves.top(), halves.width(), half - halves.top()), Is(Navy)));
}

TEST_P(ShapeSeamTest, APairsTwoColouredHalvesMeetAtTheCellBoundary) {
    const int size = GetParam();
    const CellGeometry g = MeasureCells(ScreenFont(size));
    auto screen = BlankScreen();
    // ESC[1;31m lead ESC[34m trail: one lower half in two colours.
    Put(*screen, 2, 6, "\xA2", CellAttr{31, 44, 1});
    Put(*screen, 2, 7, "\x65", CellAttr{34, 44, 1});
    const QImage image = Paint(*screen, true, size);
    const QRect left = CellRect(g, 2, 6), right = CellRect(g, 2, 7);
    const int half = left.top() + g.rowPitch / 2;
    EXPECT_TRUE(AllPixels(image, QRect(left.left(), half, left.width(), left.bottom() + 1 - half), Is(Red)));
    EXPECT_TRUE(AllPixels(image, QRect(right.left(), half, right.width(), right.bottom() + 1 - half), Is(Blue)));
}

INSTANTIATE_TEST_SUITE_P(FontSizes, ShapeSeamTest, ::testing::ValuesIn(FontSizes),
                         [](const auto& info) { return std::to_string(info.param) + "pt"; });

TEST(ShapeCharacters, TheDrawnRangesAndNoOthers) {
    for (char32_t c : {U'\u2500', U'\u257F', U'\u2580', U'\u259F', U'\u25E2', U'\u25E5'})
        EXPECT_TRUE(IsShapeCharacter(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c : {U'\u24FF', U'\u25A0', U'\u25E1', U'\u25E6', U'\u570B', U'A'})
        EXPECT_FALSE(IsShapeCharacter(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
