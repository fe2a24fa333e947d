// The rows the interpreter marks for painting: every row whose picture can
// change, and none that cannot (colour changes and cursor moves alone mark
// nothing; the window draws the cursor mark itself).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "terminal_test_support.h"

namespace {

// Escape sequences count rows and columns from 1, `marked` counts rows from 0: "\x1b[4;10H" puts
// the cursor on row 3. Both byte strings go through one ParserState, so modes and regions set by
// `setup` still hold for `bytes`.
struct DirtyCase {
    const char* name;
    std::string setup;          // applied first; its marks are taken
    std::string bytes;          // the marks these leave are checked
    std::vector<int> marked;    // exactly these rows
};

// googletest finds this by argument lookup and prints the name in place of raw escape bytes.
void PrintTo(const DirtyCase& c, std::ostream* os) { *os << c.name; }

// Both ends are included: Range(4, 9) is the six rows of the region "5;10r". A `last` below
// `first` gives no rows.
std::vector<int> Range(int first, int last) {
    std::vector<int> rows;
    for (int row = first; row <= last; ++row) rows.push_back(row);
    return rows;
}

// Text on each row makes an erase or a scroll visible. It must stay above Cases, which copies it
// during static initialisation in order of definition.
const std::string Filled = [] {
    std::string bytes;
    for (int row = 0; row < ScreenRows; ++row) bytes += "\x1b[" + std::to_string(row + 1) + "Hrow " + std::to_string(row);
    return bytes;
}();

// For DeleteLines, "3;20r" is rows 2 to 19 and "18;1H" is row 17, so rows 17 to 19 move and those
// above stay. For the wrap, "5;79H" leaves two cells on row 4, so "c" starts row 5.
const DirtyCase Cases[] = {
    {"TextMarksItsRow", "", "\x1b[4;10Hab", {3}},
    {"TextThatWrapsMarksBothRows", "\x1b[5;79H", "abcd", {4, 5}},
    {"ColourChangeAloneMarksNothing", Filled, "\x1b[1;31;44m\x1b[7m", {}},
    {"CursorMovesAloneMarkNothing", Filled, "\x1b[10;10H\x1b[3A\r\b\x1b[5C\t\x1b[?25l", {}},
    {"LineFeedWithinTheScreenMarksNothing", Filled, "\x1b[3;1H\n\n", {}},
    {"LineFeedPastTheRowsEndMarksTheRowsExtent", "", "\x1b[3;20H\n", {2}},
    {"BackspaceWithinTheRowMarksNothing", Filled, "\x1b[1;4H\b", {}},
    {"LineFeedAtTheBottomScrollsEveryRow", Filled, "\x1b[24;1H\n", Range(0, 23)},
    {"ScrollInARegionMarksOnlyItsRows", Filled, "\x1b[5;10r\x1b[10;1H\n", Range(4, 9)},
    {"ReverseIndexInARegionMarksOnlyItsRows", Filled, "\x1b[5;10r\x1b[5;1H\x1bM", Range(4, 9)},
    {"EraseToEndOfRow", Filled, "\x1b[7;3H\x1b[K", {6}},
    {"EraseStartOfRow", Filled, "\x1b[7;3H\x1b[1K", {6}},
    {"EraseToEndOfScreen", Filled, "\x1b[20;3H\x1b[J", Range(19, 23)},
    {"EraseStartOfScreen", Filled, "\x1b[3;3H\x1b[1J", Range(0, 2)},
    {"EraseScreen", Filled, "\x1b[2J", Range(0, 23)},
    {"EraseCharacters", Filled, "\x1b[9;2H\x1b[3X", {8}},
    {"InsertAndDeleteCharacters", Filled, "\x1b[9;2H\x1b[2@\x1b[12;1H\x1b[P", {8, 11}},
    {"InsertLinesMarkTheRegionFromTheCursor", Filled, "\x1b[20;1H\x1b[2L", Range(19, 23)},
    {"DeleteLinesMarkTheRegionFromTheCursor", Filled, "\x1b[3;20r\x1b[18;1H\x1b[M", Range(17, 19)},
    {"AlignmentPatternMarksEveryRow", "", "\x1b#8", Range(0, 23)},
};

class DirtyRowsTable : public testing::TestWithParam<DirtyCase> {};

TEST_P(DirtyRowsTable, MarksExactlyTheRowsThatChange) {
    const DirtyCase& c = GetParam();
    auto screen = std::make_unique<ScreenBuffer>();
    ParserState state;
    Feed(*screen, state, c.setup);
    // A new screen starts with all rows marked, so without this every case would report the full
    // screen.
    screen->dirty.Take(screen->Rows());
    auto before = std::make_unique<ScreenBuffer>(*screen);
    Feed(*screen, state, c.bytes);
    // Taking also clears, so one result has to serve both checks below.
    const RowSet marked = screen->dirty.Take(screen->Rows());
    std::vector<int> rows;
    for (int row = 0; row < ScreenRows; ++row)
        if (marked.Has(row)) rows.push_back(row);
    EXPECT_EQ(rows, c.marked);
    for (int row = 0; row < ScreenRows; ++row) {
        // Compares real contents, so a row wrongly left out of the table is caught too. It works
        // one way only: a mark without a visible change passes here.
        if (RowShowsDifferently(*before, *screen, row)) {
            EXPECT_TRUE(marked.Has(row)) << "row " << row;
        }
    }
    EXPECT_TRUE(screen->dirty.Take(screen->Rows()).Empty()) << "taking the marks clears them";
}

INSTANTIATE_TEST_SUITE_P(Bytes, DirtyRowsTable, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<DirtyCase>& info) { return std::string(info.param.name); });

TEST(DirtyRows, ANewScreenIsAllToPaint) {
    auto screen = std::make_unique<ScreenBuffer>();
    EXPECT_EQ(screen->dirty.Take(screen->Rows()), RowSet::FirstRows(ScreenRows));
}

}  // namespace
