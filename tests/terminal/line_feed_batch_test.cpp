// Many lines fed at once on the bottom row scroll the region once for as many
// as fit; the screen must be exactly the one that a scroll per line gives.
// Each stream is compared with itself fed byte by byte and cut in two at
// every point, and a few rows are checked as text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "terminal_test_support.h"

namespace {

using namespace std::string_literals;

struct BatchCase {
    const char* name;
    std::string stream;
    std::vector<std::pair<int, std::string>> rows;  // row -> DumpRow, where asserted
};

// `count` lines "<tag> <n>", each ended by `end`.
std::string Lines(const std::string& tag, int count, const std::string& end = "\r\n") {
    std::string out;
    for (int n = 1; n <= count; ++n) out += tag + " " + std::to_string(n) + end;
    return out;
}

std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

const std::string Home = "\x1b[24;1H";  // cursor on the bottom row

// Ten lines on the bottom row, then one line holding `inside`, then ten more:
// whatever `inside` does to the cursor, the screen must match.
BatchCase Around(const char* name, const std::string& inside) {
    return {name, "\x1b[3;7H\x1b" "7" + Home + Lines("a", 10) + "x" + inside + "y\r\n" + Lines("b", 10), {}};
}

std::vector<BatchCase> Cases() {
    return {
        {"PlainLines", Home + Lines("line", 40), {{0, "line 18"}, {22, "line 40"}, {23, ""}}},
        {"MoreLinesThanTheScreen", Home + Lines("l", 100), {{0, "l 78"}, {22, "l 100"}}},
        {"LineFeedsWithoutCarriageReturn", Home + Lines("ab", 30, "\n"), {}},
        {"VerticalTabsAndFormFeeds", Home + Lines("v", 15, "\r\v") + Lines("f", 15, "\r\f"), {{22, "f 15"}}},
        {"CarriageReturnNul", Home + Lines("nul", 30, "\r\0\n"s), {{22, "nul 30"}}},
        {"ColouredLines", Home + Lines("\x1b[1;31mred\x1b[m and \x1b[;44mblue\x1b[K", 30), {}},
        {"FullWidthLines", Home + Repeat(std::string(80, 'x') + "\r\n", 30), {{22, std::string(80, 'x')}}},
        {"WrappingLines", Home + Repeat(std::string(100, 'w') + "\r\n", 30), {{22, std::string(20, 'w')}}},
        {"PendingWrapThenLineFeed", Home + Repeat(std::string(80, 'p') + "\nq\r", 30), {}},
        {"ControlsInsideLines", Home + Lines("a\tb\bc\a\x7f\x18" "d", 30), {}},
        {"ScrollingRegion", "\x1b[5;12r\x1b[12;1H" + Lines("region", 30),
         {{3, ""}, {4, "region 24"}, {10, "region 30"}, {11, ""}}},
        {"SequenceSplitAtTheEnd", Home + Lines("s", 30) + "\x1b[1;3", {}},
        {"ShortLongMix", Home + Lines("short", 5) + Repeat(std::string(165, 'L') + "\r\n", 3) + Lines("tail", 25),
         {{22, "tail 25"}}},
        Around("CursorUp", "\x1b[3A"),
        Around("ReverseIndex", "\x1bM"),
        Around("CursorPosition", "\x1b[2;2H"),
        Around("RowPosition", "\x1b[5d"),
        Around("InsertLines", "\x1b[2L"),
        Around("DeleteLines", "\x1b[M"),
        Around("ScrollingRegionSet", "\x1b[1;20r"),
        Around("RestoreCursor", "\x1b" "8"),
        Around("EraseScreen", "\x1b[2J"),
        Around("PrivateMode", "\x1b[?25l"),
        Around("IntermediateByte", "\x1b[1 q"),
        Around("EscapeSequence", "\x1b(B"),
    };
}

class LineFeedBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(LineFeedBatch, SameScreenAsOneScrollPerLine) {
    const BatchCase& c = GetParam();
    auto whole = std::make_unique<ScreenBuffer>();
    ParserState wholeState;
    Feed(*whole, wholeState, c.stream);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(DumpRow(*whole, row), text) << "row " << row;

    auto pieces = std::make_unique<ScreenBuffer>();
    ParserState byteState;
    Feed(*pieces, byteState, c.stream, 1);
    ASSERT_TRUE(*pieces == *whole) << "byte by byte";

    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
        *pieces = ScreenBuffer{};
        ParserState state;
        ParseTerminalData(*pieces, state, std::string_view(c.stream).substr(0, cut));
        ParseTerminalData(*pieces, state, std::string_view(c.stream).substr(cut));
        ASSERT_TRUE(*pieces == *whole) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, LineFeedBatch, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
