// One table of screens, each read by every reader of the screen's text: the
// plain copy, the colour copy, the link finder, the screen reader's text and
// the row a login prompt is matched against. All of them read the row text,
// so a character split across a row end, a character in two colours and the
// wider characters of other encodings read the same everywhere.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "accessibility/screen_text.h"
#include "encoding/row_text.h"
#include "session/screen_links.h"
#include "session/selection.h"
#include "terminal/interpreter.h"

namespace {

struct ReadersCase {
    const char* name;
    Encoding encoding;
    std::string bytes;                   // what the host sends
    std::vector<const char*> rows;       // the first rows as the screen reader reads them (UTF-8)
    const char* plain;                   // the whole screen selected and copied, trailing empty lines dropped
    std::vector<const char*> colour;     // the colour copy of the first rows, one line each
    std::vector<std::string> links;      // every link target
    int promptRow;                       // the row a prompt is looked for in
    const char* prompt;
};
void PrintTo(const ReadersCase& c, std::ostream* os) { *os << c.name; }

const std::string A79(79, 'A');
const std::string X79(79, 'x');
const std::string Blank79(79, ' ');

const ReadersCase Cases[] = {
    {"PairSplitAtTheRowEnd", Encoding(),
     A79 + "\xB3\x73\xB5\xB2 http://example.org/a \xA4\xA4\xA4\xE5",
     {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA連",
      "結 http://example.org/a 中文"},
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA連結 http://example.org/a 中文",
     {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA連\x1b[m",
      "結 http://example.org/a 中文\x1b[m"},
     {"http://example.org/a"}, 1, "結 http://example.org/a 中文"},
    {"PairSplitTwiceInARow", Encoding(),
     X79 + "\xB3\x73" + std::string(78, 'y') + "\xB5\xB2" "z",
     {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx連",
      "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy結", "z"},
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx連"
     "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy結z",
     {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx連\x1b[m",
      "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy結\x1b[m", "z\x1b[m"},
     {}, 2, "z"},
    {"LeadAloneAtTheEndOfTheLastRow", Encoding(), "\x1b[24;1H" + X79 + "\xB3",
     {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx?"},
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx?",
     {}, {}, 23, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx?"},
    {"CharacterInTwoColours", Encoding(), "\x1b[31m\xB3\x1b[32m\x73\x1b[m go",
     {"連 go"}, "連 go", {"\x1b[31m連\x1b[37m go\x1b[m"}, {}, 0, "連 go"},
    {"LinkAfterAPairWithAnAsciiTrail", Encoding(), "\xA4\x41http://a.example/x",
     {"乙http://a.example/x"}, "乙http://a.example/x", {"乙http://a.example/x\x1b[m"}, {"http://a.example/x"}, 0,
     "乙http://a.example/x"},
    {"Gb18030PairsAndAFourByteCharacter", Encoding(EncodingKind::Gb18030),
     "\xBC\xF2\xCC\xE5 \x81\x30\x84\x36 www.example.cn",
     {"简体 ¥ www.example.cn"}, "简体 ¥ www.example.cn", {"简体 ¥ www.example.cn\x1b[m"}, {"http://www.example.cn"}, 0,
     "简体 ¥ www.example.cn"},
    {"Gb18030FourByteCharacterTakesTwoCells", Encoding(EncodingKind::Gb18030),
     "\x81\x30\x84\x36\x95\x32\x82\x36\x1b[5G|", {"¥𠀀|"}, "¥𠀀|", {"¥𠀀|\x1b[m"}, {}, 0, "¥𠀀|"},
    {"Gb18030FourByteCharacterSplitAtTheRowEnd", Encoding(EncodingKind::Gb18030),
     X79 + "\x1b[33m\x81\x30\x84\x36\x1b[m ok http://a.example.cn",
     {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx¥", " ok http://a.example.cn"},
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx¥ ok http://a.example.cn",
     {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\x1b[33m¥\x1b[m",
      " ok http://a.example.cn\x1b[m"},
     {"http://a.example.cn"}, 1, " ok http://a.example.cn"},
    {"Utf8TwoCombiningMarks", Encoding(EncodingKind::Utf8), "a\xCC\x81\xCC\xA3 http://b.example/c",
     {"a\u0301\u0323 http://b.example/c"}, "a\u0301\u0323 http://b.example/c", {"a\u0301\u0323 http://b.example/c\x1b[m"},
     {"http://b.example/c"}, 0, "a\u0301\u0323 http://b.example/c"},
    {"Gb18030PairSplitAtTheRowEnd", Encoding(EncodingKind::Gb18030), X79 + "\xD6\xD0\xCE\xC4",
     {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx中", "文"},
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx中文",
     {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx中\x1b[m", "文\x1b[m"},
     {}, 1, "文"},
};

class RowReaders : public testing::TestWithParam<ReadersCase> {
protected:
    void SetUp() override {
        screen = std::make_unique<ScreenBuffer>();
        screen->encoding = GetParam().encoding;
        ParserState state;
        ParseTerminalData(*screen, state, GetParam().bytes);
    }
    std::unique_ptr<ScreenBuffer> screen;
};

TEST_P(RowReaders, ReadTheSameCharacters) {
    const ReadersCase& c = GetParam();
    const ScreenText text(*screen);
    for (int row = 0; row < static_cast<int>(c.rows.size()); ++row)
        EXPECT_EQ(text.Row(row).toStdString(), c.rows[row]) << "screen reader, row " << row;

    QString plain = SelectionText(*screen, WholeScreen(*screen));
    while (plain.endsWith(u'\n')) plain.chop(1);
    EXPECT_EQ(plain.toStdString(), c.plain) << "plain copy";

    const int colourRows = static_cast<int>(c.colour.size());
    QString colour;
    for (const char* line : c.colour) colour += QString::fromUtf8(line) + u'\n';
    if (colourRows > 0) {
        EXPECT_EQ(SelectionColourText(*screen, {{0, 0}, {colourRows - 1, ScreenCols - 1}}).toStdString(),
                  colour.toStdString())
            << "colour copy";
    }

    ScreenLinks links;
    links.Update(*screen);
    std::vector<std::string> targets;
    for (const Link& link : links.All()) targets.push_back(link.target);
    EXPECT_EQ(targets, c.links) << "links";

    QString prompt = QString::fromStdU32String(RowString(*screen, c.promptRow));
    while (prompt.endsWith(u' ')) prompt.chop(1);
    EXPECT_EQ(prompt.toStdString(), c.prompt) << "prompt row";
}

// Selecting either half of a split character takes the whole character.
TEST_P(RowReaders, SelectionTakesWholeCharacters) {
    for (int row = 0; row + 1 < ScreenRows; ++row) {
        if (FindPairStarts(*screen)[row + 1] != 1) continue;
        const CellRange left = SnapSelection(*screen, {row, ScreenCols - 1}, {row, ScreenCols - 1});
        const CellRange right = SnapSelection(*screen, {row + 1, 0}, {row + 1, 0});
        const CellRange whole{{row, ScreenCols - 1}, {row + 1, 0}};
        EXPECT_EQ(left, whole);
        EXPECT_EQ(right, whole);
        EXPECT_EQ(SelectionText(*screen, whole).size(), 1) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RowReaders, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });


// The colour copy's board bytes give back what the host sent for a row,
// the looks of each cell between: a two-colour pair, a GB18030 four-byte
// character in its two cells, a UTF-8 character with its marks.
struct BoardBytesCase {
    const char* name;
    Encoding encoding;
    std::string bytes;
    std::string copied;  // row 0 whole
};
void PrintTo(const BoardBytesCase& c, std::ostream* os) { *os << c.name; }

const BoardBytesCase BoardBytesCases[] = {
    {"Big5PairInTwoColours", Encoding(), "\x1b[31m\xB3\x1b[32m\x73\x1b[m go", "\x1b[31m\xB3\x1b[32m\x73\x1b[37m go\x1b[m\n"},
    {"Gb18030FourBytes", Encoding(EncodingKind::Gb18030), "\x1b[33m\x95\x32\x82\x36\x1b[m\xD6\xD0",
     "\x1b[33m\x95\x32\x82\x36\x1b[37m\xD6\xD0\x1b[m\n"},
    {"Utf8TwoMarks", Encoding(EncodingKind::Utf8), "a\xCC\x81\xCC\xA3" "b", "a\xCC\x81\xCC\xA3" "b\x1b[m\n"},
};

class BoardBytes : public testing::TestWithParam<BoardBytesCase> {};

TEST_P(BoardBytes, GiveBackWhatTheHostSent) {
    const BoardBytesCase& c = GetParam();
    auto screen = std::make_unique<ScreenBuffer>();
    SetEncoding(*screen, c.encoding);
    ParserState state;
    ParseTerminalData(*screen, state, c.bytes);
    EXPECT_EQ(SelectionBoardBytes(*screen, {{0, 0}, {0, ScreenCols - 1}}), c.copied);
}

INSTANTIATE_TEST_SUITE_P(Table, BoardBytes, testing::ValuesIn(BoardBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
