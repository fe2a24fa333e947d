// The composing text's layout over the cells (widths, wrapping, the caret,
// the bottom row) and its colours; drawing is probed through the window.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "render/composition.h"

namespace {

// --- cells a character takes ------------------------------------------------------

struct WidthCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    char32_t code;
    int cells;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

// A character of ambiguous width such as ˇ is expected to take two cells, while a combining mark
// or a joiner takes none.
const WidthCase WidthCases[] = {
    {"AsciiLetter", U'a', 1},        {"Hanzi", U'你', 2},           {"ZhuyinLetter", U'ㄋ', 2},
    {"ToneMarkAmbiguous", U'ˇ', 2},  {"FullwidthBang", U'！', 2},   {"HalfwidthKatakana", U'ｱ', 1},
    {"CombiningAcute", 0x0301, 0},   {"ZeroWidthJoiner", 0x200D, 0}, {"ExtensionB", 0x20000, 2},
    {"Emoji", 0x1F600, 2},           {"Hangul", U'한', 2},
};

class CellsOfTest : public testing::TestWithParam<WidthCase> {};

TEST_P(CellsOfTest, GivesTheCharactersCells) { EXPECT_EQ(CellsOf(GetParam().code), GetParam().cells); }

INSTANTIATE_TEST_SUITE_P(Table, CellsOfTest, testing::ValuesIn(WidthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- layout -------------------------------------------------------------------------

struct Placed {
    int row, col, cells;
    // Lets EXPECT_EQ compare two whole vectors of these, by count and by each member.
    friend bool operator==(const Placed&, const Placed&) = default;
};
void PrintTo(const Placed& p, std::ostream* os) { *os << p.row << ':' << p.col << 'x' << p.cells; }

struct LayoutCase {
    const char* name;
    const char16_t* text;
    // Counts UTF-16 units, not characters: after U+20000, which takes two units, the caret is 2,
    // and 1 lies inside the pair.
    int caret;
    int row, col;  // the cursor cell
    std::vector<Placed> placed;
    int caretRow, caretCol;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Rows and columns count from 0, so 23 is the bottom row and 79 the last column. In
// BottomRowMovesUp two wide characters fill columns 76 to 79 and the third wraps below row 23, so
// the whole text moves up one row and the first two land on row 22. A caret that wraps below the
// bottom moves the text in the same way, even when the characters themselves fit.
const LayoutCase LayoutCases[] = {
    {"ZhuyinWithTone", u"ㄋㄧˇ", 3, 2, 10, {{2, 10, 2}, {2, 12, 2}, {2, 14, 2}}, 2, 16},
    {"CaretAtStart", u"ㄋㄧˇ", 0, 2, 10, {{2, 10, 2}, {2, 12, 2}, {2, 14, 2}}, 2, 10},
    {"CaretAfterFirst", u"你好", 1, 0, 0, {{0, 0, 2}, {0, 2, 2}}, 0, 2},
    {"NarrowAndWide", u"a你b", 3, 4, 0, {{4, 0, 1}, {4, 1, 2}, {4, 3, 1}}, 4, 4},
    {"WideDoesNotSplitAtRowEnd", u"你好", 2, 5, 79, {{6, 0, 2}, {6, 2, 2}}, 6, 4},
    {"NarrowTakesTheLastColumn", u"ab", 2, 5, 79, {{5, 79, 1}, {6, 0, 1}}, 6, 1},
    {"ReachesColumn80", u"ㄋㄧˇ", 3, 3, 76, {{3, 76, 2}, {3, 78, 2}, {4, 0, 2}}, 4, 2},
    {"CaretPastTheRowEndWraps", u"你", 1, 5, 78, {{5, 78, 2}}, 6, 0},
    {"BottomRowMovesUp", u"你好嗎", 3, 23, 76, {{22, 76, 2}, {22, 78, 2}, {23, 0, 2}}, 23, 2},
    {"CaretAloneBelowTheBottomRow", u"你", 1, 23, 78, {{22, 78, 2}}, 23, 0},
    {"CombiningMarkJoinsItsBase", u"e\u0301x", 3, 1, 1, {{1, 1, 1}, {1, 2, 1}}, 1, 3},
    {"SurrogatePairIsOneCharacter", u"\U00020000z", 2, 1, 1, {{1, 1, 2}, {1, 3, 1}}, 1, 3},
    {"CaretInsideAPairStaysOnIt", u"\U00020000z", 1, 1, 1, {{1, 1, 2}, {1, 3, 1}}, 1, 1},
    {"CaretOutOfRangeIsClamped", u"你", 9, 0, 0, {{0, 0, 2}}, 0, 2},
    {"Empty", u"", 0, 7, 8, {}, 7, 8},
};

class LayOutCompositionTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayOutCompositionTest, PlacesEveryCharacterAndTheCaret) {
    const LayoutCase& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    const ComposedLayout layout = LayOutComposition(text, c.caret, c.row, c.col);
    std::vector<Placed> placed;
    int covered = 0;
    for (const ComposedChar& ch : layout.chars) {
        placed.push_back({ch.row, ch.col, ch.cells});
        // Each entry must start where the one before ended. For e, a combining acute and x, two
        // entries have to cover three units.
        EXPECT_EQ(ch.start, covered) << "characters cover the text in order";
        covered += ch.length;
    }
    // Catches text dropped at the end, which the check inside the loop cannot see.
    EXPECT_EQ(covered, text.size());
    EXPECT_EQ(placed, c.placed);
    EXPECT_EQ(layout.caretRow, c.caretRow);
    EXPECT_EQ(layout.caretCol, c.caretCol);
}

INSTANTIATE_TEST_SUITE_P(Table, LayOutCompositionTest, testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- colours --------------------------------------------------------------------------

struct LookCase {
    const char* name;
    CellAttr cell;
    QRgb fill, glyph;
};
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

CellAttr Reversed(CellAttr a) {
    a.reverse = 1;
    return a;
}

// The cell's foreground becomes the fill and its background the glyph: bright 33 on 44 gives a
// yellow fill with a dark blue glyph. A cell already reversed is swapped back, so 31 on 46 gives
// cyan behind red. Black on black would stay unreadable after a swap and takes the default cell's
// reversed colours instead.
const LookCase LookCases[] = {
    {"DefaultCellReversed", CellAttr{37, 40, 0}, qRgb(192, 192, 192), qRgb(0, 0, 0)},
    {"BrightYellowOnBlue", CellAttr{33, 44, 1}, qRgb(255, 255, 0), qRgb(0, 0, 128)},
    {"ReversedCellShownPlain", Reversed(CellAttr{31, 46, 0}), qRgb(0, 128, 128), qRgb(128, 0, 0)},
    {"BlackOnBlackStillShows", CellAttr{30, 40, 0}, qRgb(192, 192, 192), qRgb(0, 0, 0)},
};

class LookForCompositionTest : public testing::TestWithParam<LookCase> {};

TEST_P(LookForCompositionTest, ReversesTheCursorCell) {
    const ComposingLook look = LookForComposition(GetParam().cell);
    EXPECT_EQ(look.fill.rgb(), GetParam().fill);
    EXPECT_EQ(look.glyph.rgb(), GetParam().glyph);
}

INSTANTIATE_TEST_SUITE_P(Table, LookForCompositionTest, testing::ValuesIn(LookCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
