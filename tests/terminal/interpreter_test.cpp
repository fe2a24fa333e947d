// What the host's bytes do to the screen: one table of cases (input bytes ->
// rows, attributes, rowLength, cursor, pen, answers). Every case is also
// replayed split at every byte position and must give the same screen.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "terminal_test_support.h"

namespace {

using namespace std::string_literals;

// Runs every table entry through two tests. The first feeds the input with one call and hands the
// screen and the answers to Check, which compares only what the entry states. The second takes
// such a run as its reference and compares it with runs fed in two pieces, using the screen's own
// equality, so it does not depend on what the entry lists. Each run starts from a new screen and a
// new parser state, and the two pieces of a cut share one state. A separate test calls the parser
// with nothing to receive its answers.
struct At {
    int row;
    int col;
};
// Attributes are stated apart from the text because blanks have them too: after ESC[2@ in a red
// ABCDEF, the blank inserted at column 2 must have the default attributes, while the C pushed to
// column 4 stays red.
struct CellExpect {
    int row;
    int col;
    CellAttr attr;
};

// The entries name their fields with designated initialisers, which must follow the order of
// declaration, so moving a field here stops entries from compiling. A new field needs a default
// value and a matching check in Check, or entries that set it prove nothing.
struct Case {
    const char* name;
    // A std::string because some inputs hold NUL: "AB\0CD"s has five bytes, but without the s
    // suffix it would end after AB. A hex escape takes in every hex digit that follows it, so ESC
    // 7 is written as two literals, "\x1b" "7", while "\x1bM" can stay whole because M is no hex
    // digit.
    std::string input;
    // Rows count from 0, so ESC[5;10HX is expected in row 4 after nine spaces. Blanks at the end
    // do not show in the text: after ESC[J at column 10, row 5 reads as ten f although its length
    // is still 80.
    std::vector<std::pair<int, std::string>> rows = {};  // row -> DumpRow
    // A pending wrap cannot be seen here: after 80 characters the cursor is still at column 79,
    // and only the next one moves it down, so YZ then ends at row 1, column 2. A case about
    // clearing the wrap therefore writes one more character and checks which row it lands in.
    std::optional<At> cursor = {};
    // The attributes the next character will get. Numbers in one sequence apply from left to right
    // and a missing one counts as 0, so ESC[1;;31m sets bright, resets, then selects red, and the
    // pen ends red without bright.
    std::optional<CellAttr> pen = {};
    // The length can go beyond the visible text, and it depends on the way a row was changed. A
    // line feed at column 40 extends a row of ten digits to 41. With the cursor at column 10 of a
    // full row, ESC[K leaves 11, ESC[J leaves 80 and ESC[2K leaves 0.
    std::vector<std::pair<int, int>> lengths = {};  // row -> rowLength
    // Used above all to show that erased and inserted blanks take the default attributes and not
    // the pen: with a green pen, the cells cleared by ESC[J must be DefaultAttr while the pen
    // itself stays green.
    std::vector<CellExpect> cells = {};
    // A position report counts from 1, unlike the cursor field: after ESC[5;10H the cursor is at
    // row 4, column 9, and the answer is ESC[5;10R.
    std::optional<std::string> answers = {};
    // The numbers of a private sequence are taken one by one: ESC[?1;25h must show the cursor
    // again although 25 comes second.
    std::optional<bool> cursorVisible = {};
    // When set, this is the complete list, so an empty vector demands that no row continues, while
    // leaving it out checks nothing. 100 characters fill row 0 and put 20 in row 1, giving {1};
    // 200 make 80, 80 and 40, giving {1, 2}. Writing at column 0 of row 1 after a cursor move ends
    // the link, but writing at column 4 keeps it.
    std::optional<std::vector<int>> continuing = {};  // the rows that carry on the row above, all others not
};
// GoogleTest finds this through the namespace of Case and uses it in failure messages; without it,
// a parameter is printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Colours are held as their SGR numbers: ESC[31m gives 31, and 40 is the default background, since
// ESC[39;49m leads back to 37 and 40. The third value is bright, set by ESC[1m.
constexpr CellAttr Red{31, 40, 0};
constexpr CellAttr Green{32, 40, 0};

// Exactly one full row: the last character leaves a wrap pending and the cursor does not move on.
// One character more would reach the next row, or scroll when written on the bottom one.
std::string Row(char c) { return std::string(80, c); }

// Row r (0-based) is 80 times 'a' + r, written in green; the cursor ends at
// row 23, column 79 with a wrap pending.
std::string Filled() {
    // Green stays selected after the text, so the erasing cases can tell a blank with default
    // attributes from one that took the pen.
    std::string s = "\x1b[32m";
    // The move to column 1 of row r + 1 also clears the wrap left pending by the row before. A
    // different letter in each row shows where rows went: after one scroll of the region
    // ESC[5;10r, row 4 must read f, row 9 must be blank, and row 10 must still read k.
    for (int r = 0; r < ScreenRows; ++r)
        s += "\x1b[" + std::to_string(r + 1) + ";1H" + Row(static_cast<char>('a' + r));
    return s;
}

// SGR sequence with exactly `bytes` parameter bytes that selects red.
std::string LongSgr(std::size_t bytes) { return "\x1b[" + std::string(bytes - 2, '0') + "31m"; }

// Limits are tested on both sides: an SGR sequence of 59 parameter bytes acts and one of 60 does
// not, and 256 bytes are kept where 257 are dropped. Numbers past one byte are picked so that
// keeping only the low byte would show: 256 would become 0 and reset the pen, 287 would become 31
// and turn it red, 258 would become 2 and erase the screen, and 262 would become 6 and bring a
// position report.
const std::vector<Case> Cases = {
    // ---- text, NUL, chunk ----
    {.name = "TextAdvancesCursor", .input = "Hello", .rows = {{0, "Hello"}}, .cursor = At{0, 5}, .lengths = {{0, 5}}},
    {.name = "EmptyInput", .input = "", .rows = {{0, ""}}, .cursor = At{0, 0}, .pen = DefaultAttr, .lengths = {{0, 0}}},
    {.name = "NulIsIgnored", .input = "AB\0CD"s, .rows = {{0, "ABCD"}}, .cursor = At{0, 4}},
    {.name = "CrNulFromTelnet", .input = "ABC\r\0X"s, .rows = {{0, "XBC"}}, .cursor = At{0, 1}},
    {.name = "HighBytesAreText", .input = "\xa4\xa4\x85\x9b\xff", .rows = {{0, "\xa4\xa4\x85\x9b\xff"}}, .cursor = At{0, 5}},
    // ---- SGR ----
    {.name = "SgrColoursAndBright", .input = "\x1b[1;33;44mX", .pen = CellAttr{33, 44, 1}, .cells = {{0, 0, {33, 44, 1}}}},
    {.name = "SgrResetLast", .input = "\x1b[31;0m", .pen = DefaultAttr},
    {.name = "SgrColourAfterReset", .input = "\x1b[1m\x1b[0;31m", .pen = Red},
    {.name = "SgrColourKeepsBright", .input = "\x1b[1m\x1b[32m", .pen = CellAttr{32, 40, 1}},
    {.name = "SgrEmptyResets", .input = "\x1b[1;31m\x1b[m", .pen = DefaultAttr},
    {.name = "SgrOnlySemicolonResets", .input = "\x1b[1;31m\x1b[;m", .pen = DefaultAttr},
    {.name = "SgrLeadingEmptyResetsThenBlue", .input = "\x1b[1;31;42m\x1b[;34m", .pen = CellAttr{34, 40, 0}},
    {.name = "SgrInnerEmptyIsZero", .input = "\x1b[1;;31m", .pen = Red},
    {.name = "SgrLeadingZeros", .input = "\x1b[031m", .pen = Red},
    {.name = "SgrConcealKeepsColours", .input = "\x1b[31;8mX", .cells = {{0, 0, {.fg = 31, .bg = 40, .conceal = 1}}}},
    {.name = "SgrRevealEndsConceal", .input = "\x1b[8m\x1b[28m", .pen = DefaultAttr},
    {.name = "SgrResetEndsConceal", .input = "\x1b[8;31m\x1b[0;31m", .pen = Red},
    {.name = "SgrUnknownValueIgnored", .input = "\x1b[31m\x1b[38;2m", .pen = Red},
    {.name = "Sgr59BytesApplied", .input = LongSgr(59) + "X", .pen = Red, .cells = {{0, 0, Red}}},
    {.name = "Sgr60BytesIgnoredAndConsumed", .input = LongSgr(60) + "X", .rows = {{0, "X"}}, .pen = DefaultAttr},
    {.name = "SgrHugeValueSaturates", .input = "\x1b[31m\x1b[4294967328m", .pen = Red},  // 2^32 + 32 must not wrap to 32
    {.name = "SgrRenditions", .input = "\x1b[4;5;7;31mA\x1b[mB",
     .pen = DefaultAttr, .cells = {{0, 0, {31, 40, 0, 1, 1, 1}}, {0, 1, DefaultAttr}}},
    {.name = "SgrRenditionsOffOneByOne", .input = "\x1b[1;4;5;7;31;42m\x1b[22;24;25;27m", .pen = CellAttr{31, 42, 0}},
    {.name = "SgrDefaultColours", .input = "\x1b[1;31;42m\x1b[39;49m", .pen = CellAttr{37, 40, 1}},
    // Runs of text and colour changes keep the pen between them, and hand it
    // on to whatever comes next.
    {.name = "SgrBetweenTextRuns", .input = "A\x1b[1;33;44mBC\x1b[mD", .pen = DefaultAttr,
     .cells = {{0, 0, DefaultAttr}, {0, 1, {33, 44, 1}}, {0, 2, {33, 44, 1}}, {0, 3, DefaultAttr}}},
    {.name = "SgrPenSurvivesCursorMove", .input = "\x1b[31mA\x1b[5;1HB", .cells = {{0, 0, Red}, {4, 0, Red}}},
    {.name = "SgrPenKeptBySave", .input = "\x1b[31m\x1b" "7\x1b[32m\x1b" "8A", .pen = Red, .cells = {{0, 0, Red}}},
    {.name = "SgrAcrossTheWrap", .input = "\x1b[1;79H\x1b[32mAB\x1b[31mC", .rows = {{1, "C"}},
     .cells = {{0, 78, Green}, {0, 79, Green}, {1, 0, Red}}},
    {.name = "SgrColonPieceGivesItsLeadingDigits", .input = "\x1b[31m\x1b[4:3m", .pen = CellAttr{31, 40, 0, 1}},
    {.name = "SgrPrivateIsNotRendition", .input = "\x1b[31m\x1b[>4;1m", .pen = Red},
    // ---- cursor position ----
    {.name = "CupRowColumn", .input = "\x1b[5;10HX", .rows = {{4, "         X"}}, .cursor = At{4, 10}, .lengths = {{4, 10}}},
    {.name = "CupHome", .input = "ABC\x1b[H", .cursor = At{0, 0}},
    {.name = "CupEmptyBoth", .input = "\x1b[3;3H\x1b[;H", .cursor = At{0, 0}},
    {.name = "CupRowOnly", .input = "\x1b[5H", .cursor = At{4, 0}},
    {.name = "CupColumnOnly", .input = "\x1b[;10H", .cursor = At{0, 9}},
    {.name = "CupRowThenEmpty", .input = "\x1b[12;H", .cursor = At{11, 0}},
    {.name = "CupThirdNumberIgnored", .input = "\x1b[3;4;5H", .cursor = At{2, 3}},
    {.name = "CupZerosMeanOne", .input = "\x1b[3;3H\x1b[0;0H", .cursor = At{0, 0}},
    {.name = "CupClampedToScreen", .input = "\x1b[99;999H", .cursor = At{23, 79}},
    {.name = "CupHugeNumbersSaturate", .input = "\x1b[99999999999999999999;5H", .cursor = At{23, 4}},
    {.name = "CupKeepsPen", .input = "\x1b[1;31m\x1b[H\x1b[5;5H", .pen = CellAttr{31, 40, 1}},
    {.name = "HvpLikeCup", .input = "\x1b[5;10f", .cursor = At{4, 9}},
    // ---- erasing (pen green from Filled, cursor at row 5 column 10) ----
    {.name = "EdToEnd", .input = Filled() + "\x1b[6;11H\x1b[J",
     .rows = {{4, Row('e')}, {5, "ffffffffff"}, {6, ""}, {23, ""}}, .cursor = At{5, 10}, .pen = Green,
     .lengths = {{5, 80}, {6, 80}}, .cells = {{5, 9, Green}, {5, 10, DefaultAttr}, {6, 0, DefaultAttr}}},
    {.name = "EdZeroToEnd", .input = Filled() + "\x1b[6;11H\x1b[0J", .rows = {{5, "ffffffffff"}, {6, ""}}},
    {.name = "EdToCursor", .input = Filled() + "\x1b[6;11H\x1b[1J",
     .rows = {{0, ""}, {4, ""}, {5, std::string(11, ' ') + std::string(69, 'f')}, {6, Row('g')}},
     .cursor = At{5, 10}, .pen = Green, .lengths = {{4, 80}, {5, 80}}, .cells = {{5, 10, DefaultAttr}, {5, 11, Green}}},
    {.name = "EdWholeScreenKeepsPenAndCursor", .input = Filled() + "\x1b[6;11H\x1b[2J",
     .rows = {{0, ""}, {5, ""}, {23, ""}}, .cursor = At{5, 10}, .pen = Green, .lengths = {{0, 0}, {23, 0}}},
    {.name = "EdOtherNumberDoesNothing", .input = Filled() + "\x1b[6;11H\x1b[3J", .rows = {{5, Row('f')}, {0, Row('a')}}},
    {.name = "ElToEndShowsUpToCursor", .input = Filled() + "\x1b[6;11H\x1b[K",
     .rows = {{5, "ffffffffff"}, {6, Row('g')}}, .cursor = At{5, 10}, .pen = Green, .lengths = {{5, 11}}},
    {.name = "ElZeroToEnd", .input = Filled() + "\x1b[6;11H\x1b[0K", .rows = {{5, "ffffffffff"}}, .lengths = {{5, 11}}},
    {.name = "ElToCursor", .input = Filled() + "\x1b[6;11H\x1b[1K",
     .rows = {{5, std::string(11, ' ') + std::string(69, 'f')}}, .pen = Green, .lengths = {{5, 80}}},
    {.name = "ElWholeRow", .input = Filled() + "\x1b[6;11H\x1b[2K", .rows = {{5, ""}, {4, Row('e')}}, .pen = Green, .lengths = {{5, 0}}},
    // ---- rowLength from control bytes ----
    {.name = "CrLfOnEmptyRowShowsOneColumn", .input = "\r\n", .cursor = At{1, 0}, .lengths = {{0, 1}, {1, 0}}},
    {.name = "LfExtendsRowToCursor", .input = "0123456789\x1b[1;41H\n", .cursor = At{1, 40}, .lengths = {{0, 41}}},
    {.name = "BsAtColumnZero", .input = "\b", .cursor = At{0, 0}, .lengths = {{0, 1}}},
    {.name = "BsNeverErases", .input = "0123456789A\b", .rows = {{0, "0123456789A"}}, .cursor = At{0, 10}},
    {.name = "LfOnBottomRowScrolls", .input = "\x1b[2;1Hsecond\x1b[24;41H\n", .rows = {{0, "second"}, {1, ""}}, .cursor = At{23, 40}},
    {.name = "LfKeepsColumn", .input = "\x1b[6;5H\n", .cursor = At{6, 4}},
    // ---- autowrap ----
    {.name = "EightyColumnsThenCrLf", .input = Row('x') + "\r\nY", .rows = {{0, Row('x')}, {1, "Y"}}, .cursor = At{1, 1}, .lengths = {{0, 80}}},
    {.name = "WrapPendsInLastColumn", .input = Row('x'), .cursor = At{0, 79}},
    {.name = "PendingWrapMovesNextByte", .input = Row('x') + "YZ", .rows = {{0, Row('x')}, {1, "YZ"}}, .cursor = At{1, 2}},
    {.name = "WrapOnBottomRowScrolls", .input = "\x1b[24;79HABC", .rows = {{22, std::string(78, ' ') + "AB"}, {23, "C"}}, .cursor = At{23, 1}},
    {.name = "CrClearsPendingWrap", .input = "\x1b[1;80HA\rB", .rows = {{0, "B" + std::string(78, ' ') + "A"}, {1, ""}}, .cursor = At{0, 1}},
    {.name = "CupClearsPendingWrap", .input = "\x1b[1;80HA\x1b[1;80HB", .rows = {{0, std::string(79, ' ') + "B"}, {1, ""}}},
    {.name = "EraseClearsPendingWrap", .input = "\x1b[1;80HA\x1b[KB", .rows = {{0, std::string(79, ' ') + "B"}, {1, ""}}},
    // ---- index and reverse index ----
    {.name = "IndexMovesDown", .input = "top\x1b[3;5H\x1b" "D", .rows = {{0, "top"}}, .cursor = At{3, 4}},
    {.name = "IndexScrollsOnBottomRow", .input = "\x1b[24;1Hbottom\x1b" "D", .rows = {{22, "bottom"}, {23, ""}}, .cursor = At{23, 6}},
    {.name = "ReverseIndexMovesUp", .input = "top\x1b[3;5H\x1bM", .rows = {{0, "top"}}, .cursor = At{1, 4}},
    {.name = "ReverseIndexScrollsOnTopRow", .input = "top\x1b[1;2H\x1bM", .rows = {{0, ""}, {1, "top"}}, .cursor = At{0, 1}},
    {.name = "NextLine", .input = "AB\x1b" "EC", .rows = {{1, "C"}}, .cursor = At{1, 1}},
    // ---- control bytes ----
    {.name = "TabToMultipleOfEight", .input = "A\tB", .rows = {{0, "A       B"}}, .cursor = At{0, 9}, .lengths = {{0, 9}}},
    {.name = "TabWritesNothing", .input = "ABCDEFGHIJ\r\tX", .rows = {{0, "ABCDEFGHXJ"}}},
    {.name = "TabStopsAtLastColumn", .input = "\x1b[1;75H\t\tX", .rows = {{0, std::string(79, ' ') + "X"}}},
    {.name = "VtAndFfAreLineFeeds", .input = "A\vB\fC", .rows = {{0, "A"}, {1, " B"}, {2, "  C"}}, .cursor = At{2, 3}},
    {.name = "BelDelAndOtherC0Ignored", .input = "A\aB\x7f\x01\x0e\x1f" "C", .rows = {{0, "ABC"}}, .cursor = At{0, 3}},
    // ---- sequence grammar ----
    {.name = "UnknownPrivateModeDroppedWhole", .input = "\x1b[?1hHello", .rows = {{0, "Hello"}}, .cursor = At{0, 5}},
    {.name = "UnknownFinalDroppedWhole", .input = "\x1b[31m\x1b[5iAB", .rows = {{0, "AB"}}, .pen = Red},
    {.name = "CharsetSelectShowsNothing", .input = "\x1b(BA\x1b)0B", .rows = {{0, "AB"}}},
    {.name = "UnknownEscapeShowsNothing", .input = "\x1b=\x1b>A", .rows = {{0, "A"}}},
    {.name = "CsiWithIntermediateDropped", .input = "\x1b[2 qA", .rows = {{0, "A"}}},
    {.name = "ParamAfterIntermediateEndsSequence", .input = "\x1b[1 5mX", .rows = {{0, "5mX"}}, .pen = DefaultAttr},
    {.name = "CanCancels", .input = "\x1b[1;31\x18X", .rows = {{0, "X"}}, .pen = DefaultAttr},
    {.name = "SubCancels", .input = "\x1b[1;31\x1aX", .rows = {{0, "X"}}, .pen = DefaultAttr},
    {.name = "EscRestartsSequence", .input = "\x1b[1;3\x1b[32mX", .rows = {{0, "X"}}, .pen = Green},
    {.name = "ControlInsideSequenceActs", .input = "AB\x1b[3\r1mX", .rows = {{0, "XB"}}, .cells = {{0, 0, Red}}},
    {.name = "HighByteEndsSequence", .input = "\x1b[3\xa4\xa4m", .rows = {{0, "\xa4\xa4m"}}, .pen = DefaultAttr},
    {.name = "HighByteEndsEscape", .input = "\x1b\xa4\xa4", .rows = {{0, "\xa4\xa4"}}},
    {.name = "OverlongSequenceIgnored", .input = "\x1b[" + std::string(300, '1') + "mX", .rows = {{0, "X"}}, .pen = DefaultAttr},
    // A sequence keeps 256 parameter bytes; with one more it is dropped whole.
    {.name = "ParamBytes256Kept", .input = "\x1b[" + std::string(255, '0') + "5C", .cursor = At{0, 5}},
    {.name = "ParamBytes257Dropped", .input = "\x1b[" + std::string(256, '0') + "5CX", .rows = {{0, "X"}}, .cursor = At{0, 1}},
    {.name = "OverlongSequenceEndsAtFinalByte", .input = "\x1b[" + std::string(300, ';') + "5;5HX", .rows = {{0, "X"}}, .cursor = At{0, 1}},
    // ---- relative cursor movement ----
    {.name = "CursorUp", .input = "\x1b[10;10H\x1b[5A", .cursor = At{4, 9}},
    {.name = "CursorUpDefaultAndZero", .input = "\x1b[10;10H\x1b[A\x1b[0A", .cursor = At{7, 9}},
    {.name = "CursorUpClamped", .input = "\x1b[3;1H\x1b[99A", .cursor = At{0, 0}},
    {.name = "CursorDown", .input = "\x1b[5B\x1b[99B", .cursor = At{23, 0}},
    {.name = "CursorRight", .input = "\x1b[5C", .cursor = At{0, 5}},
    {.name = "CursorRightHugeCount", .input = "\x1b[1;80H\x1b[4294967295C", .cursor = At{0, 79}},
    {.name = "CursorLeft", .input = "\x1b[1;10H\x1b[3D\x1b[2;5H\x1b[99999999999999999999D", .cursor = At{1, 0}},
    {.name = "CursorNextLine", .input = "\x1b[5;5H\x1b[2E", .cursor = At{6, 0}},
    {.name = "CursorPreviousLine", .input = "\x1b[5;5H\x1b[2F", .cursor = At{2, 0}},
    {.name = "CursorColumn", .input = "\x1b[5;5H\x1b[20G", .cursor = At{4, 19}},
    {.name = "CursorRowAbsolute", .input = "\x1b[5;5H\x1b[20d", .cursor = At{19, 4}},
    // ---- numbers past one byte saturate: none comes back as its low byte ----
    {.name = "CursorRight300", .input = "\x1b[300C", .cursor = At{0, 79}},
    {.name = "CursorRight257", .input = "\x1b[257C", .cursor = At{0, 79}},
    {.name = "CursorDown300", .input = "\x1b[300B", .cursor = At{23, 0}},
    {.name = "CursorLeft300", .input = "\x1b[1;80H\x1b[300D", .cursor = At{0, 0}},
    {.name = "CursorColumn257", .input = "\x1b[257G", .cursor = At{0, 79}},
    {.name = "CupRowAndColumn300", .input = "\x1b[300;300H", .cursor = At{23, 79}},
    {.name = "InsertBlanks257", .input = "ABCDEF\x1b[1;3H\x1b[257@", .rows = {{0, "AB"}}},
    {.name = "SgrValue256IsNoReset", .input = "\x1b[31m\x1b[256m", .pen = Red},
    {.name = "SgrValue287IsNoColour", .input = "\x1b[32m\x1b[287mX", .pen = Green, .cells = {{0, 0, Green}}},
    {.name = "Ed258ErasesNothing", .input = "AB\x1b[258J", .rows = {{0, "AB"}}},
    {.name = "Dsr262Unanswered", .input = "\x1b[262n\x1b[261n", .answers = ""},
    {.name = "RelativeMoveKeepsPen", .input = "\x1b[1;31m\x1b[2B\x1b[3C", .pen = CellAttr{31, 40, 1}},
    // ---- save and restore ----
    {.name = "SaveRestoreCursorAndPen", .input = "\x1b[5;10H\x1b[31m\x1b" "7\x1b[H\x1b[m\x1b" "8X",
     .rows = {{4, "         X"}}, .pen = Red, .cells = {{4, 9, Red}}},
    {.name = "CsiSaveRestore", .input = "\x1b[5;10H\x1b[4;32m\x1b[s\x1b[H\x1b[m\x1b[uX",
     .cursor = At{4, 10}, .pen = CellAttr{32, 40, 0, 1}},
    {.name = "RestoreKeepsPendingWrap", .input = "\x1b[1;80HA\x1b" "7\x1b[10;10H\x1b" "8B", .rows = {{1, "B"}}, .cursor = At{1, 1}},
    {.name = "RestoreWithoutSaveGoesHome", .input = "\x1b[31m\x1b[5;5H\x1b" "8", .cursor = At{0, 0}, .pen = DefaultAttr},
    {.name = "AlignmentFillsWithE", .input = "AB\x1b[31m\x1b[3;3r\x1b#8",
     .rows = {{0, Row('E')}, {23, Row('E')}}, .cursor = At{0, 0}, .pen = Red, .lengths = {{0, 80}, {23, 80}},
     .cells = {{0, 0, DefaultAttr}}},
    // ---- scrolling region (rows 5..10, 1-based) ----
    {.name = "RegionSetHomesCursorAndKeepsText", .input = "ABC\x1b[31m\x1b[1;24rD", .rows = {{0, "DBC"}}, .pen = Red},
    {.name = "LfScrollsRegionOnly", .input = Filled() + "\x1b[5;10r\x1b[10;1H\n",
     .rows = {{3, Row('d')}, {4, Row('f')}, {8, Row('j')}, {9, ""}, {10, Row('k')}}, .cursor = At{9, 0}, .lengths = {{9, 0}}},
    {.name = "IndexScrollsRegionOnly", .input = Filled() + "\x1b[5;10r\x1b[10;1H\x1b" "D",
     .rows = {{4, Row('f')}, {9, ""}, {10, Row('k')}}, .cursor = At{9, 0}},
    {.name = "ReverseIndexScrollsRegionOnly", .input = Filled() + "\x1b[5;10r\x1b[5;1H\x1bM",
     .rows = {{3, Row('d')}, {4, ""}, {5, Row('e')}, {9, Row('i')}, {10, Row('k')}}, .cursor = At{4, 0}},
    {.name = "WrapScrollsRegionOnly", .input = Filled() + "\x1b[5;10r\x1b[10;80HXY",
     .rows = {{8, Row('j').substr(0, 79) + "X"}, {9, "Y"}, {10, Row('k')}}},
    {.name = "LfBelowRegionStopsAtBottom", .input = Filled() + "\x1b[5;10r\x1b[24;1H\n",
     .rows = {{0, Row('a')}, {23, Row('x')}}, .cursor = At{23, 0}},
    {.name = "RegionResetScrollsWholeScreen", .input = Filled() + "\x1b[5;10r\x1b[r\x1b[24;1H\n",
     .rows = {{0, Row('b')}, {22, Row('x')}, {23, ""}}},
    {.name = "InvalidRegionIgnored", .input = "\x1b[3;3H\x1b[10;5r\x1b[24;1H\n", .cursor = At{23, 0}},
    {.name = "OneRowRegionIgnored", .input = Filled() + "\x1b[5;5r\x1b[5;1H\n", .rows = {{4, Row('e')}, {5, Row('f')}},
     .cursor = At{5, 0}},
    {.name = "CursorUpStopsAtRegionTop", .input = "\x1b[5;10r\x1b[7;1H\x1b[10A", .cursor = At{4, 0}},
    {.name = "CursorDownStopsAtRegionBottom", .input = "\x1b[5;10r\x1b[7;1H\x1b[10B", .cursor = At{9, 0}},
    {.name = "InsertLines", .input = Filled() + "\x1b[5;10r\x1b[7;5H\x1b[2L",
     .rows = {{5, Row('f')}, {6, ""}, {7, ""}, {8, Row('g')}, {9, Row('h')}, {10, Row('k')}}, .cursor = At{6, 0},
     .lengths = {{6, 0}, {8, 80}}},
    {.name = "DeleteLines", .input = Filled() + "\x1b[5;10r\x1b[7;5H\x1b[2M",
     .rows = {{5, Row('f')}, {6, Row('i')}, {7, Row('j')}, {8, ""}, {9, ""}, {10, Row('k')}}, .cursor = At{6, 0}},
    {.name = "InsertLinesOutsideRegionIgnored", .input = Filled() + "\x1b[5;10r\x1b[12;5H\x1b[L",
     .rows = {{11, Row('l')}, {12, Row('m')}}, .cursor = At{11, 4}},
    {.name = "InsertBlanks", .input = "\x1b[31mABCDEF\x1b[1;3H\x1b[2@",
     .rows = {{0, "AB  CDEF"}}, .cursor = At{0, 2}, .lengths = {{0, 8}}, .cells = {{0, 2, DefaultAttr}, {0, 4, Red}}},
    {.name = "InsertBlanksPushOffTheRow", .input = Row('x') + "\x1b[1;79H\x1b[5@", .rows = {{0, std::string(78, 'x')}}, .lengths = {{0, 80}}},
    {.name = "DeleteCells", .input = "\x1b[31mABCDEF\x1b[1;3H\x1b[2P",
     .rows = {{0, "ABEF"}}, .lengths = {{0, 4}}, .cells = {{0, 2, Red}, {0, 78, DefaultAttr}}},
    {.name = "EraseCells", .input = "\x1b[31mABCDEF\x1b[1;3H\x1b[2X",
     .rows = {{0, "AB  EF"}}, .cursor = At{0, 2}, .lengths = {{0, 6}}, .cells = {{0, 2, DefaultAttr}, {0, 4, Red}}},
    {.name = "EraseCellsHugeCount", .input = "ABCDEF\x1b[1;3H\x1b[99999999999X", .rows = {{0, "AB"}}},
    // ---- answers and cursor mark ----
    {.name = "StatusReport", .input = "\x1b[5n", .answers = "\x1b[0n"},
    {.name = "CursorPositionReport", .input = "\x1b[5;10H\x1b[6n", .answers = "\x1b[5;10R"},
    {.name = "DeviceAttributes", .input = "\x1b[c\x1b[0c", .answers = "\x1b[?1;2c\x1b[?1;2c"},
    {.name = "SecondaryDeviceAttributesUnanswered", .input = "\x1b[>c\x1b[1n", .answers = ""},
    {.name = "HideCursorThenText", .input = "\x1b[?25lHello", .rows = {{0, "Hello"}}, .cursor = At{0, 5}, .cursorVisible = false},
    {.name = "ShowCursorAgain", .input = "\x1b[?25l\x1b[?1;25h", .cursorVisible = true},
    // ---- rows that carry on the row above ----
    {.name = "WrapContinuesTheRow", .input = std::string(100, 'x'), .continuing = std::vector{1}},
    {.name = "LongLineContinuesEveryRow", .input = std::string(200, 'x') + "\r\nY", .continuing = std::vector{1, 2}},
    {.name = "CrLfAtTheEdgeDoesNot", .input = Row('x') + "\r\nY", .continuing = std::vector<int>{}},
    {.name = "CrAtTheEdgeDoesNot", .input = Row('x') + "\rY", .continuing = std::vector<int>{}},
    {.name = "WrittenFromColumnZeroStartsAfresh", .input = std::string(100, 'x') + "\x1b[2;1HY", .continuing = std::vector<int>{}},
    {.name = "WrittenInsideKeepsIt", .input = std::string(100, 'x') + "\x1b[2;5HY", .continuing = std::vector{1}},
    {.name = "ErasedEdgeAboveEndsIt", .input = std::string(100, 'x') + "\x1b[1;10H\x1b[K", .continuing = std::vector<int>{}},
    {.name = "ErasedStartEndsIt", .input = std::string(100, 'x') + "\x1b[2;5H\x1b[1K", .continuing = std::vector<int>{}},
    {.name = "ErasedScreenEndsIt", .input = std::string(100, 'x') + "\x1b[2J", .continuing = std::vector<int>{}},
    {.name = "InsertedLineEndsIt", .input = std::string(100, 'x') + "\x1b[2;1H\x1b[L", .continuing = std::vector<int>{}},
    {.name = "AlignmentPatternEndsIt", .input = std::string(100, 'x') + "\x1b#8", .continuing = std::vector<int>{}},
    {.name = "ScrollUpMovesIt", .input = "\x1b[2;1H" + std::string(100, 'x') + "\x1b[24;1H\n", .continuing = std::vector{1}},
    {.name = "ReverseIndexMovesIt", .input = std::string(100, 'x') + "\x1b[H\x1bM", .continuing = std::vector{2}},
    {.name = "WrapOnBottomRowScrollsWithIt", .input = "\x1b[23;1H" + std::string(100, 'x') + "\r\n",
     .continuing = std::vector{22}},
    {.name = "RegionTopForgetsWhatLeft", .input = "\x1b[2;10r\x1b[2;1H" + std::string(100, 'x') + "\x1b[10;1H\n",
     .continuing = std::vector<int>{}},
    {.name = "WrapBelowRegionOverwritesItsOwnRow", .input = "\x1b[1;10r\x1b[24;79HABC", .continuing = std::vector<int>{}},
};

// Holds no state of its own; it ties both tests below to one table, so a new entry is also run at
// every cut without further work.
class InterpreterTable : public ::testing::TestWithParam<Case> {};

// Uses EXPECT throughout, so one run reports every difference of a case. An empty list or an unset
// optional checks nothing: an entry without rows does not claim that the screen is blank.
void Check(const Case& c, const ScreenBuffer& s, const std::string& answers) {
    for (const auto& [row, text] : c.rows) EXPECT_EQ(DumpRow(s, row), text) << "row " << row;
    if (c.cursor) {
        EXPECT_EQ(s.cursorRow, c.cursor->row) << "cursor row";
        EXPECT_EQ(s.cursorCol, c.cursor->col) << "cursor column";
    }
    if (c.pen) {
        EXPECT_EQ(s.pen, *c.pen) << "pen";
    }
    for (const auto& [row, length] : c.lengths) EXPECT_EQ(s.rowLength[row], length) << "rowLength of row " << row;
    // Reads the cell directly, whatever the row's length, so cells past the end can be checked
    // too: DeleteCells leaves a length of 4 and looks at column 78.
    for (const auto& cell : c.cells)
        EXPECT_EQ(s.attr[cell.row][cell.col], cell.attr) << "attr at " << cell.row << "," << cell.col;
    // Several answers are compared as one string in the order they were asked for, so ESC[c
    // followed by ESC[0c must give the same reply twice.
    if (c.answers) {
        EXPECT_EQ(answers, *c.answers) << "answers";
    }
    if (c.cursorVisible) {
        EXPECT_EQ(s.cursorVisible, *c.cursorVisible) << "cursor mark";
    }
    if (c.continuing) {
        // Gathers every row that has the flag, so a stale one fails as well as a missing one. In
        // ReverseIndexMovesIt the scroll moves the flag from row 1 to row 2; if it also stayed
        // behind, the list would be {1, 2} instead of {2}.
        std::vector<int> continuing;
        for (int row = 0; row < ScreenRows; ++row)
            if (s.rowContinues[row]) continuing.push_back(row);
        EXPECT_EQ(continuing, *c.continuing) << "rows that continue the row above";
    }
}

TEST_P(InterpreterTable, Applies) {
    const Case& c = GetParam();
    // The cases count on how a new screen starts: blank, cursor at row 0 and column 0, default pen
    // and row lengths of 0, which EmptyInput checks.
    auto screen = std::make_unique<ScreenBuffer>();
    ParserState state;
    const std::string answers = Feed(*screen, state, c.input);
    Check(c, *screen, answers);
}

// Any split of the stream into two chunks gives the same screen and answers.
TEST_P(InterpreterTable, SameAtEverySplit) {
    const Case& c = GetParam();
    auto whole = std::make_unique<ScreenBuffer>();
    ParserState wholeState;
    // The reference for all cuts. It is not compared with the table here, so a result that is
    // wrong in the same way for every cut passes this test and only Applies can find it.
    const std::string wholeAnswers = Feed(*whole, wholeState, c.input);
    auto split = std::make_unique<ScreenBuffer>();
    // Both pieces hold at least one byte, and an input of none or one byte has no cut at all.
    // ESC[5;10HX has 8 bytes and so 7 cuts; the cut at 5 falls inside the number 10, and the 0
    // that opens the second piece must still join the 1.
    for (std::size_t at = 1; at < c.input.size(); ++at) {
        *split = ScreenBuffer{};
        // New for each cut, so nothing is left from the one before, yet passed to both pieces,
        // because the second may begin in the middle of a sequence.
        ParserState state;
        std::string answers = Feed(*split, state, std::string_view(c.input).substr(0, at));
        // Appended because either piece may bring an answer: a cut inside ESC[5n leaves the whole
        // reply to the second piece, while a cut between two requests gives one reply from each.
        answers += Feed(*split, state, std::string_view(c.input).substr(at));
        // Stops at the first cut that differs, since later ones would often repeat the same
        // failure. Testing the result of == makes a failure name the cut without printing two
        // whole screens.
        ASSERT_TRUE(*split == *whole) << "split at " << at;
        ASSERT_EQ(answers, wholeAnswers) << "split at " << at;
    }
}

// The entry's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, InterpreterTable, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the parser directly with no argument for answers. Both requests must be consumed without
// one, and the A after them must still be the first text in row 0.
TEST(Interpreter, AnswersWithoutSinkAreDropped) {
    auto screen = std::make_unique<ScreenBuffer>();
    ParserState state;
    ParseTerminalData(*screen, state, "\x1b[6n\x1b[cA");
    EXPECT_EQ(DumpRow(*screen, 0), "A");
}

}  // namespace
