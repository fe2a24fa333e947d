// Screens of another size than 80 x 24: the host's bytes wrap, scroll,
// clamp and erase at that size's edges, and a resize keeps what fits.
// Every case is also replayed split at every byte position.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "terminal_test_support.h"

namespace {

// Larger than 80 x 24 both ways, so a limit stuck at the default size shows up. The escape
// sequences below spell 132 and 50 out as numbers ("\x1b[50;131H"), so the tables must change
// along with these constants.
constexpr int Cols = 132;
constexpr int Rows = 50;

// Counted from 0, unlike the sequences: "\x1b[45;120H" is {44, 119}, and printing one character
// there moves it to {44, 120}.
struct At {
    int row;
    int col;
};

// The defaults let a case name only what it asserts. An empty `rows` or `lengths` and an unset
// optional mean "not checked".
struct SizedCase {
    const char* name;
    std::string input;
    std::vector<std::pair<int, std::string>> rows = {};  // row -> DumpRow
    std::optional<At> cursor = {};
    // rowLength is not the length of the dumped text: after erasing from column 99 on,
    // EraseToTheEndOfTheRow expects 99 letters but a length of 100.
    std::vector<std::pair<int, int>> lengths = {};  // row -> rowLength
    // Rows in ascending order. An empty vector is a real claim, that no row continues another,
    // while an unset optional checks nothing.
    std::optional<std::vector<int>> continuing = {};
};
void PrintTo(const SizedCase& c, std::ostream* os) { *os << c.name; }

// The parentheses matter: braces would choose the initializer list and build a string of two
// characters.
std::string Row(char c, int n = Cols) { return std::string(static_cast<std::size_t>(n), c); }

// Row r (0-based) is a full row of 'A' + r % 26; the cursor ends in the last
// column of the last row with a wrap pending.
std::string Filled() {
    // Each row is reached by a cursor move, not a line feed, so nothing scrolls while filling, and
    // the move also drops the wrap left pending by the row before. Letters repeat after 26 rows:
    // row 29 is 'D' (29 % 26 = 3) and row 49 is 'X' (23).
    std::string s;
    for (int r = 0; r < Rows; ++r) s += "\x1b[" + std::to_string(r + 1) + ";1H" + Row(static_cast<char>('A' + r % 26));
    return s;
}

// Letters tell where a row came from. Three line feeds at the bottom bring row 3 ('D') to row 0
// and row 49 ('X') to row 46, which is Rows - 4. With the region "30;45r", rows 29 to 44, one line
// feed puts 'E' from row 30 on row 29, blanks row 44 and leaves 'T' on row 45 alone. Erasing to
// the cursor includes its own cell: at column 99 that is 100 blanks, then 32 letters. From column
// 126 the first tab stops at 128 and the second at the last column, 131.
const std::vector<SizedCase> Cases = {
    // ---- wrapping at the last column ----
    {.name = "TextFillsTheWholeWidth", .input = Row('x') + "\r\nY", .rows = {{0, Row('x')}, {1, "Y"}},
     .cursor = At{1, 1}, .lengths = {{0, Cols}}, .continuing = std::vector<int>{}},
    {.name = "WrapPendsInTheLastColumn", .input = Row('x'), .cursor = At{0, Cols - 1}},
    {.name = "PendingWrapGoesToTheNextRow", .input = Row('x') + "YZ", .rows = {{1, "YZ"}}, .cursor = At{1, 2},
     .continuing = std::vector{1}},
    {.name = "PastColumn80IsNoWrap", .input = "\x1b[1;79Habcd", .rows = {{0, Row(' ', 78) + "abcd"}, {1, ""}},
     .cursor = At{0, 82}},
    {.name = "WrapOnTheBottomRowScrolls", .input = "\x1b[50;131HABC",
     .rows = {{Rows - 2, Row(' ', 130) + "AB"}, {Rows - 1, "C"}}, .cursor = At{Rows - 1, 1}},
    {.name = "TabStopsAtTheLastColumn", .input = "\x1b[1;127H\t\tX", .rows = {{0, Row(' ', Cols - 1) + "X"}}},
    // ---- clamping ----
    {.name = "CupClampedToTheSize", .input = "\x1b[999;999H", .cursor = At{Rows - 1, Cols - 1}},
    {.name = "CupInsideTheSize", .input = "\x1b[45;120HX", .rows = {{44, Row(' ', 119) + "X"}}, .cursor = At{44, 120}},
    {.name = "CursorDownStopsAtTheLastRow", .input = "\x1b[300B", .cursor = At{Rows - 1, 0}},
    {.name = "CursorRightStopsAtTheLastColumn", .input = "\x1b[300C", .cursor = At{0, Cols - 1}},
    {.name = "CursorRowAbsolute", .input = "\x1b[48d", .cursor = At{47, 0}},
    // ---- scrolling ----
    {.name = "LfOnTheBottomRowScrolls", .input = "\x1b[2;1Hsecond\x1b[50;41H\n", .rows = {{0, "second"}, {1, ""}},
     .cursor = At{Rows - 1, 40}},
    {.name = "LfOnRow24MovesDown", .input = "\x1b[24;1H\n", .cursor = At{24, 0}},
    {.name = "ManyLinesScrollTheWholeScreen", .input = Filled() + "\x1b[50;1H\n\n\n",
     .rows = {{0, Row('D')}, {Rows - 4, Row('X')}, {Rows - 3, ""}, {Rows - 1, ""}}, .cursor = At{Rows - 1, 0}},
    {.name = "ReverseIndexLosesTheLastRow", .input = Filled() + "\x1b[H\x1bM",
     .rows = {{0, ""}, {1, Row('A')}, {Rows - 1, Row('W')}}},
    {.name = "RegionDefaultsToTheLastRow", .input = Filled() + "\x1b[30r\x1b[50;1H\n",
     .rows = {{28, Row('C')}, {29, Row('E')}, {Rows - 2, Row('X')}, {Rows - 1, ""}}},
    {.name = "RegionPast24", .input = Filled() + "\x1b[30;45r\x1b[45;1H\n",
     .rows = {{28, Row('C')}, {29, Row('E')}, {43, Row('S')}, {44, ""}, {45, Row('T')}}, .cursor = At{44, 0}},
    {.name = "RegionBottomClampedToTheSize", .input = Filled() + "\x1b[40;999r\x1b[50;1H\n",
     .rows = {{38, Row('M')}, {39, Row('O')}, {Rows - 1, ""}}},
    {.name = "InsertLinesPushOffTheRegionBottom", .input = Filled() + "\x1b[45;5H\x1b[2L",
     .rows = {{44, ""}, {45, ""}, {46, Row('S')}, {Rows - 1, Row('V')}}, .cursor = At{44, 0}},
    {.name = "AlignmentPatternFillsTheScreen", .input = "\x1b#8",
     .rows = {{0, Row('E')}, {Rows - 1, Row('E')}}, .lengths = {{0, Cols}, {Rows - 1, Cols}}},
    // ---- erasing to the edges ----
    {.name = "EraseToTheEndOfTheRow", .input = Filled() + "\x1b[30;100H\x1b[K", .rows = {{29, Row('D', 99)}},
     .lengths = {{29, 100}}},
    {.name = "EraseTheWholeRow", .input = Filled() + "\x1b[30;100H\x1b[2K", .rows = {{29, ""}, {30, Row('E')}},
     .lengths = {{29, 0}}},
    {.name = "EraseToTheEndOfTheScreen", .input = Filled() + "\x1b[30;100H\x1b[J",
     .rows = {{28, Row('C')}, {29, Row('D', 99)}, {30, ""}, {Rows - 1, ""}}},
    {.name = "EraseToTheCursor", .input = Filled() + "\x1b[30;100H\x1b[1J",
     .rows = {{0, ""}, {28, ""}, {29, Row(' ', 100) + Row('D', 32)}, {30, Row('E')}}},
    {.name = "EraseTheScreen", .input = Filled() + "\x1b[2J", .rows = {{0, ""}, {Rows - 1, ""}},
     .lengths = {{0, 0}, {Rows - 1, 0}}},
    {.name = "DeleteCellsBlankTheLastColumns", .input = Row('x') + "\x1b[1;1H\x1b[2P", .rows = {{0, Row('x', Cols - 2)}}},
    {.name = "InsertBlanksPushOffTheRow", .input = Row('x') + "\x1b[1;131H\x1b[5@", .rows = {{0, Row('x', 130)}},
     .lengths = {{0, Cols}}},
};

class SizedScreenTable : public ::testing::TestWithParam<SizedCase> {};

// Uses EXPECT throughout, so one run shows all the mismatches of a case.
void Check(const SizedCase& c, const ScreenBuffer& s) {
    for (const auto& [row, text] : c.rows) EXPECT_EQ(DumpRow(s, row), text) << "row " << row;
    if (c.cursor) {
        EXPECT_EQ(s.cursorRow, c.cursor->row) << "cursor row";
        EXPECT_EQ(s.cursorCol, c.cursor->col) << "cursor column";
    }
    for (const auto& [row, length] : c.lengths) EXPECT_EQ(s.rowLength[row], length) << "rowLength of row " << row;
    if (c.continuing) {
        // Gathers the full list instead of testing the named rows, so a row that continues
        // unexpectedly fails as well.
        std::vector<int> continuing;
        for (int row = 0; row < s.Rows(); ++row)
            if (s.rowContinues[row]) continuing.push_back(row);
        EXPECT_EQ(continuing, *c.continuing) << "rows that continue the row above";
    }
}

TEST_P(SizedScreenTable, Applies) {
    const SizedCase& c = GetParam();
    auto screen = std::make_unique<ScreenBuffer>(Cols, Rows);
    // Fatal, because the expectations that follow refer to rows and columns that exist only at
    // this size.
    ASSERT_EQ(screen->Cols(), Cols);
    ASSERT_EQ(screen->Rows(), Rows);
    ParserState state;
    Feed(*screen, state, c.input);
    Check(c, *screen);
}

// The state passed to both feeds is what carries a half-read escape sequence over the cut; the
// screen alone could not finish it.
TEST_P(SizedScreenTable, SameAtEverySplit) {
    const SizedCase& c = GetParam();
    auto whole = std::make_unique<ScreenBuffer>(Cols, Rows);
    ParserState wholeState;
    Feed(*whole, wholeState, c.input);
    auto split = std::make_unique<ScreenBuffer>(Cols, Rows);
    // Starting at 1 and ending before the size leaves at least one byte on each side. An input of
    // n bytes gets n - 1 splits.
    for (std::size_t at = 1; at < c.input.size(); ++at) {
        *split = ScreenBuffer(Cols, Rows);
        // A blank screen needs a fresh state too, or what the previous split left in the parser
        // would leak into this one.
        ParserState state;
        Feed(*split, state, std::string_view(c.input).substr(0, at));
        Feed(*split, state, std::string_view(c.input).substr(at));
        ASSERT_TRUE(*split == *whole) << "split at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(At132x50, SizedScreenTable, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Feed returns the reply meant for the host. The move is clamped to row 49, column 131, and the
// report counts from 1 again, giving 50;132.
TEST(SizedScreen, ReportsTheCursorAtItsOwnSize) {
    ScreenBuffer screen(Cols, Rows);
    ParserState state;
    EXPECT_EQ(Feed(screen, state, "\x1b[999;999H\x1b[6n"), "\x1b[50;132R");
}

// The default size is also the smallest. The scroll region has to follow the clamped height and
// not the requested one, or a line feed would work on rows beyond the screen.
TEST(SizedScreen, SizesOutsideTheRangeAreClamped) {
    const ScreenBuffer small(10, 5);
    EXPECT_EQ(small.Cols(), ScreenCols);
    EXPECT_EQ(small.Rows(), ScreenRows);
    const ScreenBuffer big(1000, 1000);
    EXPECT_EQ(big.Cols(), MaxScreenCols);
    EXPECT_EQ(big.Rows(), MaxScreenRows);
    EXPECT_EQ(big.scrollBottom, MaxScreenRows - 1);
}

// ---- resizing -----------------------------------------------------------

struct ResizeCase {
    const char* name;
    std::string before;  // fed to an 80 x 24 screen
    // Must lie within the allowed range: the test expects exactly this size back, so a clamped one
    // would fail.
    int cols;
    int rows;
    std::string after = "";  // fed after the resize
    // This and the fields below are checked once `after` has been fed, not straight after the
    // resize.
    std::vector<std::pair<int, std::string>> shown = {};
    std::optional<At> cursor = {};
    // Both ends are included and counted from 0: "5;10r" is {4, 9}.
    std::optional<std::pair<int, int>> region = {};  // scrollTop, scrollBottom
    std::vector<std::pair<int, int>> lengths = {};
};
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

// The 24 rows run from 'a' to 'x' without repeats, so a letter identifies its row. It ends with a
// wrap pending on the last row.
std::string Lettered() {
    std::string s;
    for (int r = 0; r < ScreenRows; ++r)
        s += "\x1b[" + std::to_string(r + 1) + ";1H" + std::string(ScreenCols, static_cast<char>('a' + r));
    return s;
}

// A region covering the full screen grows with it, {0, 23} to {0, 49}, while one set by the host
// stays put. In the pending wrap case, 80 characters leave the cursor in column 79 waiting to
// wrap; at 81 columns there is room, so "Y" lands in column 80 of the same row. If the wrap were
// still carried out, it would appear on row 1.
const std::vector<ResizeCase> ResizeCases = {
    {.name = "GrowingKeepsEveryCell", .before = Lettered() + "\x1b[10;20H", .cols = 132, .rows = 50,
     .shown = {{0, std::string(80, 'a')}, {23, std::string(80, 'x')}, {24, ""}, {49, ""}}, .cursor = At{9, 19},
     .region = std::pair{0, 49}, .lengths = {{0, 80}, {24, 0}}},
    {.name = "GrowingThenTextUsesTheNewColumns", .before = "\x1b[1;80H", .cols = 100, .rows = 24, .after = "xyz",
     .shown = {{0, std::string(79, ' ') + "xyz"}, {1, ""}}, .cursor = At{0, 82}},
    {.name = "HostRegionKeptWhenItFits", .before = "\x1b[5;10r", .cols = 132, .rows = 50, .region = std::pair{4, 9}},
    {.name = "TheNewBottomRowScrolls", .before = Lettered(), .cols = 80, .rows = 30, .after = "\x1b[30;1H\n",
     .shown = {{0, std::string(80, 'b')}, {22, std::string(80, 'x')}, {23, ""}, {29, ""}}, .cursor = At{29, 0}},
    {.name = "SameSizeChangesNothing", .before = Lettered() + "\x1b[5;10r\x1b[3;3H", .cols = 80, .rows = 24,
     .shown = {{0, std::string(80, 'a')}}, .cursor = At{2, 2}, .region = std::pair{4, 9}},
    {.name = "PendingWrapGoesWithTheWiderRow", .before = std::string(80, 'x'), .cols = 81, .rows = 24, .after = "Y",
     .shown = {{0, std::string(80, 'x') + "Y"}, {1, ""}}, .cursor = At{0, 80}},
};

class ResizeTable : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeTable, KeepsWhatFits) {
    const ResizeCase& c = GetParam();
    ScreenBuffer screen;
    // One state lives across the resize, as in a session where the host's bytes go on arriving
    // afterwards.
    ParserState state;
    Feed(screen, state, c.before);
    Resize(screen, c.cols, c.rows);
    EXPECT_EQ(screen.Cols(), c.cols);
    EXPECT_EQ(screen.Rows(), c.rows);
    Feed(screen, state, c.after);
    for (const auto& [row, text] : c.shown) EXPECT_EQ(DumpRow(screen, row), text) << "row " << row;
    if (c.cursor) {
        EXPECT_EQ(screen.cursorRow, c.cursor->row) << "cursor row";
        EXPECT_EQ(screen.cursorCol, c.cursor->col) << "cursor column";
    }
    if (c.region) {
        EXPECT_EQ(screen.scrollTop, c.region->first);
        EXPECT_EQ(screen.scrollBottom, c.region->second);
    }
    for (const auto& [row, length] : c.lengths) EXPECT_EQ(screen.rowLength[row], length) << "rowLength of row " << row;
}

INSTANTIATE_TEST_SUITE_P(From80x24, ResizeTable, ::testing::ValuesIn(ResizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shrinking from a large screen: cells past the new edges go, the cursor,
// the saved cursor and a region that no longer fits come inside.
TEST(Resize, ShrinkingClampsTheCursorAndDropsARegionThatNoLongerFits) {
    ScreenBuffer screen(Cols, Rows);
    ParserState state;
    // Saves the cursor at row 39, column 119, sets the region to rows 29 to 44 and moves to row
    // 47, column 129. The last move comes after the region so that it is the position the resize
    // must clamp.
    Feed(screen, state, Filled() + "\x1b[40;120H\x1b" "7\x1b[30;45r\x1b[48;130H");
    Resize(screen, 100, 40);
    EXPECT_EQ(screen.cursorRow, 39);
    EXPECT_EQ(screen.cursorCol, 99);
    EXPECT_FALSE(screen.wrapPending);
    // The region's bottom, row 44, lies past the new last row 39, so the full screen replaces it;
    // it is not trimmed to 29 to 39.
    EXPECT_EQ(screen.scrollTop, 0);
    EXPECT_EQ(screen.scrollBottom, 39);
    EXPECT_EQ(DumpRow(screen, 0), Row('A', 100));
    // Row 39 keeps its own 'N' (39 % 26 = 13): rows are cut off at the bottom, and the contents do
    // not scroll up to follow the cursor.
    EXPECT_EQ(DumpRow(screen, 39), Row('N', 100));
    EXPECT_EQ(screen.rowLength[0], 100);
    EXPECT_EQ(screen.rowLength[40], 0) << "the spare row is blank storage";
    // The literal is split because "\x1b8" would be read as one longer hex escape. Restoring gives
    // column 99, the last one, so "X" replaces the final 'N' and the cursor stays there.
    Feed(screen, state, "\x1b" "8X");
    EXPECT_EQ(screen.cursorRow, 39) << "the saved cursor came inside too";
    EXPECT_EQ(screen.cursorCol, 99);
    EXPECT_EQ(DumpRow(screen, 39), Row('N', 99) + "X");
}

TEST(Resize, MarksEveryRowToPaintAndLeavesNewCellsBlank) {
    ScreenBuffer screen;
    ParserState state;
    Feed(screen, state, Lettered());
    // Drops the marks of the filling, so those taken below can come only from the resize.
    screen.dirty.Take(screen.Rows());
    Resize(screen, 120, 40);
    EXPECT_EQ(screen.dirty.Take(screen.Rows()), RowSet::FirstRows(40));
    // Old rows are checked from column 80 on, new rows from column 0. The cells are read directly
    // because the dumped text does not show trailing blanks or their colours.
    for (int row = 0; row < 40; ++row)
        for (int col = row < ScreenRows ? ScreenCols : 0; col < 120; ++col) {
            ASSERT_EQ(screen.text[row][col], ' ') << row << "," << col;
            ASSERT_EQ(screen.attr[row][col], DefaultAttr) << row << "," << col;
        }
}

// Resizes between chunks of a board flood, at every size the range allows
// in turn: the screen stays a well-formed screen of its size throughout.
TEST(Resize, BetweenChunksOfAFloodKeepsTheScreenWellFormed) {
    // The fixed seed repeats the same number sequence, so a failure can be reproduced.
    std::mt19937 random(37);
    std::string flood;
    // Positions reach row 119 and column 219, and region bottoms run from 0 to 109, so many fall
    // outside the current screen or make no valid region. The bytes \xa4\xa4 form a two-byte
    // character that a chunk or an edge can cut.
    for (int i = 0; i < 400; ++i)
        flood += "\x1b[" + std::to_string(random() % 120) + ";" + std::to_string(random() % 220) + "H\x1b[3" +
                 std::to_string(random() % 8) + "m\xa4\xa4 line " + std::to_string(i) + "\r\n" +
                 (i % 7 == 0 ? "\x1b[5;" + std::to_string(random() % 110) + "r" : "") + (i % 11 == 0 ? "\x1b[K" : "");
    ScreenBuffer screen;
    ParserState state;
    // The chunk length ignores where sequences end, so a resize can also come while the parser
    // holds half of one. substr shortens the last chunk.
    for (std::size_t at = 0; at < flood.size(); at += 97) {
        ParseTerminalData(screen, state, std::string_view(flood).substr(at, 97));
        // The + 1 makes the largest size reachable; every size drawn is already within the limits.
        Resize(screen, static_cast<int>(ScreenCols + random() % (MaxScreenCols - ScreenCols + 1)),
               static_cast<int>(ScreenRows + random() % (MaxScreenRows - ScreenRows + 1)));
        // Fatal checks end the run at the first bad state, before later chunks can build on it.
        ASSERT_GE(screen.cursorRow, 0);
        ASSERT_LT(screen.cursorRow, screen.Rows());
        ASSERT_GE(screen.cursorCol, 0);
        ASSERT_LT(screen.cursorCol, screen.Cols());
        // A pending wrap makes sense only in the last column, so a resize that moves the edge has
        // to settle it.
        ASSERT_TRUE(!screen.wrapPending || screen.cursorCol == screen.Cols() - 1);
        ASSERT_LE(0, screen.scrollTop);
        // Strictly less: a region has at least two rows.
        ASSERT_LT(screen.scrollTop, screen.scrollBottom);
        ASSERT_LT(screen.scrollBottom, screen.Rows());
        for (int row = 0; row < screen.Rows(); ++row) {
            ASSERT_GE(screen.rowLength[row], 0);
            ASSERT_LE(screen.rowLength[row], screen.Cols());
        }
    }
}

}  // namespace
