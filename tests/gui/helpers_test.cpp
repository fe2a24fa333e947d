// The window's pure rules: port text to integer, the error box's text, the
// screen font size for a page, and selection snapping over Big5 pairs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/app_error_box.h"
#include "app/app_font_size.h"
#include "app/app_strtoint.h"
#include "session/selection.h"
#include "terminal/interpreter.h"

namespace {

// --- StrToInt -----------------------------------------------------------------

struct IntCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // Kept exactly as typed, blanks and tabs included, because the error message has to quote it
    // unchanged.
    const char* text;
    std::optional<std::int32_t> value;  // nullopt: the conversion error
};

// Leading blanks are skipped, but a leading tab, a trailing blank or a blank after the sign is an
// error. Decimal text must fit a signed 32-bit integer, while hexadecimal text may use all 32
// bits, so $FFFFFFFF gives -1. A sign also works before a hex prefix: -$10 is -16.
const IntCase IntCases[] = {
    {"Plain", "23", 23},
    {"LeadingBlank", " 23", 23},
    {"TrailingBlank", "23 ", std::nullopt},
    {"Empty", "", std::nullopt},
    {"BlanksOnly", "   ", std::nullopt},
    {"Dollar", "$17", 0x17},
    {"ZeroX", "0x17", 0x17},
    {"X", "x17", 0x17},
    {"UpperX", "0X1f", 0x1f},
    {"Minus", "-5", -5},
    {"Plus", "+5", 5},
    {"SignThenHex", "-$10", -16},
    {"Max", "2147483647", 2147483647},
    {"Min", "-2147483648", INT32_MIN},
    {"TooBig", "2147483648", std::nullopt},
    {"TooSmall", "-2147483649", std::nullopt},
    {"HexAllBits", "$FFFFFFFF", -1},
    {"HexTooBig", "$100000000", std::nullopt},
    {"PrefixOnly", "0x", std::nullopt},
    {"SignOnly", "-", std::nullopt},
    {"BlankAfterSign", "- 5", std::nullopt},
    {"Letters", "abc", std::nullopt},
    {"TabBefore", "\t23", std::nullopt},
    {"HexDigitInDecimal", "2a", std::nullopt},
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const IntCase& c, std::ostream* out) { *out << c.name; }

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ConvertsOrNamesTheText) {
    const IntCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
        try {
            StrToInt(c.text);
            // Reached when the conversion returned normally. FAIL leaves the test function at
            // once; an exception of another type is not caught below and fails the test as well.
            FAIL() << "no error for '" << c.text << "'";
        } catch (const ConvertError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

// The generator turns the name field into the suffix, so a failing row reads as
// Table/StrToIntTest.ConvertsOrNamesTheText/TooBig instead of ending in an index.
INSTANTIATE_TEST_SUITE_P(Table, StrToIntTest, ::testing::ValuesIn(IntCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- error box text -------------------------------------------------------------

TEST(ErrorBoxText, AppendsAFullStopOnlyAfterCharactersSortingAfterIt) {
    // The last character's code decides. Blank, comma and exclamation mark come before the full
    // stop and stay as they are, as does a full stop itself; slash is the next code after it and
    // gets one. Empty text stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"'23 ' is not a valid integer value", "'23 ' is not a valid integer value."},
        {"Connection Closed Gracefully.", "Connection Closed Gracefully."},
        {"Socket Error # 111\nConnection refused.", "Socket Error # 111\nConnection refused."},
        {"ends in a blank ", "ends in a blank "},
        {"ends in a comma,", "ends in a comma,"},
        {"bang!", "bang!"},
        {"slash/", "slash/."},
        {"digit 0", "digit 0."},
        {"", ""},
        {"連線", "連線."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

// --- screen font size -----------------------------------------------------------

struct FontCase {
    // Used both as the test's name suffix and by PrintTo, so it needs to be unique in the table.
    const char* name;
    QSize page;
    int gridWidthPerPoint;   // the grid's size at p points: p times these
    int gridHeightPerPoint;
    // The shorter side divided by 43, rounded down and never below 9: 800 gives 18, 429 gives 9,
    // and 300 would give 6 but is raised to 9. If the grid at that size exceeds the page, the
    // largest size that fits is expected.
    int expected;
};

// 40 x 30 per point fits every page below at min/43 points, so those rows
// show the plain rule; the wider grids show the fitting rule.
const FontCase FontCases[] = {
    {"Page1000x800", {1000, 800}, 40, 30, 18},
    {"Page600x300", {600, 300}, 40, 30, 9},
    {"Smaller430", {430, 2000}, 40, 30, 10},
    {"Smaller429", {429, 2000}, 40, 30, 9},
    {"WideLowByHeight", {2000, 516}, 40, 30, 12},
    {"NarrowTallByWidth", {516, 2000}, 40, 30, 12},
    {"TooWideTakesLargestFit", {1000, 800}, 60, 30, 16},
    {"TooHighTakesLargestFit", {1000, 800}, 40, 50, 16},
    {"NothingFitsStaysAtNine", {300, 200}, 40, 30, 9},
    {"ExactFitIsAFit", {516, 2000}, 43, 30, 12},
    {"OnePixelShort", {515, 2000}, 43, 30, 11},
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

class ScreenFontSizeTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(ScreenFontSizeTest, FollowsTheRule) {
    const FontCase& c = GetParam();
    // Replaces the measuring of a real font with a grid that grows in proportion to the points, so
    // the results don't depend on installed fonts. At 60 per point, 17 points need 1020 pixels and
    // fail on a page 1000 wide, while 16 need 960.
    const int size = ScreenFontSize(c.page, [&](int points) {
        return QSize(points * c.gridWidthPerPoint, points * c.gridHeightPerPoint);
    });
    // A grid exactly as large as the page counts as fitting: 12 points at 43 per point are 516
    // pixels on a page of 516. When even 9 points are too wide, as 360 pixels on a page of 300,
    // the answer remains 9.
    EXPECT_EQ(size, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenFontSizeTest, ::testing::ValuesIn(FontCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- selection ------------------------------------------------------------------

// Row 0 holds "AB", then 中 (A4 A4), 文 (A4 E5), " CD" and trailing blanks;
// row 1 "x中". Row 2 a kaomoji in Big5-UAO, ( ˊ ・ ω ・ ` ) ヽ ( ﾟ ▽ ﾟ ) ノ ♥ ♡,
// each non-ASCII character a pair; row 3 ①② and simplified 简体.
ScreenBuffer& RowWithPairs() {
    // One buffer serves all callers. It is cleared and refilled at every call, so a reference from
    // an earlier call sees the same contents again.
    static ScreenBuffer screen;
    ClearScreen(screen);
    // Some trail bytes here are plain ASCII values, such as 73 and 5E, so a cell's own byte cannot
    // tell whether it is half of a pair; that depends on the lead byte before it.
    const std::string_view rows[] = {
        "AB\xA4\xA4\xA4\xE5 CD   ",
        "x\xA4\xA4",
        "(\xA3\xBD\xC8\xB8\xA3\x73\xC8\xB8`) \xC6\xDA(\xC8\xFE\xA1\xBE\xC8\xFE)\xC7\xCA \x9D\xDE \x9D\xDD  ",
        "\xC6\xA1\xC6\xA2 \x8A\xE9\xCA\x5E",
    };
    for (int row = 0; row < static_cast<int>(std::size(rows)); ++row) {
        std::memcpy(screen.text[row], rows[row].data(), rows[row].size());
        // Lengths count bytes, which are cells, and include trailing blanks: row 0 has 12 although
        // its text ends at column 8.
        screen.rowLength[row] = static_cast<std::int32_t>(rows[row].size());
    }
    return screen;
}

TEST(Selection, NeverSplitsAPairAndCopiesWholeCharacters) {
    const ScreenBuffer& screen = RowWithPairs();
    // Ranges include both ends, and a drag made backwards yields the same range as its forward
    // twin. A range past the text keeps its cells but copies as nothing, and trailing blanks are
    // dropped from the copy without shortening the range.
    const struct {
        const char* name;
        CellPos from, to;
        CellRange snapped;
        const char* text;
    } cases[] = {
        {"TrailToLead", {0, 3}, {0, 4}, {{0, 2}, {0, 5}}, "中文"},
        {"Backwards", {0, 4}, {0, 3}, {{0, 2}, {0, 5}}, "中文"},
        {"LeadAlone", {0, 2}, {0, 2}, {{0, 2}, {0, 3}}, "中"},
        {"AsciiOnly", {0, 0}, {0, 1}, {{0, 0}, {0, 1}}, "AB"},
        {"TrailingBlanksCut", {0, 5}, {0, 12}, {{0, 4}, {0, 12}}, "文 CD"},
        {"TwoRows", {0, 7}, {1, 1}, {{0, 7}, {1, 2}}, "CD\nx中"},
        {"BeyondTheText", {0, 20}, {0, 30}, {{0, 20}, {0, 30}}, ""},
        {"UaoWholeRow", {2, 0}, {2, 79}, {{2, 0}, {2, 79}}, "(ˊ・ω・`) ヽ(ﾟ▽ﾟ)ノ ♥ ♡"},
        {"UaoTrailOfAcuteToLeadOfDot", {2, 2}, {2, 7}, {{2, 1}, {2, 8}}, "ˊ・ω・"},
        {"UaoTrailOfIterationMarkToLeadOfNo", {2, 13}, {2, 22}, {{2, 12}, {2, 23}}, "ヽ(ﾟ▽ﾟ)ノ"},
        {"UaoHalfwidthKanaAlone", {2, 16}, {2, 16}, {{2, 15}, {2, 16}}, "ﾟ"},
        {"UaoHeartsAcrossRows", {2, 26}, {3, 5}, {{2, 25}, {3, 6}}, "♥ ♡\n①② 简"},
    };
    for (const auto& c : cases) {
        const CellRange range = SnapSelection(screen, c.from, c.to);
        EXPECT_EQ(range, c.snapped) << c.name;
        // Copies the range just computed, not the expected one, so the two functions are checked
        // in the sequence a selection uses them.
        EXPECT_EQ(SelectionText(screen, range), QString::fromUtf8(c.text)) << c.name;
    }
}

// 國 written across the row end: lead in column 80 of row 0, trail in
// column 1 of row 1, then "abc". Either half selects and copies it whole.
TEST(Selection, CharacterSplitAtTheRowEndIsCopiedOnce) {
    static ScreenBuffer screen;
    ClearScreen(screen);
    ParserState state;
    // The 79 letters leave one free column, so the parser itself has to wrap between the two
    // bytes. The literal is broken before abc because those letters are hex digits and would
    // otherwise be read as part of the \xEA escape.
    ParseTerminalData(screen, state, std::string(79, 'x') + "\xB0\xEA" "abc", [](std::string_view) {});
    const std::string xs(79, 'x');
    // Touching either half stretches the range over the row end, from (0, 79) to (1, 0), and the
    // copy then has no line break between the rows. A selection starting at column 1 of row 1
    // touches neither half and leaves the character out.
    const struct {
        const char* name;
        CellPos from, to;
        CellRange snapped;
        std::string text;
    } cases[] = {
        {"LeftHalf", {0, 79}, {0, 79}, {{0, 79}, {1, 0}}, "國"},
        {"RightHalf", {1, 0}, {1, 0}, {{0, 79}, {1, 0}}, "國"},
        {"RightHalfOn", {1, 0}, {1, 2}, {{0, 79}, {1, 2}}, "國ab"},
        {"UpToTheLeftHalf", {0, 77}, {0, 79}, {{0, 77}, {1, 0}}, "xx國"},
        {"AfterTheSplit", {1, 1}, {1, 3}, {{1, 1}, {1, 3}}, "abc"},
        {"BothRows", {0, 0}, {1, 79}, {{0, 0}, {1, 79}}, xs + "國abc"},
    };
    for (const auto& c : cases) {
        const CellRange range = SnapSelection(screen, c.from, c.to);
        EXPECT_EQ(range, c.snapped) << c.name;
        EXPECT_EQ(SelectionText(screen, range), QString::fromStdString(c.text)) << c.name;
    }
}

TEST(Selection, WordIsTheRunOfNonBlankCharacters) {
    const ScreenBuffer& screen = RowWithPairs();
    // Column 3 is a trail byte; the word reaches back to A and forward to the end of 文, stopping
    // at the blank.
    EXPECT_EQ(SelectionText(screen, WordAt(screen, {0, 3})), QString::fromUtf8("AB中文"));
    EXPECT_EQ(SelectionText(screen, WordAt(screen, {0, 8})), QStringLiteral("CD"));
    // On a blank the result is that single cell, not an empty range and not the word next to it.
    EXPECT_EQ(WordAt(screen, {0, 6}), (CellRange{{0, 6}, {0, 6}}));
}

}  // namespace
