// The history behind the screen's row exit: what scrolls off the top of the
// whole screen is kept up to the bound, newest last; a region below the top,
// deleted lines and cleared screens keep nothing; and how the host's bytes
// were cut into chunks changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "session/kept_rows_export.h"
#include "session/scrollback_history.h"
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
    explicit Fed(int bound) : exit(bound) { screen.rowExit.to = &exit; }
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
};

class HistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryTest, KeepsWhatScrolledOffTheWholeScreen) {
    const HistoryCase& c = GetParam();
    // Whole, and byte by byte: a line feed batch and single line feeds keep the same rows.
    for (const bool split : {false, true}) {
        Fed fed(c.bound);
        if (split)
            for (const char byte : c.bytes) fed.Feed(std::string_view(&byte, 1));
        else
            fed.Feed(c.bytes);
        EXPECT_EQ(Kept(fed.exit.history), c.kept) << (split ? "byte by byte" : "whole");
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, HistoryTest, ::testing::ValuesIn(HistoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(History, KeepsTheLooksOfItsCells) {
    Fed fed(10);
    fed.Feed("\x1b[1;33;44mhi\x1b[m\x1b[24;1H\n");
    ASSERT_EQ(fed.exit.history.Size(), 1);
    const CellAttr look = KeptAttr(fed.exit.history.Row(0).cells[1]);
    EXPECT_EQ(look.fg, 33);
    EXPECT_EQ(look.bg, 44);
    EXPECT_EQ(look.bright, 1);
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
