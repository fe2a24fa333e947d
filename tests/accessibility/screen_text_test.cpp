// The screen's text as screen readers get it: rows, offsets of double-byte
// characters, the caret, text pieces by boundary, and the change between two
// screens. Screens are made by the interpreter from host bytes.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "accessibility/screen_text.h"
#include "terminal/interpreter.h"

namespace {

// The screen is taken by value, so the caller's copy stays as it was and can serve as the "before"
// of a comparison. Cursor, pen and modes carry over inside the screen, but the parser state starts
// fresh on each call, so an escape sequence must be complete within one string.
ScreenBuffer ScreenFrom(std::string_view bytes, ScreenBuffer screen = {}) {
    ParserState state;
    ParseTerminalData(screen, state, bytes);
    return screen;
}

// The cursor starts at row 0, column 0, so host bytes without a positioning sequence land at the
// top left.
ScreenBuffer BlankScreen() {
    ScreenBuffer screen;
    ClearScreen(screen);
    return screen;
}

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// --- rows ------------------------------------------------------------------

struct RowsCase {
    const char* name;
    std::string bytes;
    std::vector<const char*> rows;  // the first rows as UTF-8; the rest are empty
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of dumping the struct's bytes.
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

// Blanks at a row's end count only up to the cursor. In the second case ＞ fills columns 0 and 1
// and the cursor stands at column 4, so the blanks in columns 2 and 3 stay; in the third the
// cursor at column 2 keeps one of the five blanks after q. The last case puts a lead byte in
// column 79, where no column is left for its second byte.
const RowsCase rowsCases[] = {
    {"Big5AndAsciiDecodedTrailingBlanksDropped", "ab \xa4\xa4\xa4\xe5 cd     \r\n  x\x1b[3;1H", {"ab 中文 cd", "  x"}},
    {"BlanksBeforeTheCursorStay", "\x1b[2;1H\xa1\xd6  \x1b[1;1Hz\x1b[2;5H", {"z", "＞  "}},
    {"BlanksAfterTheCursorGo", "\x1b[1;1Hq     \x1b[1;3H", {"q "}},
    {"RowsBelowTheTextAreEmpty", "\x1b[24;1Hlast\x1b[1;1H", {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                                               "", "", "", "", "", "", "", "", "last"}},
    {"ALoneLeadByteAtTheRowEndReadsAsAQuestionMark", "\x1b[1;80H\xa4\x1b[2;1H", {"                                                                               ?"}},
};

class ScreenTextRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(ScreenTextRows, RowsJoinedByLineBreaks) {
    const RowsCase& c = GetParam();
    const ScreenText text(ScreenFrom(c.bytes, BlankScreen()));
    QStringList expected;
    // Padding to all 24 rows makes the join below give 23 line breaks, with none after the last
    // row.
    for (int row = 0; row < ScreenRows; ++row)
        expected << (row < static_cast<int>(c.rows.size()) ? U(c.rows[row]) : QString());
    EXPECT_EQ(text.Text(), expected.join(u'\n'));
    for (int row = 0; row < ScreenRows; ++row) EXPECT_EQ(text.Row(row), expected[row]) << "row " << row;
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ScreenTextRows, ::testing::ValuesIn(rowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- offsets and cells ---------------------------------------------------------

// Row 2 reads "ab中文cd": a double-byte character is one character in two cells.
class MixedRow : public ::testing::Test {
protected:
    // The literal is split before "cd" because c and d are hex digits and would otherwise be read
    // as part of the \xe5 escape. The last sequence leaves the cursor at row 2, column 4.
    ScreenText text{ScreenFrom("\x1b[3;1Hab\xa4\xa4\xa4\xe5" "cd\x1b[3;5H", BlankScreen())};
    // Must stay declared after text: members are initialised in declaration order, and this one
    // reads it.
    int start = text.RowStart(2);
};

TEST_F(MixedRow, EachCellMapsToItsCharacter) {
    // Both columns of a double-byte character give the same offset, and columns past the text, 8
    // to 79, give the offset of the row's end.
    const struct {
        int col;
        int offset;  // from the row's start
    } cells[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {8, 6}, {79, 6}};
    for (const auto& cell : cells)
        EXPECT_EQ(text.OffsetAt({2, cell.col}), start + cell.offset) << "column " << cell.col;
    // Four ASCII and two double-byte characters make 6 offsets over 8 columns; the end is the line
    // break's own offset.
    EXPECT_EQ(text.RowEnd(2), start + 6);
    EXPECT_EQ(text.Text().at(text.RowEnd(2)), u'\n');
}

TEST_F(MixedRow, EachCharacterMapsToItsCells) {
    const struct {
        int offset;
        int col;
        int width;
    } characters[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {3, 4, 2}, {4, 6, 1}, {5, 7, 1}};
    for (const auto& c : characters) {
        EXPECT_EQ(text.CellOf(start + c.offset), (CellPos{2, c.col})) << "offset " << c.offset;
        EXPECT_EQ(text.WidthOf(start + c.offset), c.width) << "offset " << c.offset;
    }
    EXPECT_EQ(text.Text().mid(start, 6), U("ab中文cd"));
}

TEST_F(MixedRow, CaretIsTheCursorsCharacter) {
    EXPECT_EQ(text.Caret(), start + 3);  // column 4: 文
    // The inner call leaves the cursor at column 4, after 中; the outer one moves it back to column
    // 3. The fixture's start holds for this other screen too, since rows 0 and 1 are empty in
    // both.
    EXPECT_EQ(ScreenText(ScreenFrom("\x1b[3;4H", ScreenFrom("\x1b[3;1Hab\xa4\xa4", BlankScreen()))).Caret(),
              start + 2)
        << "the cursor on a character's right half is on that character";
}

// --- pieces by boundary ----------------------------------------------------------

struct SpanCase {
    const char* name;
    int offset;  // in "ab 中文  cd\nxy\n..." (rows 0 and 1)
    QAccessible::TextBoundaryType boundary;
    const char* piece;
};
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

// Offsets in the sample: a 0, b 1, blank 2, 中 3, 文 4, blanks 5 and 6, c 7, d 8, line break 9, x
// 10. A word at offset 4 thus spans 3 up to but not including 5.
const SpanCase spanCases[] = {
    {"CharacterIsOneDoubleByteCharacter", 3, QAccessible::CharBoundary, "中"},
    {"WordIsARunOfNonBlanks", 4, QAccessible::WordBoundary, "中文"},
    {"WordOnBlanksIsTheBlanks", 5, QAccessible::WordBoundary, "  "},
    {"WordOnALineBreakIsTheBreak", 9, QAccessible::WordBoundary, "\n"},
    {"LineIsTheRowWithItsBreak", 4, QAccessible::LineBoundary, "ab 中文  cd\n"},
    {"LineAtTheBreakIsTheRowBefore", 9, QAccessible::LineBoundary, "ab 中文  cd\n"},
    {"LineOfTheSecondRow", 10, QAccessible::LineBoundary, "xy\n"},
};

class ScreenTextSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(ScreenTextSpans, PieceAtOffset) {
    const SpanCase& c = GetParam();
    const ScreenText text(ScreenFrom("ab \xa4\xa4\xa4\xe5  cd\r\nxy", BlankScreen()));
    const TextSpan span = text.SpanAt(c.offset, c.boundary);
    EXPECT_EQ(text.Text().mid(span.start, span.end - span.start), U(c.piece));
}

INSTANTIATE_TEST_SUITE_P(, ScreenTextSpans, ::testing::ValuesIn(spanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is 23 line breaks and "end", 26 characters, so the last line spans 23 to 26. The length
// itself is a valid offset and gives an empty span there.
TEST(ScreenTextEnds, LastLineHasNoBreakAndTheEndIsEmpty) {
    const ScreenText text(ScreenFrom("\x1b[24;1Hend", BlankScreen()));
    const TextSpan line = text.SpanAt(text.Length() - 1, QAccessible::LineBoundary);
    EXPECT_EQ(text.Text().mid(line.start, line.end - line.start), U("end"));
    EXPECT_EQ(text.SpanAt(text.Length(), QAccessible::CharBoundary), (TextSpan{text.Length(), text.Length()}));
    EXPECT_EQ(text.SpanAt(7, QAccessible::NoBoundary), (TextSpan{0, text.Length()}));
}

// --- changes -----------------------------------------------------------------------

struct ChangeCase {
    const char* name;
    std::string before;  // host bytes for the first screen
    std::string after;   // host bytes then, on top of it
    int row;             // the change's position: this row's start ...
    int col;             // ... plus this many characters
    const char* removed;
    const char* inserted;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// Positions count characters, not columns: four blanks, ＞ and a blank put the echo at 6, though
// the cursor is at column 7. When several rows change, what lies between them goes out and in
// again, such as the unchanged "two", or the line break that a cleared screen puts back.
const ChangeCase changeCases[] = {
    {"EchoedKeyIsAnInsertAtTheRowEnd", "\x1b[22;5H\xa1\xd6 ", "x", 21, 6, "", "x"},
    {"EchoedChineseIsOneCharacter", "\x1b[22;5H\xa1\xd6 ", "\xa4\xa4", 21, 6, "", "中"},
    {"StatusLineAfterEnterIsAnInsert", "\x1b[22;5H\xa1\xd6 x", "\r\n\xaa\xac\xba\x41 ok", 22, 0, "", "狀態 ok"},
    {"ErasedCharacterIsARemovalAtTheRowEnd", "abc", "\b \b", 0, 2, "c", ""},
    {"RewrittenRowIsItsOldTextOutAndNewTextIn", "abc\r\nkeep", "\x1b[1;1Hxyz", 0, 0, "abc", "xyz"},
    {"SeveralRowsAreOneChangeFromTheFirstToTheLast", "one\r\ntwo\r\nthree", "\x1b[1;1HONE\x1b[3;1HTHREE", 0, 0,
     "one\ntwo\nthree", "ONE\ntwo\nTHREE"},
    {"ClearedScreenTakesOutEveryRowsText", "one\r\ntwo", "\x1b[H\x1b[2J", 0, 0, "one\ntwo", "\n"},
};

class ScreenTextChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ScreenTextChanges, OneChangeAsAScreenReaderHearsIt) {
    const ChangeCase& c = GetParam();
    const ScreenBuffer first = ScreenFrom(c.before, BlankScreen());
    const ScreenText before(first);
    const ScreenText after(ScreenFrom(c.after, first));
    const std::optional<TextChange> change = ScreenTextChange(before, after);
    ASSERT_TRUE(change.has_value());
    // The row start may be taken from the later text because everything before the change is the
    // same in both.
    EXPECT_EQ(change->position, after.RowStart(c.row) + c.col);
    EXPECT_EQ(change->removed, U(c.removed));
    EXPECT_EQ(change->inserted, U(c.inserted));
    // Applied to the text before, the change gives the text after.
    QString applied = before.Text();
    // An empty removed text makes this a plain insert. The check ties position, removed length and
    // inserted text together, apart from the expected values in the table.
    applied.replace(change->position, change->removed.size(), change->inserted);
    EXPECT_EQ(applied, after.Text());
}

INSTANTIATE_TEST_SUITE_P(, ScreenTextChanges, ::testing::ValuesIn(changeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same letters are written again in another colour and the cursor goes to column 4 of the
// empty row 4, which is expected to add no blanks to that row's text.
TEST(ScreenTextChange, NoneWhenOnlyTheCursorOrColoursChanged) {
    const ScreenBuffer first = ScreenFrom("abc", BlankScreen());
    EXPECT_FALSE(ScreenTextChange(ScreenText(first), ScreenText(ScreenFrom("\x1b[31m\x1b[1;1Habc\x1b[5;5H", first))));
}

}  // namespace
