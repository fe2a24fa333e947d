// The screen model on its own: construction, clearing, scrolling, blanking.
// Rows move whole with their rowLength; spare storage never moves.
#include <gtest/gtest.h>

#include <memory>

#include "terminal_test_support.h"

namespace {

// Each test builds a screen, usually through Lettered(), calls the clearing, scrolling or blanking
// functions directly with no parser between, and compares text, attributes and rowLength with
// values worked out by hand. Letter and rowLength differ from row to row, so a row that moves
// without one of them is noticed. Storage past the visible area is checked separately.
constexpr CellAttr Zero{0, 0, 0};
constexpr CellAttr Pen{33, 41, 1};

// Row r holds the letter 'a' + r in colour 31 + r % 7 and rowLength 10 + r.
std::unique_ptr<ScreenBuffer> Lettered() {
    auto screen = std::make_unique<ScreenBuffer>();
    for (int r = 0; r < ScreenRows; ++r) {
        for (int c = 0; c < ScreenCols; ++c) {
            screen->text[r][c] = static_cast<std::uint8_t>('a' + r);
            // Colours run from 31 to 37 and then repeat: rows 0 and 7 are both 31, row 1 is 32 and
            // row 4 is 35.
            screen->attr[r][c] = CellAttr{31 + r % 7, 40, 0};
        }
        screen->rowLength[r] = 10 + r;
    }
    return screen;
}

TEST(ScreenBuffer, StartsBlankWithZeroedSpareStorage) {
    const auto screen = std::make_unique<ScreenBuffer>();
    for (int r = 0; r < BufferRows; ++r) {
        EXPECT_EQ(screen->rowLength[r], 0);
        for (int c = 0; c < BufferCols; ++c) {
            // Visible cells start as spaces in DefaultAttr, spare ones as zero bytes with zero
            // attributes.
            const bool shown = r < ScreenRows && c < ScreenCols;
            ASSERT_EQ(screen->text[r][c], shown ? 0x20 : 0) << r << "," << c;
            ASSERT_EQ(screen->attr[r][c], shown ? DefaultAttr : Zero) << r << "," << c;
        }
    }
    EXPECT_EQ(screen->pen, DefaultAttr);
    EXPECT_EQ(screen->cursorRow, 0);
    EXPECT_EQ(screen->cursorCol, 0);
    EXPECT_EQ(screen->scrollTop, 0);
    EXPECT_EQ(screen->scrollBottom, ScreenRows - 1);
    EXPECT_TRUE(screen->cursorVisible);
    EXPECT_FALSE(screen->wrapPending);
}

TEST(ScreenBuffer, ClearScreenKeepsCursorResetsPenAndIsIdempotent) {
    auto screen = Lettered();
    screen->cursorRow = 10;
    screen->cursorCol = 5;
    screen->pen = CellAttr{31, 44, 1};
    // Visible rows are 0 to 23, so row 24 is spare storage and keeps its length through the clear.
    screen->rowLength[24] = 7;
    ClearScreen(*screen);
    const ScreenBuffer once = *screen;
    ClearScreen(*screen);
    EXPECT_TRUE(once == *screen);
    EXPECT_EQ(screen->cursorRow, 10);
    EXPECT_EQ(screen->cursorCol, 5);
    EXPECT_EQ(screen->pen, DefaultAttr);
    EXPECT_EQ(screen->rowLength[24], 7);
    // DumpRow trims only spaces, so an empty result means 80 bytes of 0x20; zero bytes would stay
    // in the string.
    EXPECT_EQ(DumpRow(*screen, 23), "");
    EXPECT_EQ(screen->rowLength[23], 0);
}

TEST(ScreenBuffer, ScrollUpMovesRowsWholeAndBlanksTheBottomInDefaultColours) {
    auto screen = Lettered();
    screen->pen = Pen;
    screen->text[5][90] = 'S';  // spare column: stays with its storage row
    screen->text[24][0] = 'Z';
    ScrollUp(*screen);
    EXPECT_EQ(DumpRow(*screen, 0), std::string(80, 'b'));
    // Row 0 now holds the former row 1: colour 31 + 1, and below it rowLength 10 + 1.
    EXPECT_EQ(screen->attr[0][79], (CellAttr{32, 40, 0}));
    EXPECT_EQ(screen->rowLength[0], 11);
    EXPECT_EQ(DumpRow(*screen, 22), std::string(80, 'x'));
    EXPECT_EQ(DumpRow(*screen, 23), "");
    // The pen is 33 on 41 here, so a bottom row filled from the pen would fail.
    EXPECT_EQ(screen->attr[23][0], DefaultAttr);
    EXPECT_EQ(screen->rowLength[23], 0);
    EXPECT_EQ(screen->pen, Pen);
    EXPECT_EQ(screen->text[5][90], 'S');
    EXPECT_EQ(screen->text[24][0], 'Z');
}

TEST(ScreenBuffer, ScrollDownThenUpLosesTheBottomRow) {
    auto screen = Lettered();
    ScrollDown(*screen);
    EXPECT_EQ(DumpRow(*screen, 0), "");
    EXPECT_EQ(screen->rowLength[0], 0);
    EXPECT_EQ(DumpRow(*screen, 1), std::string(80, 'a'));
    EXPECT_EQ(screen->rowLength[1], 10);
    // Scrolling down pushed 'x' out of row 23, so the way back ends with 'w' in row 22.
    ScrollUp(*screen);
    EXPECT_EQ(DumpRow(*screen, 0), std::string(80, 'a'));
    EXPECT_EQ(DumpRow(*screen, 22), std::string(80, 'w'));
    EXPECT_EQ(DumpRow(*screen, 23), "");
}

TEST(ScreenBuffer, ScrollingStaysInsideTheRegion) {
    auto screen = Lettered();
    screen->scrollTop = 4;
    // Both ends belong to the region: rows 4 to 9 hold 'e' to 'j', and 'e' is lost first.
    screen->scrollBottom = 9;
    ScrollUp(*screen);
    EXPECT_EQ(DumpRow(*screen, 3), std::string(80, 'd'));
    EXPECT_EQ(DumpRow(*screen, 4), std::string(80, 'f'));
    EXPECT_EQ(DumpRow(*screen, 9), "");
    EXPECT_EQ(DumpRow(*screen, 10), std::string(80, 'k'));
    ScrollDown(*screen);
    EXPECT_EQ(DumpRow(*screen, 4), "");
    EXPECT_EQ(DumpRow(*screen, 5), std::string(80, 'f'));
    EXPECT_EQ(DumpRow(*screen, 9), std::string(80, 'j'));
    EXPECT_EQ(DumpRow(*screen, 10), std::string(80, 'k'));
}

TEST(ScreenBuffer, BlankRowAndBlankCellKeepRowLength) {
    auto screen = Lettered();
    // 50 differs from the 13 that Lettered() gave and from the 0 that scrolling leaves.
    screen->rowLength[3] = 50;
    BlankRow(*screen, 3);
    BlankCell(*screen, 4, 2);
    EXPECT_EQ(DumpRow(*screen, 3), "");
    EXPECT_EQ(screen->rowLength[3], 50);
    EXPECT_EQ(screen->attr[3][40], DefaultAttr);
    // Only column 2 is blank: two letters, one space and 77 letters make 80.
    EXPECT_EQ(DumpRow(*screen, 4), "ee " + std::string(77, 'e'));
    EXPECT_EQ(screen->attr[4][2], DefaultAttr);
    EXPECT_EQ(screen->attr[4][3], (CellAttr{35, 40, 0}));
}

}  // namespace
