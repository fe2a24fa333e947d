// The history behind the screen's row exit: what scrolls off the top of the
// whole screen is kept up to the bound, newest last; a region below the top,
// deleted lines and cleared screens keep nothing; and how the host's bytes
// were cut into chunks changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/kept_rows_export.h"
#include "session/scrollback_history.h"
#include "encoding/row_text.h"
#include "terminal/interpreter.h"

namespace {

// The screen's exit wired to a history, counting cleared screens.
struct Exit : RowExit {
    explicit Exit(int bound) : history(bound) {}
    void RowScrolledOff(const ScreenBuffer& screen, std::int32_t row) override { history.Push(screen, row); }
    void ScreenCleared(const ScreenBuffer&) override { ++cleared; }
    ScrollbackHistory history;
    int cleared = 0;
};

// A live screen with its exit, fed host bytes.
struct Fed {
    explicit Fed(int bound, const Encoding& encoding = Encoding()) : exit(bound) {
        screen.rowExit.to = &exit;
        SetEncoding(screen, encoding);
    }
    void Feed(std::string_view bytes) { ParseTerminalData(screen, state, bytes); }
    Exit exit;
    ScreenBuffer screen;
    ParserState state;
};

// Lines "line 1" .. "line n", each ended by CR LF, from the top of a clear screen.
std::string Lines(int n) {
    std::string bytes = "\x1b[H\x1b[2J";
    for (int i = 1; i <= n; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    return bytes;
}

std::vector<std::string> Kept(const ScrollbackHistory& history) {
    std::vector<KeptRow> rows;
    for (int i = 0; i < history.Size(); ++i) rows.push_back(history.Row(i));
    std::vector<std::string> texts;
    for (const KeptRow& row : rows) texts.push_back(RowsPlainText(std::span(&row, 1)).toStdString());
    return texts;
}

struct HistoryCase {
    const char* name;
    std::string bytes;
    int bound;
    std::vector<std::string> kept;  // oldest first
    Encoding encoding = Encoding();
};

void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Numbered(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

const HistoryCase HistoryCases[] = {
    // 30 lines and the cursor on a 31st row: 7 rows left the 24-row screen.
    {"RowsThatLeaveTheTop", Lines(30), 100, Numbered(1, 7)},
    {"AFloodKeepsExactlyTheBound", Lines(3000), 2000, Numbered(978, 2977)},
    {"NoBoundKeepsNothing", Lines(30), 0, {}},
    {"ARegionBelowTheTopKeepsNothing", "\x1b[5;20r\x1b[20;1H" + std::string(40, '\n'), 100, {}},
    {"ARegionFromTheTopFeedsIt", "\x1b[H\x1b[2Jtop\x1b[1;20r\x1b[20;1H\n\n", 100, {"top", ""}},
    {"DeletedLinesAreNotScrolledOff", "\x1b[H\x1b[2Jtop\x1b[H\x1b[M\x1b[M", 100, {}},
    {"ReverseScrollKeepsNothing", "\x1b[H\x1b[2Jtop\x1bM\x1bM", 100, {}},
    // Each board's characters come back as it showed them: wide, narrow,
    // ambiguous and with a combining mark on UTF-8, pairs and four-byte
    // sequences on GB18030.
    {"Utf8CharactersAndMarks", "\x1b[H\x1b[2J" "\xe4\xb8\xad\xe6\x96\x87 \xc4\x85" "e\xcc\x81 \xe2\x97\x8b!\r\n" + std::string(23, '\n'),
     100, {"中文 ąe\u0301 ○!"}, Encoding(EncodingKind::Utf8)},
    {"Gb18030PairsAndFourBytes", "\x1b[H\x1b[2J" "\xd6\xd0\xce\xc4 \x81\x30\x81\x30!\r\n" + std::string(23, '\n'), 100,
     {"中文 \u0080!"}, Encoding(EncodingKind::Gb18030)},
};

class HistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryTest, KeepsWhatScrolledOffTheWholeScreen) {
    const HistoryCase& c = GetParam();
    // Whole, and byte by byte: a line feed batch and single line feeds keep the same rows.
    for (const bool split : {false, true}) {
        Fed fed(c.bound, c.encoding);
        if (split)
            for (const char byte : c.bytes) fed.Feed(std::string_view(&byte, 1));
        else
            fed.Feed(c.bytes);
        EXPECT_EQ(Kept(fed.exit.history), c.kept) << (split ? "byte by byte" : "whole");
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, HistoryTest, ::testing::ValuesIn(HistoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A history row put back on a screen (the history view, which the painter,
// copying and selection read) reads as the row did on the live screen.
TEST(History, ARowPutBackReadsAsTheScreenShowedIt) {
    const std::pair<Encoding, std::string> boards[] = {
        {Encoding(), "\x1b[31m\xa4\xa4\x1b[32m\xa4\xe5 abc"},
        {Encoding(EncodingKind::Utf8), "\x1b[31m\xe4\xb8\xad\x1b[32m\xc4\x85" "e\xcc\x81\xe2\x97\x8b \xf0\x9f\x98\x80x"},
        {Encoding(EncodingKind::Utf8, false), "\xe2\x97\x8b\xe2\x97\x8b|"},
        {Encoding(EncodingKind::Gb18030), "\xd6\xd0\x81\x30\x81\x30 abc"},
        {Encoding(EncodingKind::Gb18030), "\x1b[31m\x95\x32\x82\x36\x1b[m\xd6\xd0 abc"},
    };
    for (const auto& [encoding, text] : boards) {
        Fed fed(10, encoding);
        fed.Feed("\x1b[H\x1b[2J" + text);
        const std::vector<RowCharacter> shown = RowCharacters(fed.screen, 0);
        const std::u32string shownText = RowString(fed.screen, 0);
        fed.Feed("\x1b[24;1H\n");
        ASSERT_EQ(fed.exit.history.Size(), 1) << encoding.Name();
        ScreenBuffer view;
        SetEncoding(view, encoding);
        PutRow(view, 0, fed.exit.history.Row(0));
        EXPECT_EQ(RowCharacters(view, 0), shown) << encoding.Name();
        EXPECT_EQ(RowString(view, 0), shownText) << encoding.Name();
        for (int col = 0; col < view.rowLength[0]; ++col)
            EXPECT_EQ(view.attr[0][col], fed.exit.history.Row(0).cells[col] == KeptCell{} ? DefaultAttr : KeptAttr(fed.exit.history.Row(0).cells[col]));
    }
}

// A connection that changes its encoding keeps the history of the old one:
// its rows put back on the new screen show the same characters.
TEST(History, ARowKeptInAnotherEncodingReadsTheSameOnTheNewScreen) {
    const Encoding big5, utf8(EncodingKind::Utf8), gb(EncodingKind::Gb18030);
    struct Across {
        Encoding kept, shown;
        std::string bytes;
        std::u32string text;
    };
    const Across cases[] = {
        {big5, utf8, "a\xa4\xa4\xa4\xe5 b", U"a中文 b"},
        // A four-byte character keeps its two cells, both ways.
        {gb, utf8, "a\xd6\xd0\x95\x32\x82\x36" "b", U"a中𠀀b"},
        {utf8, gb, "a\xf0\xa0\x80\x80" "b", U"a𠀀b"},
        {utf8, big5, "a\xe4\xb8\xad\xe6\x96\x87 b", U"a中文 b"},
        // No Big5 bytes for it: one "?" in its two cells.
        {utf8, big5, "a\xf0\x9f\x98\x80" "b", U"a? b"},
        {utf8, gb, "a\xe4\xb8\xad\xc4\x85", U"a中?"},
    };
    for (const Across& c : cases) {
        Fed fed(10, c.kept);
        fed.Feed("\x1b[H\x1b[2J" + c.bytes + "\x1b[24;1H\n");
        ASSERT_EQ(fed.exit.history.Size(), 1);
        ScreenBuffer view;
        SetEncoding(view, c.shown);
        PutRow(view, 0, fed.exit.history.Row(0));
        EXPECT_EQ(RowString(view, 0), c.text) << c.kept.Name() << " on " << c.shown.Name() << ": " << c.bytes;
    }
}

// A UTF-8 row of ASCII keeps no characters besides its cells; a row of
// wide characters keeps one for each, not one a cell.
TEST(History, Utf8CharactersAreKeptOnlyWhereARowHasThem) {
    Fed fed(10, Encoding(EncodingKind::Utf8));
    std::string wide;
    for (int i = 0; i < 40; ++i) wide += "\xe4\xb8\xad";
    fed.Feed("\x1b[H\x1b[2J" + std::string(80, 'a') + wide + "\x1b[24;1H\n\n");
    ASSERT_EQ(fed.exit.history.Size(), 2);
    EXPECT_TRUE(fed.exit.history.Row(0).characters.empty());
    EXPECT_EQ(fed.exit.history.Row(1).characters.size(), 40u);
}

// A page with a full history stays under 2 MiB: the rest of a page (the
// screen, its picture at 80 x 24, the session) takes about 0.4 MiB, as
// pages_bench measures it, so the history of 2,000 full rows must stay
// within 1.5 MiB, for Big5 pairs and for UTF-8 characters alike.
TEST(History, AFullHistoryOfWideRowsStaysWithinAPagesShare) {
    struct Board {
        const char* name;
        Encoding encoding;
        std::string row;  // 80 cells of CJK text with colours
    };
    std::string big5, utf8;
    for (int i = 0; i < 40; ++i) {
        const std::string colour = "\x1b[" + std::to_string(31 + i % 7) + "m";
        big5 += colour + "\xa4\xa4";  // 中
        utf8 += colour + "\xe4\xb8\xad";
    }
    const Board boards[] = {{"big5-uao", Encoding(), big5}, {"utf-8", Encoding(EncodingKind::Utf8), utf8}};
    for (const Board& board : boards) {
        Fed fed(2000, board.encoding);
        std::string bytes = "\x1b[H\x1b[2J";
        for (int line = 0; line < 2100; ++line) bytes += board.row + "\r\n";
        fed.Feed(bytes);
        ASSERT_EQ(fed.exit.history.Size(), 2000) << board.name;
        EXPECT_LT(fed.exit.history.Bytes(), 1536u * 1024) << board.name;
    }
}

TEST(History, KeepsTheLooksOfItsCells) {
    Fed fed(10);
    fed.Feed("\x1b[1;33;44mhi\x1b[m\x1b[24;1H\n");
    ASSERT_EQ(fed.exit.history.Size(), 1);
    const CellAttr look = KeptAttr(fed.exit.history.Row(0).cells[1]);
    EXPECT_EQ(look.fg, 33);
    EXPECT_EQ(look.bg, 44);
    EXPECT_EQ(look.bright, 1);
}

// Along the row the look changes by one colour or one rendition at a time;
// each kept cell has the look its screen cell had.
TEST(History, EachCellKeepsItsOwnLookAsTheLooksChangeAlongTheRow) {
    Fed fed(10);
    fed.Feed("\x1b[Haa\x1b[1mbb\x1b[4mcc\x1b[5mdd\x1b[7mee\x1b[8mff\x1b[31mgg\x1b[42mhh\x1b[mii\x1b[44mjj");
    const std::vector<CellAttr> shown(fed.screen.attr[0], fed.screen.attr[0] + 20);
    for (std::size_t col = 0; col + 2 < shown.size(); col += 2) ASSERT_NE(shown[col], shown[col + 2]) << "column " << col;
    fed.Feed("\x1b[24;1H\n");
    ASSERT_EQ(fed.exit.history.Size(), 1);
    const KeptRow& kept = fed.exit.history.Row(0);
    ASSERT_EQ(kept.cells.size(), shown.size());
    for (std::size_t col = 0; col < shown.size(); ++col) EXPECT_EQ(KeptAttr(kept.cells[col]), shown[col]) << "column " << col;
}

TEST(History, ALowerBoundKeepsTheNewestAndAHigherOneGrowsOn) {
    Fed fed(50);
    fed.Feed(Lines(80));  // rows 1..57 left; 50 kept: 8..57
    fed.exit.history.SetBound(5);
    EXPECT_EQ(Kept(fed.exit.history), Numbered(53, 57));
    fed.exit.history.SetBound(8);
    fed.Feed("more\r\n\r\n\r\n\r\n");
    EXPECT_EQ(Kept(fed.exit.history), Numbered(54, 61));
}

TEST(History, TheHostClearingTheScreenIsToldAndKeepsNoRow) {
    Fed fed(10);
    fed.Feed("text\x1b[2J\x1b[H\x1b[2J");
    EXPECT_EQ(fed.exit.cleared, 2);
    EXPECT_EQ(fed.exit.history.Size(), 0);
}

TEST(History, ACopyOfTheScreenHandsNoRowOn) {
    Fed fed(10);
    ScreenBuffer copy = fed.screen;
    ParseTerminalData(copy, fed.state, Lines(40));
    EXPECT_EQ(fed.exit.history.Size(), 0);
    fed.screen = copy;  // the live screen keeps its own exit
    fed.Feed("\r\n");
    EXPECT_EQ(fed.exit.history.Size(), 1);
}

}  // namespace
