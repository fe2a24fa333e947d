// The screen's text as screen readers get it: rows, offsets of double-byte
// characters, the caret, text pieces by boundary, and what a screen reader
// is told of the change between two screens. Screens are made by the
// interpreter from host bytes.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "accessibility/screen_news.h"
#include "accessibility/screen_text.h"
#include "terminal/interpreter.h"

namespace {

ScreenBuffer ScreenFrom(std::string_view bytes, ScreenBuffer screen = {}) {
    ParserState state;
    ParseTerminalData(screen, state, bytes);
    return screen;
}

ScreenBuffer BlankScreen(EncodingKind encoding = EncodingKind::Big5Uao) {
    ScreenBuffer screen;
    SetEncoding(screen, Encoding(encoding));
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
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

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
    for (int row = 0; row < ScreenRows; ++row)
        expected << (row < static_cast<int>(c.rows.size()) ? U(c.rows[row]) : QString());
    EXPECT_EQ(text.Text(), expected.join(u'\n'));
    for (int row = 0; row < ScreenRows; ++row) EXPECT_EQ(text.Row(row), expected[row]) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(, ScreenTextRows, ::testing::ValuesIn(rowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest screen: every row a line, and cells past column 127 and row
// 99 found from their offsets and back.
TEST(ScreenTextSize, ReadsEveryRowAndColumnOfTheLargestScreen) {
    const ScreenText text(ScreenFrom("\x1b[100;190Hend \xa4\xa4\x1b[1;150Htop", ScreenBuffer(MaxScreenCols, MaxScreenRows)));
    EXPECT_EQ(text.Rows(), MaxScreenRows);
    EXPECT_EQ(text.Text().count(u'\n'), MaxScreenRows - 1);
    EXPECT_EQ(text.Row(99), QString(189, u' ') + U("end 中"));
    const int middle = text.OffsetAt({99, 194});
    EXPECT_EQ(text.CellOf(middle), (CellPos{99, 193}));
    EXPECT_EQ(text.WidthOf(middle), 2);
    EXPECT_EQ(text.CellOf(text.OffsetAt({0, 151})), (CellPos{0, 151}));
}

// --- offsets and cells ---------------------------------------------------------

// Row 2 reads "ab中文cd": a double-byte character is one character in two cells.
class MixedRow : public ::testing::Test {
protected:
    ScreenText text{ScreenFrom("\x1b[3;1Hab\xa4\xa4\xa4\xe5" "cd\x1b[3;5H", BlankScreen())};
    int start = text.RowStart(2);
};

TEST_F(MixedRow, EachCellMapsToItsCharacter) {
    const struct {
        int col;
        int offset;  // from the row's start
    } cells[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {8, 6}, {79, 6}};
    for (const auto& cell : cells)
        EXPECT_EQ(text.OffsetAt({2, cell.col}), start + cell.offset) << "column " << cell.col;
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
    EXPECT_EQ(ScreenText(ScreenFrom("\x1b[3;4H", ScreenFrom("\x1b[3;1Hab\xa4\xa4", BlankScreen()))).Caret(),
              start + 2)
        << "the cursor on a character's right half is on that character";
}

// A UTF-8 row "a中𠮷éb": a wide character over two cells, one outside the
// basic plane (two UTF-16 units), and e with a combining acute in one cell.
class Utf8Row : public ::testing::Test {
protected:
    ScreenText text{ScreenFrom("\x1b[3;1Ha\xe4\xb8\xad\xf0\xa0\xae\xb7" "e\xcc\x81" "b\x1b[3;5H",
                               BlankScreen(EncodingKind::Utf8))};
    int start = text.RowStart(2);
};

TEST_F(Utf8Row, CellsAndCharactersMapBothWays) {
    EXPECT_EQ(text.Row(2), U("a中𠮷e\u0301b"));
    const struct {
        int col;
        int offset;  // from the row's start
    } cells[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {6, 6}, {7, 7}};
    for (const auto& cell : cells)
        EXPECT_EQ(text.OffsetAt({2, cell.col}), start + cell.offset) << "column " << cell.col;
    // Both units of 𠮷, and e with its mark, are one character in its cells.
    const struct {
        int offset;
        int col;
        int width;
    } units[] = {{0, 0, 1}, {1, 1, 2}, {2, 3, 2}, {3, 3, 2}, {4, 5, 1}, {5, 5, 1}, {6, 6, 1}};
    for (const auto& u : units) {
        EXPECT_EQ(text.CellOf(start + u.offset), (CellPos{2, u.col})) << "offset " << u.offset;
        EXPECT_EQ(text.WidthOf(start + u.offset), u.width) << "offset " << u.offset;
    }
    EXPECT_EQ(text.Caret(), start + 2) << "the cursor on the right half of 𠮷 is on 𠮷";
}

TEST_F(Utf8Row, ACharacterIsAllItsUnits) {
    const struct {
        int offset;
        const char* piece;
    } pieces[] = {{1, "中"}, {2, "𠮷"}, {3, "𠮷"}, {4, "e\u0301"}, {5, "e\u0301"}, {6, "b"}};
    for (const auto& p : pieces) {
        const TextSpan span = text.SpanAt(start + p.offset, QAccessible::CharBoundary);
        EXPECT_EQ(text.Text().mid(span.start, span.end - span.start), U(p.piece)) << "offset " << p.offset;
    }
}

// --- pieces by boundary ----------------------------------------------------------

struct SpanCase {
    const char* name;
    int offset;  // in "ab 中文  cd\nxy\n..." (rows 0 and 1)
    QAccessible::TextBoundaryType boundary;
    const char* piece;
};
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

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

TEST(ScreenTextEnds, LastLineHasNoBreakAndTheEndIsEmpty) {
    const ScreenText text(ScreenFrom("\x1b[24;1Hend", BlankScreen()));
    const TextSpan line = text.SpanAt(text.Length() - 1, QAccessible::LineBoundary);
    EXPECT_EQ(text.Text().mid(line.start, line.end - line.start), U("end"));
    EXPECT_EQ(text.SpanAt(text.Length(), QAccessible::CharBoundary), (TextSpan{text.Length(), text.Length()}));
    EXPECT_EQ(text.SpanAt(7, QAccessible::NoBoundary), (TextSpan{0, text.Length()}));
}

// --- changes -----------------------------------------------------------------------

// Where something is in the text after: a row and the characters (code
// points, as screen readers count) before it in that row; -1 characters is
// the row's end. The news counts characters too.
struct TextPlace {
    int row;
    int chars;
};
int OffsetOf(const ScreenText& text, TextPlace place) {
    return place.chars < 0 ? text.CharacterOf(text.RowEnd(place.row)) : text.CharacterOf(text.RowStart(place.row)) + place.chars;
}

struct NewsCase {
    const char* name;
    std::string before;  // host bytes for the first screen
    std::string after;   // host bytes then, on top of it
    bool keyReply;
    NewsKind kind;
    std::vector<std::pair<const char*, const char*>> changes;  // removed, inserted, in the order told
    TextPlace lastAt;    // where the last change is
    TextPlace caret;
    EncodingKind encoding = EncodingKind::Big5Uao;
};
void PrintTo(const NewsCase& c, std::ostream* os) { *os << c.name; }

// UTF-8: 𠮷 F0A0AEB7 (D842 DFB7), 𠮶 F0A0AEB6 (D842 DFB6), 𤮷 F0A4AEB7 (D852 DFB7),
// 中 E4B8AD, 文 E69687, combining acute CC81.
// Big5: 中 A4A4, 文 A4E5, 丈 A456, 標題： BCD0 C344 A147, ＞ A1D6, 您有新信件 B17A A6B3 B773 AB48 A5F3,
// 有新訊息 A6B3 B773 B054 AEA7.
const NewsCase newsCases[] = {
    {"EchoAtTheRowEndIsAnInsertOfIt", "\x1b[22;5H\xa1\xd6 ", "x", true, NewsKind::Changes, {{"", "x"}}, {21, 6},
     {21, 7}},
    {"EchoMidRowIsTheOneCellItChanged", "\x1b[5;1Hid: [\x1b[30;47m     \x1b[m]\x1b[5;6H", "\x1b[30;47mx\x1b[m", true,
     NewsKind::Changes, {{" ", "x"}}, {4, 5}, {4, 6}},
    {"EchoInADoubleByteRowIsOneCharacter", "\x1b[3;1H\xbc\xd0\xc3\x44\xa1\x47\xa4\xa4", "\xa4\xe5", true,
     NewsKind::Changes, {{"", "文"}}, {2, 4}, {2, 5}},
    {"CharacterSharingItsLeadByteChangesWhole", "\xa4\xa4\xa4\xe5", "\x1b[1;3H\xa4\x56", true, NewsKind::Changes,
     {{"文", "丈"}}, {0, 1}, {0, 2}},
    {"ErasedCharacterIsARemoval", "abc", "\b \b", true, NewsKind::Changes, {{"c", ""}}, {0, 2}, {0, 2}},
    {"ErasedDoubleByteCharacterIsOneRemoval", "\xa4\xa4\xa4\xe5", "\b\b  \b\b", true, NewsKind::Changes,
     {{"文", ""}}, {0, 1}, {0, 1}},
    {"NearbyRowsAreOneChange", "one\r\ntwo\r\nthree", "\x1b[1;1HONE\x1b[3;1HTHREE", true, NewsKind::Changes,
     {{"one\ntwo\nthree", "ONE\ntwo\nTHREE"}}, {0, 0}, {2, 5}},
    {"PlacesFarApartOneChangeEachTheCursorsLast", "\x1b[24;1Hstatus: idle\x1b[2;1H> ", "\x1b[24;9Hbusy\x1b[2;3Hx",
     true, NewsKind::Changes, {{"idle", "busy"}, {"", "x"}}, {1, 2}, {1, 3}},
    {"ScreenDrawnAnewIsOneChange", "a\r\n\r\n\r\nb\r\n\r\n\r\nc\r\n\r\n\r\nd",
     "\x1b[H\x1b[2JA\r\n\r\n\r\nB\r\n\r\n\r\nC\r\n\r\n\r\nD", false, NewsKind::Changes,
     {{"a\n\n\nb\n\n\nc\n\n\nd", "A\n\n\nB\n\n\nC\n\n\nD"}}, {0, 0}, {9, 1}},
    {"ClearedScreenTakesOutEveryRowsText", "one\r\ntwo", "\x1b[H\x1b[2J", true, NewsKind::Changes,
     {{"one\ntwo", "\n"}}, {0, 0}, {0, 0}},
    // The host's menu: the mark and the cursor go one row down (a space over the old mark, LF, the new mark).
    {"ListMoveDownIsTheNewRowWhole", "\x1b[5;20H>  (A)nnounce\x1b[6;23H(B)oards\x1b[5;20H", " \b\n>\b", true,
     NewsKind::SelectedRow, {{">", " "}, {"                      (B)oards", "                   >  (B)oards"}},
     {5, 0}, {5, -1}},
    {"ListMoveUpIsTheNewRowWhole", "\x1b[5;23H(A)nnounce\x1b[6;20H>  (B)oards\x1b[6;20H",
     "\x1b[5;20H>\b\n \x1b[5;20H", true, NewsKind::SelectedRow,
     {{">", " "}, {"                      (A)nnounce", "                   >  (A)nnounce"}}, {4, 0}, {4, -1}},
    {"TwoRowsRewrittenWithTheCursorMovingAreNoSelection", "\x1b[1;1Hold title\x1b[3;1Hold text",
     "\x1b[1;1Hnew title\x1b[3;1Hnew text\x1b[3;9H", true, NewsKind::Changes,
     {{"old title\n\nold", "new title\n\nnew"}}, {0, 0}, {2, 8}},
    {"ReverseBarMoveIsTheLitRowWhole", "\x1b[5;1H\x1b[7m item one \x1b[m\r\n item two \x1b[24;80H",
     "\x1b[5;1H item one \r\n\x1b[7m item two \x1b[m\x1b[24;80H", true, NewsKind::SelectedRow,
     {{" item two", " item two"}}, {5, 0}, {5, -1}},
    {"ListMoveWithoutAKeyIsNoSelection", "\x1b[5;20H>  (A)nnounce\x1b[6;23H(B)oards\x1b[5;20H", " \b\n>\b", false,
     NewsKind::Changes, {{">  (A)nnounce\n                    ", "   (A)nnounce\n                   >"}}, {4, 19},
     {5, 19}},
    {"PoppedUpBoxIsAMessage", "\x1b[22;1Hprompt: ",
     "\x1b[10;20H+----------+\x1b[11;20H| \xb1\x7a\xa6\xb3\xb7\x73\xab\x48\xa5\xf3 |\x1b[12;20H+----------+\x1b[22;9H",
     false, NewsKind::Message,
     {{"\n\n",
       "                   +----------+\n                   | 您有新信件 |\n                   +----------+"}},
     {9, 0}, {11, -1}},
    {"BottomRowMessageIsToldLast", "\x1b[1;70H12:34\x1b[22;1Hprompt: ",
     "\x1b[1;74H5\x1b[24;1H\x1b[1;33m\xa6\xb3\xb7\x73\xb0\x54\xae\xa7\x1b[m\x1b[22;9H", false, NewsKind::Message,
     {{"4", "5"}, {"", "有新訊息"}}, {23, 0}, {23, -1}},
    {"ClockTickIsNoMessage", "\x1b[1;70H12:34\x1b[22;5H", "\x1b[1;74H5\x1b[22;5H", false, NewsKind::Changes,
     {{"4", "5"}}, {0, 73}, {21, -1}},
    {"ClockOverTheMinuteIsToldACharacterAtATime", "\x1b[1;70H12:34:59\x1b[22;5H", "\x1b[1;74H5:00\x1b[22;5H", false,
     NewsKind::Changes, {{"4:59", ""}, {"", "5"}, {"", ":"}, {"", "0"}, {"", "0"}}, {0, 76}, {21, -1}},
    {"ColoursAndCursorAloneAreNothing", "abc", "\x1b[31m\x1b[1;1Habc\x1b[5;5H", true, NewsKind::Nothing, {},
     {0, 0}, {4, -1}},
    // An echo put in before 𠮷 that shares its first unit: neither pair is cut.
    {"EchoInsertedBeforeAPlaneTwoCharacterKeepsItsPairs", "\xf0\xa0\xae\xb7\x1b[1;1H",
     "\x1b[2@\xf0\xa0\xae\xb6", true, NewsKind::Changes, {{"", "𠮶"}}, {0, 0}, {0, 1}, EncodingKind::Utf8},
    {"ChangeInARunOfPlaneTwoCharactersIsOneCharacter", "\xf0\xa0\xae\xb7\xf0\xa0\xae\xb7\xf0\xa0\xae\xb7",
     "\x1b[1;3H\xf0\xa0\xae\xb6", true, NewsKind::Changes, {{"𠮷", "𠮶"}}, {0, 1}, {0, 2}, EncodingKind::Utf8},
    // 𠮷 and 𤮷 share their second unit.
    {"PlaneTwoCharacterSharingItsLastUnitChangesWhole", "a\xf0\xa0\xae\xb7" "b",
     "\x1b[1;2H\xf0\xa4\xae\xb7", true, NewsKind::Changes, {{"𠮷", "𤮷"}}, {0, 1}, {0, 2},
     EncodingKind::Utf8},
    // 😀 F09F9880 (D83D DE00), two cells: counted once before the echo and the caret.
    {"EchoAfterAnEmojiCountsItOnce", "\xf0\x9f\x98\x80 hi", "x", true, NewsKind::Changes, {{"", "x"}}, {0, 4},
     {0, 5}, EncodingKind::Utf8},
    {"MessageAfterAnEmojiEndsAtItsCharacter", "\x1b[22;1H> ", "\x1b[24;1H\xf0\x9f\x98\x80 new mail\x1b[22;3H", false,
     NewsKind::Message, {{"", "\xf0\x9f\x98\x80 new mail"}}, {23, 0}, {23, -1}, EncodingKind::Utf8},
    {"MarkAddedToALetterShownChangesTheLetterWhole", "cafe", "\xcc\x81", true, NewsKind::Changes,
     {{"e", "e\u0301"}}, {0, 3}, {0, -1}, EncodingKind::Utf8},
    {"WideCharacterReplacedOnAUtf8RowIsThatCharacter", "a\xe4\xb8\xad" "b", "\x1b[1;2H\xe6\x96\x87", true,
     NewsKind::Changes, {{"中", "文"}}, {0, 1}, {0, 2}, EncodingKind::Utf8},
};

class ScreenTextNewsTable : public ::testing::TestWithParam<NewsCase> {};

TEST_P(ScreenTextNewsTable, WhatAScreenReaderIsTold) {
    const NewsCase& c = GetParam();
    const ScreenBuffer first = ScreenFrom(c.before, BlankScreen(c.encoding));
    const ScreenBuffer second = ScreenFrom(c.after, first);
    const ScreenText before(first), after(second);
    const ScreenNews news = ScreenTextNews(before, ShadedCells(first), after, ShadedCells(second), c.keyReply);
    EXPECT_EQ(news.kind, c.kind);
    ASSERT_EQ(news.changes.size(), c.changes.size());
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
        EXPECT_EQ(news.changes[i].removed, U(c.changes[i].first)) << "change " << i;
        EXPECT_EQ(news.changes[i].inserted, U(c.changes[i].second)) << "change " << i;
    }
    if (!news.changes.empty()) {
        EXPECT_EQ(news.changes.back().position, OffsetOf(after, c.lastAt));
    }
    EXPECT_EQ(news.caret, OffsetOf(after, c.caret));
    // Told in order, at their places in characters, the changes turn the
    // text before into the text after.
    std::u32string applied = before.Text().toStdU32String();
    for (const TextChange& change : news.changes) {
        const std::u32string removed = change.removed.toStdU32String();
        ASSERT_LE(static_cast<std::size_t>(change.position), applied.size());
        ASSERT_EQ(applied.substr(static_cast<std::size_t>(change.position), removed.size()), removed);
        applied.replace(static_cast<std::size_t>(change.position), removed.size(), change.inserted.toStdU32String());
    }
    EXPECT_EQ(QString::fromStdU32String(applied), after.Text());
}

INSTANTIATE_TEST_SUITE_P(, ScreenTextNewsTable, ::testing::ValuesIn(newsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
