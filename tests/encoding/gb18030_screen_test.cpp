// A GB18030 screen: bytes stay in their cells, but a four-byte sequence of a
// character takes two cells; each stream is also cut into two chunks at
// every byte and must give the same screen.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cut_streams.h"

namespace {

std::unique_ptr<ScreenBuffer> GbScreen() { return ScreenIn(Encoding(EncodingKind::Gb18030)); }

struct GbCase {
    const char* name;
    std::string bytes;
    std::vector<std::u32string> rows;  // the first rows as the row text reads them, trailing blanks dropped
    int cursorRow;
    int cursorCol;
};
void PrintTo(const GbCase& c, std::ostream* os) { *os << c.name; }

const std::string X79(79, 'x');

const GbCase Cases[] = {
    {"FourByteCharacterTakesTwoCells", "\x81\x30\x84\x36|", {U"¥|"}, 0, 3},
    {"PlaneTwoCharacterTakesTwoCells", "\x95\x32\x82\x36" "a", {U"𠀀a"}, 0, 3},
    {"PairsStayPairs", "\xD6\xD0\xCE\xC4", {U"中文"}, 0, 4},
    {"PairWhoseSecondLooksLikeALead", "\xB0\x81\x30", {U"\u769D" U"0"}, 0, 3},
    {"LeadAndDigitWithoutMoreAreBytes", "\x81\x30z", {U"\uFFFDz"}, 0, 3},
    {"SequenceOfNoCharacterStaysInFourCells", "\x84\x31\xA5\x30|", {U"\uFFFD|"}, 0, 5},
    {"SequenceBrokenByACarriageReturn", "\x81\x30\x84\rb", {U"b0\uFFFD"}, 0, 1},
    {"ColourChangeBetweenTheBytesOfAPair", "\xD6\x1b[31m\xD0" "a", {U"中a"}, 0, 3},
    {"ColourChangeInAPairWhoseSecondLooksLikeALead", "\xD6\x1b[31m\x81\x30\x84\x36z", {U"\u8B25" U"0\uFFFDz"}, 0, 6},
    {"FourByteCharacterSplitAtTheRowEnd", X79 + "\x95\x32\x82\x36" "a", {std::u32string(79, U'x') + U"𠀀", U"a"}, 1, 2},
    {"WrittenOverHalfReadsBlank", "\x95\x32\x82\x36\x08z", {U" z"}, 0, 2},
    {"InsertedBlanksMoveIt", "\x95\x32\x82\x36\x1b[1;1H\x1b[2@", {U"  𠀀"}, 0, 0},
    {"ScrolledRowKeepsIt", "\x1b[24;1H\x95\x32\x82\x36\n",
     {U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"",
      U"𠀀", U""},
     23, 2},
};

class Gb18030ScreenTest : public testing::TestWithParam<GbCase> {};

TEST_P(Gb18030ScreenTest, CellsReadBackWhereverTheStreamIsCut) {
    const GbCase& c = GetParam();
    ExpectTheSameWhereverCut(Encoding(EncodingKind::Gb18030), c.bytes, c.rows, c.cursorRow, c.cursorCol);
}

INSTANTIATE_TEST_SUITE_P(Table, Gb18030ScreenTest, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A Big5 screen's cells read anew in GB18030 and back never show a four-byte
// character a GB18030 page had there before.
TEST(Gb18030Screen, ChangingTheEncodingForgetsFourByteCharacters) {
    auto screen = GbScreen();
    ParserState state;
    ParseTerminalData(*screen, state, "\x95\x32\x82\x36");
    SetEncoding(*screen, Encoding());
    ParseTerminalData(*screen, state, "\x1b[1;1H\xA4\xA4");
    SetEncoding(*screen, Encoding(EncodingKind::Gb18030));
    EXPECT_EQ(Trimmed(RowString(*screen, 0)), U"い");
}

}  // namespace
