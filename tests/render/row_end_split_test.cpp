// A double-byte character the host writes across the end of a row: its lead
// byte in column 80, its trail byte wrapped into column 1 of the next row.
// Where each row's pairs begin, as a table of byte streams, and how the
// painter draws the split character: in halves, the next row as sent.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "render_fixture.h"
#include "terminal/interpreter.h"

namespace {

std::unique_ptr<ScreenBuffer> Written(std::string_view bytes) {
    auto screen = BlankScreen();
    ParserState state;
    ParseTerminalData(*screen, state, bytes, [](std::string_view) {});
    return screen;
}

const std::string Before79(79, 'x');  // the lead byte lands in column 80
const std::string Before78(78, 'x');  // a whole pair ends in column 80
const std::string Kuo = "\xB0\xEA";   // 國
const std::string Chung = "\xA4\xA4"; // 中

struct StartsCase {
    const char* name;
    std::string bytes;
    std::array<std::uint8_t, 3> starts;  // rows 0..2
};
void PrintTo(const StartsCase& c, std::ostream* os) { *os << c.name; }

class PairStartsTest : public testing::TestWithParam<StartsCase> {};

TEST_P(PairStartsTest, FollowTheRowAbove) {
    const PairStarts starts = FindPairStarts(*Written(GetParam().bytes));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(starts[row], GetParam().starts[row]) << "row " << row;
    for (int row = 3; row < ScreenRows; ++row) EXPECT_EQ(starts[row], 0) << "row " << row;
}

const StartsCase StartsCases[] = {
    {"LeadInColumn80", Before79 + Kuo + "abc", {0, 1, 0}},
    {"PairEndsInColumn80", Before78 + Kuo + "abc", {0, 0, 0}},
    {"SplitTwiceInARow", Before79 + Kuo + std::string(78, 'y') + Chung + "z", {0, 1, 1}},
    {"CarriedRowEndsWithAWholePair", Before79 + Kuo + std::string(77, 'y') + Chung + "z", {0, 1, 0}},
    {"PairsAboveAllWhole", std::string(80, '\xA4') + "abc", {0, 0, 0}},
    {"OddPairsAbove", "x" + std::string(79, '\xA4') + "\xA4" "abc", {0, 1, 0}},
    {"NoRunOn", Before79 + "\xB0\r\n\xEA" "abc", {0, 0, 0}},
    {"LeadOverwritten", Before79 + Kuo + "abc\x1b[1;80Hq", {0, 0, 0}},
    {"NextRowWrittenAfresh", Before79 + Kuo + "abc\x1b[2;1HZ", {0, 0, 0}},
    {"NextRowErasedFromItsStart", Before79 + Kuo + "abc\x1b[2;1H\x1b[K", {0, 0, 0}},
};
INSTANTIATE_TEST_SUITE_P(Table, PairStartsTest, testing::ValuesIn(StartsCases),
                         [](const auto& info) { return std::string(info.param.name); });

QImage CellImage(const QImage& image, const CellGeometry& g, int row, int col) {
    return image.copy(CellRect(g, row, col)).convertToFormat(QImage::Format_RGB32);
}

// The split character looks like the two halves of the same character drawn
// whole, and the next row shows what the host sent after it.
TEST(PaintScreen, CharacterSplitAtTheRowEndIsDrawnInHalvesAndTheNextRowAsSent) {
    const QImage split = Paint(*Written(Before79 + Kuo + "abc"));
    auto whole = BlankScreen();
    Put(*whole, 2, 0, Kuo + "abc");
    const QImage reference = Paint(*whole);
    const CellGeometry g = MeasureCells(ScreenFont());

    EXPECT_TRUE(CellImage(split, g, 0, 79) == CellImage(reference, g, 2, 0)) << "left half in column 80";
    EXPECT_TRUE(CellImage(split, g, 1, 0) == CellImage(reference, g, 2, 1)) << "right half in column 1";
    for (int col = 1; col <= 3; ++col)
        EXPECT_TRUE(CellImage(split, g, 1, col) == CellImage(reference, g, 2, col + 1)) << "column " << col + 1;
    // Drawn, not blank: the halves hold ink.
    const QImage blank = CellImage(Paint(*BlankScreen()), g, 0, 0);
    EXPECT_FALSE(CellImage(split, g, 0, 79) == blank);
    EXPECT_FALSE(CellImage(split, g, 1, 0) == blank);
}

// A GB18030 four-byte character takes two cells and is drawn in them as the
// same character is on a UTF-8 screen, whole and split across the row end.
TEST(PaintScreen, Gb18030FourByteCharacterIsDrawnInItsTwoCells) {
    const std::string ext = "\x81\x39\xEE\x39";  // U+3400, a wide ideograph
    auto gb = BlankScreen();
    SetEncoding(*gb, Encoding(EncodingKind::Gb18030));
    ParserState state;
    ParseTerminalData(*gb, state, ext + "ab\x1b[3;1H" + Before79 + ext + "cd");
    auto utf8 = BlankScreen();
    SetEncoding(*utf8, Encoding(EncodingKind::Utf8));
    ParserState utf8State;
    ParseTerminalData(*utf8, utf8State, "\xE3\x90\x80" "ab");
    const QImage gbImage = Paint(*gb), reference = Paint(*utf8);
    const CellGeometry g = MeasureCells(ScreenFont());
    for (int col = 0; col < 4; ++col)
        EXPECT_TRUE(CellImage(gbImage, g, 0, col) == CellImage(reference, g, 0, col)) << "column " << col + 1;
    EXPECT_TRUE(CellImage(gbImage, g, 2, 79) == CellImage(reference, g, 0, 0)) << "left half in column 80";
    EXPECT_TRUE(CellImage(gbImage, g, 3, 0) == CellImage(reference, g, 0, 1)) << "right half in column 1";
    EXPECT_FALSE(CellImage(gbImage, g, 0, 0) == CellImage(Paint(*BlankScreen()), g, 0, 0)) << "drawn, not blank";
}

}  // namespace
