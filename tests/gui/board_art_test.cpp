// Board art helpers without a window: copying the screen with its colours
// (and showing that copy again), pasted text as board bytes in each ESC
// mode, the pacer that sends a long paste, keys over double-byte
// characters and what a mouse-browsing click sends.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_keys.h"
#include "app/app_mouse_browsing.h"
#include "session/paste.h"
#include "session/selection.h"
#include "render/big5.h"
#include "render/painter.h"
#include "telnet/telnet_processor.h"
#include "terminal/interpreter.h"

namespace {

// Parses all bytes in one go on a cleared screen with a fresh ParserState, so nothing carries over
// from one call to the next and a test has to pass the complete output at once.
ScreenBuffer ScreenFrom(std::string_view bytes) {
    ScreenBuffer screen;
    ClearScreen(screen);
    ParserState state;
    ParseTerminalData(screen, state, bytes);
    return screen;
}

// UTF-8 with each ESC shown as "^[", so that a failure reads like the sequence.
std::string Visible(QString text) { return text.replace(u'\x1b', QStringLiteral("^[")).toStdString(); }

// Both ends of a CellRange are included, rows and columns counting from 0: the range {0, 1} to {0,
// 3} of "abcdef" is "bcd".
constexpr CellRange WholeScreen{{0, 0}, {ScreenRows - 1, ScreenCols - 1}};
constexpr CellRange FirstRow{{0, 0}, {0, ScreenCols - 1}};

// ---- colour copy: screens and their copies ----------------------------------

struct ColourCase {
    // Becomes the last part of the gtest name, so it has to be unique within the table and made of
    // letters, digits and underscores.
    const char* name;
    // A C string, so a case cannot contain a NUL byte: the rest would be cut off.
    const char* host;   // what the host sent (Big5)
    CellRange range;
    const char* copy;   // UTF-8, "^[" for ESC
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

// The rules these cases fix: a row starts from the default look and ends with a reset and a line
// break, so a colour running over two rows is written again in the second. A change writes just
// what differs (1;31 then 32), but switching an attribute off needs a reset first (0;32, or a bare
// reset for the default look). Blanks at the end of a row are dropped unless a background or
// reverse makes them visible. Where the foreground alone returns to the default, 37 is written
// rather than a reset.
const ColourCase ColourCases[] = {
    {"PlainTextEndsInAReset", "Hello   ", FirstRow, "Hello^[[m\n"},
    {"EmptyRowIsAReset", "", FirstRow, "^[[m\n"},
    {"BoldRed", "\x1b[1;31mRed\x1b[m plain", FirstRow, "^[[1;31mRed^[[m plain^[[m\n"},
    {"ColourChangeKeepsBold", "\x1b[1;31mA\x1b[32mB", FirstRow, "^[[1;31mA^[[32mB^[[m\n"},
    {"BoldOffResetsFirst", "\x1b[1;32mA\x1b[0;32mB", FirstRow, "^[[1;32mA^[[0;32mB^[[m\n"},
    {"BlinkThenReverse", "\x1b[5mB\x1b[7mR", FirstRow, "^[[5mB^[[7mR^[[m\n"},
    {"UnderlineAndBackground", "\x1b[4;33;44mU", FirstRow, "^[[4;33;44mU^[[m\n"},
    {"AllEightBrightForegrounds", "\x1b[1;30m0\x1b[31m1\x1b[32m2\x1b[33m3\x1b[34m4\x1b[35m5\x1b[36m6\x1b[37m7",
     FirstRow, "^[[1;30m0^[[31m1^[[32m2^[[33m3^[[34m4^[[35m5^[[36m6^[[37m7^[[m\n"},
    {"AllEightBackgrounds", "\x1b[40m0\x1b[41m1\x1b[42m2\x1b[43m3\x1b[44m4\x1b[45m5\x1b[46m6\x1b[47m7", FirstRow,
     "0^[[41m1^[[42m2^[[43m3^[[44m4^[[45m5^[[46m6^[[47m7^[[m\n"},
    {"ColouredBlanksAtTheEndStay", "X\x1b[44m   \x1b[m   ", FirstRow, "X^[[44m   ^[[m\n"},
    {"ReversedBlanksAtTheEndStay", "X\x1b[7m  \x1b[m ", FirstRow, "X^[[7m  ^[[m\n"},
    {"BlanksWithOnlyAColourAreDropped", "X\x1b[31m   ", FirstRow, "X^[[m\n"},
    {"Big5PairInOneColour", "\x1b[36m\xa4\xa4\xa4\xe5", FirstRow, "^[[36m中文^[[m\n"},
    {"PairWithHalvesInTwoColoursTakesTheFirst", "\x1b[31m\xa4\x1b[32m\xa4!", FirstRow, "^[[31m中^[[32m!^[[m\n"},
    {"UaoCharacter", "\x1b[35m\xc8\xb8", FirstRow, "^[[35m・^[[m\n"},
    {"PartOfARow", "ab\x1b[31mcd\x1b[mef", {{0, 1}, {0, 3}}, "b^[[31mcd^[[m\n"},
    {"EndsOnTheRangeNotOnTheRow", "\x1b[33mabc\x1b[44mdef", {{0, 0}, {0, 3}}, "^[[33mabc^[[44md^[[m\n"},
    {"TwoRowsEachStartFromTheDefault", "\x1b[1;31mone\r\ntwo", {{0, 0}, {1, ScreenCols - 1}},
     "^[[1;31mone^[[m\n^[[1;31mtwo^[[m\n"},
    {"RangeStartsInTheSecondRow", "top\r\n\x1b[32mgreen  \x1b[mend", {{1, 2}, {1, ScreenCols - 1}},
     "^[[32meen  ^[[37mend^[[m\n"},
};

class ColourCopyTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourCopyTest, WritesTheLookAsSgr) {
    const ColourCase& c = GetParam();
    const ScreenBuffer screen = ScreenFrom(c.host);
    // Visible() goes over the actual text because the expected copies are written with "^[" in
    // place of ESC.
    EXPECT_EQ(Visible(SelectionColourText(screen, c.range)), c.copy);
}

INSTANTIATE_TEST_SUITE_P(Screens, ColourCopyTest, ::testing::ValuesIn(ColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColourCopy, WholeScreenIsEveryRowAndPlainCopyStaysPlain) {
    const ScreenBuffer screen = ScreenFrom("\x1b[H\x1b[1;33;41mtop\x1b[24;1H\x1b[mbottom");
    std::string expected = "^[[1;33;41mtop^[[m\n";
    // Rows 1 to 22 are empty and give a bare reset each; with the first and last row that makes 24
    // lines.
    for (int row = 1; row < ScreenRows - 1; ++row) expected += "^[[m\n";
    expected += "bottom^[[m\n";
    EXPECT_EQ(Visible(SelectionColourText(screen, WholeScreen)), expected);
    // The plain copy puts its 23 breaks between the rows and none after the last, unlike the
    // colour copy, which ends each row with one.
    EXPECT_EQ(SelectionText(screen, WholeScreen).toStdString(), "top" + std::string(ScreenRows - 1, '\n') + "bottom");
}

// What a reader of the screen sees in a cell: its character (at the first
// cell of a pair, nothing at the second) and its look, the look of a pair
// being its first cell's; a blank that shows only black looks the same in
// any colour.
struct CellLook {
    // Empty at the second cell of a pair, which keeps it distinct from a blank, whose character is
    // a space.
    QString character;
    CellAttr attr;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

CellLook LookAt(const ScreenBuffer& screen, int row, int col) {
    const std::string_view text = RowText(screen, row);
    // Cells past the row's text count as default blanks. The copy drops invisible blanks at the
    // end of a row, so the two screens may differ in row length and still look the same.
    if (col >= static_cast<int>(text.size())) return {QStringLiteral(" "), DefaultAttr};
    const CellRange character = CharacterAt(screen, {row, col});
    // Taken from the first cell of the character even when col is the second, since the copy can
    // give a pair just one colour.
    const CellAttr attr = screen.attr[row][character.first.col];
    if (character.first.col != col) return {QString(), attr};
    const int width = character.last.col - character.first.col + 1;
    const QString shown = Big5ToUnicode(text.substr(static_cast<std::size_t>(col), static_cast<std::size_t>(width)));
    // A blank on the default background without reverse or underline shows no foreground, so its
    // colour is levelled out. Without this, red blanks that the copy rightly drops would count as
    // a difference.
    if (shown == u" " && attr.bg == DefaultAttr.bg && !attr.reverse && !attr.underline)
        return {shown, DefaultAttr};
    return {shown, attr};
}

// The copy, as a terminal shows it after `cat` (LF as CR LF), on a fresh screen.
ScreenBuffer ShownAgain(const QString& copy) {
    QString lines = copy;
    // The colour copy of a whole screen has 24 line breaks; 23 are enough to reach the last row.
    lines.chop(1);  // the last line break would scroll the first row away
    // A line feed alone moves down without returning to column 0, so each row would start where
    // the one above ended.
    lines.replace(u'\n', QStringLiteral("\r\n"));
    return ScreenFrom(UnicodeToBig5Uao(lines));
}

TEST(ColourCopy, ShownAgainInATerminalLooksLikeTheBoardArt) {
    const std::filesystem::path corpus = ZBBS_CORPUS_DIR;
    // Recorded art: two colours inside one character, blink, reverse, box characters.
    for (const char* file : {"pttbbs-etc/chickens/nohp", "pttbbs-etc/chickens/nofood", "pttbbs-etc/angel_usage2",
                             "pttbbs-etc/Logout", "pttbbs-articles/z6ibbs.1.txt"}) {
        std::ifstream in(corpus / file, std::ios::binary);
        // A missing recording ends the test here, so the files after it in the list are not
        // compared.
        ASSERT_TRUE(in) << "missing " << (corpus / file);
        std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // As a board shows a file: CR before each LF.
        std::string host;
        // Without the CR the art's lines would be drawn as a staircase.
        for (char c : art) host += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const ScreenBuffer board = ScreenFrom(host);
        const ScreenBuffer shown = ShownAgain(SelectionColourText(board, WholeScreen));
        // Counts all differing cells of a file while just the first three are reported one by one;
        // the increment is behind the &&, so equal cells leave it alone.
        int differing = 0;
        for (int row = 0; row < ScreenRows; ++row)
            for (int col = 0; col < ScreenCols; ++col)
                if (!(LookAt(board, row, col) == LookAt(shown, row, col)) && differing++ < 3)
                    ADD_FAILURE() << file << ": row " << row << " col " << col << " differs";
        EXPECT_EQ(differing, 0) << file;
    }
}

// ---- paste conversion ---------------------------------------------------------

struct PasteCase {
    const char* name;
    const char* text;  // UTF-8
    // What becomes of ESC: CtrlU sends the byte 15 hex in its place, Esc keeps it, and Strip
    // removes that one byte and leaves the rest of the sequence, such as "[1;31m", as text.
    PasteEscape escape;
    // Expected bytes in Big5-UAO. CR LF, LF and CR each turn into one CR, so "\r\n" gives one and
    // "\n\n" gives two.
    std::string bytes;
    // Characters sent as "?" for want of a code, counted once each even when they take two UTF-16
    // units: 😀 and ᄀ make 2, while a "?" that was pasted adds nothing.
    int unmappable;
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }

// 中 is A4 A4; 😀 and ᄀ have no Big5-UAO code.
const PasteCase PasteCases[] = {
    {"EscAsCtrlU", "\x1b[1;31m中\x1b[m", PasteEscape::CtrlU, "\x15[1;31m\xa4\xa4\x15[m", 0},
    {"EscAsItIs", "\x1b[1;31m中\x1b[m", PasteEscape::Esc, "\x1b[1;31m\xa4\xa4\x1b[m", 0},
    {"EscStripped", "\x1b[1;31m中\x1b[m", PasteEscape::Strip, "[1;31m\xa4\xa4[m", 0},
    // An ESC ends a copied colour line as often as it starts one.
    {"EscLastAsCtrlU", "\x1b[1;31m中\x1b", PasteEscape::CtrlU, "\x15[1;31m\xa4\xa4\x15", 0},
    {"EscAloneAsCtrlU", "\x1b", PasteEscape::CtrlU, "\x15", 0},
    {"EscLastStripped", "中\x1b", PasteEscape::Strip, "\xa4\xa4", 0},
    {"LineBreaksOfEachKindAreOneCR", "a\r\nb\nc\rd\n\ne", PasteEscape::CtrlU, "a\rb\rc\rd\r\re", 0},
    {"OutsideBig5UaoIsCountedPerCharacter", "a😀中ᄀ?", PasteEscape::CtrlU, "a?\xa4\xa4??", 2},
    {"UaoCharacter", "・ω", PasteEscape::Esc, "\xc8\xb8\xa3\x73", 0},
    {"EmptyText", "", PasteEscape::Esc, "", 0},
};

class PasteConversionTest : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteConversionTest, GivesTheBoardBytes) {
    const PasteCase& c = GetParam();
    const PasteBytes result = PasteBytesFor(QString::fromUtf8(c.text), c.escape);
    // Compared as hex, because control bytes and Big5 pairs would be unreadable in a failure
    // message.
    EXPECT_EQ(QByteArray::fromStdString(result.bytes).toHex(' '), QByteArray::fromStdString(c.bytes).toHex(' '));
    EXPECT_EQ(result.unmappable, c.unmappable);
}

INSTANTIATE_TEST_SUITE_P(Texts, PasteConversionTest, ::testing::ValuesIn(PasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasteConversion, SiteNamesTheEscModeExactly) {
    EXPECT_EQ(PasteEscapeNamed("ctrl-u"), PasteEscape::CtrlU);
    EXPECT_EQ(PasteEscapeNamed("esc"), PasteEscape::Esc);
    EXPECT_EQ(PasteEscapeNamed("strip"), PasteEscape::Strip);
    // Case, a missing hyphen and a trailing blank all matter: such a name gives nullopt, as the
    // empty one does, and is not replaced by a default mode.
    for (const char* other : {"", "ESC", "ctrl-U", "ctrlu", "strip "}) EXPECT_EQ(PasteEscapeNamed(other), std::nullopt) << other;
}

// ---- the pacer ----------------------------------------------------------------------

// What a pacer handed out, piece by piece, until `done` holds.
struct PacerRecord {
    // Has to be connected before Start(), which hands out the first piece before it returns. The
    // lambdas keep `this`, so a record must not be copied or moved and has to live as long as the
    // pacer may still emit.
    explicit PacerRecord(PastePacer& pacer) {
        QObject::connect(&pacer, &PastePacer::Chunk, [this](const QByteArray& bytes) { pieces.push_back(bytes); });
        QObject::connect(&pacer, &PastePacer::Progress,
                         [this](qsizetype sent, qsizetype total) { progress.push_back({sent, total}); });
    }
    std::vector<QByteArray> pieces;
    // Bytes sent so far and the total, one pair for each Progress signal.
    std::vector<std::pair<qsizetype, qsizetype>> progress;
};

TEST(PastePacer, SendsWholeCharactersInPiecesWithProgress) {
    // 1023 ASCII bytes, then pairs: the pair at 1023 would cross the limit.
    std::string paste(1023, 'a');
    // 600 pairs are 1200 bytes, which makes 2223 in all. The pieces are 1023 bytes, then 1024 (512
    // pairs), then the remaining 176 (88 pairs).
    for (int i = 0; i < 600; ++i) paste += "\xa4\xa4";
    PastePacer pacer;
    PacerRecord record(pacer);
    pacer.Start(paste);
    // No event loop has run since Start(), so this piece was emitted from inside the call; the
    // others need the loop that the wait below runs.
    ASSERT_EQ(record.pieces.size(), 1u) << "the first piece goes at once";
    EXPECT_TRUE(pacer.Running());
    QTRY_VERIFY_WITH_TIMEOUT(!pacer.Running(), 10000);
    ASSERT_EQ(record.pieces.size(), 3u);
    // One byte short of the limit of 1024: filling it would send the first half of a pair here and
    // its second half in the next piece.
    EXPECT_EQ(record.pieces[0].size(), 1023);
    EXPECT_EQ(record.pieces[1].size(), 1024);
    EXPECT_EQ(record.pieces[2].size(), 1200 - 1024);
    EXPECT_EQ(record.pieces[0] + record.pieces[1] + record.pieces[2], QByteArray::fromStdString(paste));
    // The sent count is a running sum, 1023 + 1024 = 2047 and 2047 + 176 = 2223, so the last entry
    // has both numbers equal.
    const std::vector<std::pair<qsizetype, qsizetype>> progress = {{1023, 2223}, {2047, 2223}, {2223, 2223}};
    EXPECT_EQ(record.progress, progress);
}

// The first 1024 bytes leave during Start(), before Stop() can act; the other 1976 are dropped.
// The record therefore ends with three pieces: that first one, "next" and "last".
TEST(PastePacer, StopDropsTheRestAndTheNextPasteStartsAfresh) {
    PastePacer pacer;
    PacerRecord record(pacer);
    QSignalSpy stopped(&pacer, &PastePacer::Stopped);
    pacer.Start(std::string(3000, 'x'));
    pacer.Stop();
    EXPECT_FALSE(pacer.Running());
    ASSERT_EQ(stopped.count(), 1);
    // Stopped carries how much had gone out and how much there was, in the order Progress uses.
    EXPECT_EQ(stopped[0][0].value<qsizetype>(), 1024);
    EXPECT_EQ(stopped[0][1].value<qsizetype>(), 3000);
    // A paste after it goes out alone, and nothing of the stopped one follows it.
    pacer.Start("next");
    QTRY_VERIFY_WITH_TIMEOUT(!pacer.Running(), 10000);
    pacer.Start("last");
    // Waits for three or more pieces, and the check after it asks for exactly three, so a leftover
    // piece of the stopped paste would be noticed.
    QTRY_VERIFY_WITH_TIMEOUT(record.pieces.size() >= 3, 10000);
    ASSERT_EQ(record.pieces.size(), 3u);
    EXPECT_EQ(record.pieces[1], "next");
    EXPECT_EQ(record.pieces[2], "last");
}

// Start() during a running paste adds to it instead of replacing it, without a second run.
TEST(PastePacer, APasteWhileOneRunsFollowsIt) {
    PastePacer pacer;
    PacerRecord record(pacer);
    pacer.Start(std::string(1500, 'a'));
    pacer.Start("b");
    QTRY_VERIFY_WITH_TIMEOUT(!pacer.Running(), 10000);
    // The pieces are joined first, since it does not matter here whether "b" shares a piece with
    // the last of the 1500 bytes.
    QByteArray all;
    for (const QByteArray& piece : record.pieces) all += piece;
    EXPECT_EQ(all, QByteArray(1500, 'a') + "b");
    // The second paste raises the total of the running one: 1500 + 1 = 1501.
    EXPECT_EQ(record.progress.back(), (std::pair<qsizetype, qsizetype>{1501, 1501}));
}

// ---- double-byte keys -----------------------------------------------------------------

struct RepeatCase {
    const char* name;
    int col;  // cursor column on the row "中a文b" + "中" at the row's end
    int left;   // times Left and Backspace are sent
    int right;  // times Right and Delete are sent
};

void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

// Row: 中(0-1) a(2) 文(3-4) b(5) ... 中(78-79).
const RepeatCase RepeatCases[] = {
    {"StartOfRowBeforeAPair", 0, 1, 2},
    {"BetweenPairAndAscii", 2, 2, 1},
    {"MiddleBeforeAPairAfterAscii", 3, 1, 2},
    {"MiddleAfterAPair", 5, 2, 1},
    {"OnTheSecondHalfOfAPair", 4, 1, 1},
    {"PastTheText", 40, 1, 1},
    {"EndOfRowOnThePair", 78, 1, 2},
    {"EndOfRowOnTheLastCell", 79, 1, 1},
};

class DoubleByteKeyTest : public ::testing::TestWithParam<RepeatCase> {};

// The count depends on the character the key would cross. At column 2 the pair lies to the left,
// so Left and Backspace give 2, while Right and Delete meet "a" and give 1; at column 3 it is the
// other way round. On the second half of a pair both directions give 1, as they do on blanks.
TEST_P(DoubleByteKeyTest, SendsTwiceOverAPair) {
    const RepeatCase& c = GetParam();
    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, "\xa4a" and "\xe5b" would each be read as one escape. Column 79 in the sequence is
    // column 78 here, so the last pair fills cells 78 and 79.
    ScreenBuffer screen = ScreenFrom("\xa4\xa4" "a\xa4\xe5" "b\x1b[1;79H\xa4\xa4");
    // Everything was written on the first row, so just the column has to be set for the case.
    screen.cursorCol = c.col;
    EXPECT_EQ(KeyRepeatOverPair(screen, Qt::Key_Left), c.left);
    EXPECT_EQ(KeyRepeatOverPair(screen, Qt::Key_Backspace), c.left);
    EXPECT_EQ(KeyRepeatOverPair(screen, Qt::Key_Right), c.right);
    EXPECT_EQ(KeyRepeatOverPair(screen, Qt::Key_Delete), c.right);
    // A vertical move crosses no character on the row, so it is sent once whatever the cursor
    // stands on.
    EXPECT_EQ(KeyRepeatOverPair(screen, Qt::Key_Up), 1);
}

INSTANTIATE_TEST_SUITE_P(Cursor, DoubleByteKeyTest, ::testing::ValuesIn(RepeatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- mouse browsing -----------------------------------------------------------------

struct BrowseCase {
    const char* name;
    // Row and column from 0, unlike the positions in the host's sequences, which count from 1.
    CellPos click;
    BrowseAction action;
    // Entering a row takes one arrow for each row between the host's cursor and the click, then
    // Right: a click on row 13 with the cursor on row 10 gives three Down and a Right. In such a
    // list columns 0 to 5 are the margin that goes back.
    const char* keys;
};

void PrintTo(const BrowseCase& c, std::ostream* out) { *out << c.name; }

// A menu with its rows 2..21 written and the host's cursor on row 10.
const BrowseCase BrowseCases[] = {
    {"RowBelowTheCursor", {13, 20}, BrowseAction::Enter, "\x1b[B\x1b[B\x1b[B\x1b[C"},
    {"RowAboveTheCursor", {8, 40}, BrowseAction::Enter, "\x1b[A\x1b[A\x1b[C"},
    {"TheCursorRow", {10, 79}, BrowseAction::Enter, "\x1b[C"},
    {"LeftMarginGoesBack", {10, 5}, BrowseAction::Back, "\x1b[D"},
    {"FirstColumnAfterTheMargin", {12, 6}, BrowseAction::Enter, "\x1b[B\x1b[B\x1b[C"},
    {"TopRowPagesUp", {0, 40}, BrowseAction::PageUp, "\x1b[5~"},
    {"SecondRowPagesUpInTheMarginToo", {1, 0}, BrowseAction::PageUp, "\x1b[5~"},
    {"BottomRowPagesDown", {23, 3}, BrowseAction::PageDown, "\x1b[6~"},
    {"BlankRowDoesNothing", {22, 30}, BrowseAction::None, ""},
    {"OffTheScreen", {24, 30}, BrowseAction::None, ""},
};

class MouseBrowsingTest : public ::testing::TestWithParam<BrowseCase> {};

TEST_P(MouseBrowsingTest, SendsTheKeysOfTheClick) {
    const BrowseCase& c = GetParam();
    std::string menu;
    // Host rows 3 to 22 are screen rows 2 to 21, which leaves row 22 blank for the case that does
    // nothing.
    for (int row = 3; row <= 22; ++row) menu += "\x1b[" + std::to_string(row) + ";3H  item " + std::to_string(row);
    // Host row 11 is screen row 10. The cursor is placed last, because writing the items moves it.
    ScreenBuffer screen = ScreenFrom(menu + "\x1b[11;1H");
    // The action and the keys come from separate calls with the same screen and click, so both are
    // checked: a click must send what its action announces.
    EXPECT_EQ(BrowseActionAt(screen, c.click), c.action);
    EXPECT_EQ(QByteArray::fromStdString(BrowseKeys(screen, c.click)).toHex(' '), QByteArray(c.keys).toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Clicks, MouseBrowsingTest, ::testing::ValuesIn(BrowseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen after step `last` of a recorded walk, its telnet commands taken out.
ScreenBuffer RecordedScreen(const char* walk, int last) {
    const std::filesystem::path folder = std::filesystem::path(ZBBS_CORPUS_DIR) / "pttbbs-session" / walk;
    std::vector<std::filesystem::path> steps;
    // Other files in the folder are passed over, so they do not shift the step numbers.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".bin") steps.push_back(entry.path());
    // directory_iterator gives no particular order. A step is the index in this sorted list, from
    // 0, so the file names have to sort in the order they were recorded.
    std::sort(steps.begin(), steps.end());
    // One processor serves the whole walk, as it would a single connection. Nothing here uses what
    // it leaves in answers.
    TelnetProcessor telnet;
    std::string data, answers;
    // The step `last` is included. A number beyond the recording is no error: the screen after the
    // final step comes back.
    for (int step = 0; step <= last && step < static_cast<int>(steps.size()); ++step) {
        std::ifstream in(steps[static_cast<std::size_t>(step)], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        telnet.Process(bytes, data, answers);
    }
    return ScreenFrom(data);
}

struct RecordedClickCase {
    const char* name;
    const char* walk;
    // Index of the last recorded step to play, as RecordedScreen counts them; the earlier ones are
    // played too, because a step may redraw just part of the screen.
    int step;
    CellPos click;
    BrowseAction action;
    const char* keys;
};

void PrintTo(const RecordedClickCase& c, std::ostream* out) { *out << c.name; }

// In the reader the whole width pages, so column 0 gives PageUp here and not the Back it gives in
// a list; row 5 pages up, rows 12 and 16 down. In the lists the number of arrows tells where the
// host's cursor is: seven Up from a click on row 12 put it on row 19 of the main menu, and two
// Down to row 5 put it on row 3 of the board list.
const RecordedClickCase RecordedClickCases[] = {
    // Page 1 of the long article; the host's cursor waits on the footer.
    {"ReaderTextUpperHalfPagesUp", "article-reader", 7, {5, 40}, BrowseAction::PageUp, "\x1b[5~"},
    {"ReaderLeftEdgePagesUpToo", "article-reader", 7, {3, 0}, BrowseAction::PageUp, "\x1b[5~"},
    {"ReaderTextLowerHalfPagesDown", "article-reader", 7, {16, 30}, BrowseAction::PageDown, "\x1b[6~"},
    {"ReaderHeaderPagesUp", "article-reader", 7, {0, 10}, BrowseAction::PageUp, "\x1b[5~"},
    {"ReaderFooterPagesDown", "article-reader", 7, {23, 10}, BrowseAction::PageDown, "\x1b[6~"},
    {"ReaderLastPageStillPages", "article-reader", 16, {12, 40}, BrowseAction::PageDown, "\x1b[6~"},
    // Back in the article list: a list again, the cursor on the article read.
    {"ArticleListRowOpens", "article-reader", 17, {13, 30}, BrowseAction::Enter, "\x1b[A\x1b[C"},
    {"ArticleListColumnTitlesDoNothing", "article-reader", 17, {2, 30}, BrowseAction::None, ""},
    {"ArticleListBlankRowBelowDoesNothing", "article-reader", 17, {18, 30}, BrowseAction::None, ""},
    // The board list (cursor on its first board, row 4).
    {"BoardListRowOpens", "list-navigation", 13, {5, 20}, BrowseAction::Enter, "\x1b[B\x1b[B\x1b[C"},
    {"BoardListColumnTitlesDoNothing", "list-navigation", 13, {2, 20}, BrowseAction::None, ""},
    // The class list under its art.
    {"ClassListArtDoesNothing", "list-navigation", 12, {3, 60}, BrowseAction::None, ""},
    {"ClassListRowOpens", "list-navigation", 12, {8, 30}, BrowseAction::Enter, "\x1b[B\x1b[C"},
    // The main menu, cursor on (X)yz.
    {"MenuRowOpens", "list-navigation", 9, {12, 30}, BrowseAction::Enter,
     "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[C"},
    {"MenuBlankRowAboveDoesNothing", "list-navigation", 9, {6, 30}, BrowseAction::None, ""},
    {"MenuStatusRowIsTheBottomRow", "list-navigation", 9, {23, 30}, BrowseAction::PageDown, "\x1b[6~"},
};

class RecordedClickTest : public ::testing::TestWithParam<RecordedClickCase> {};

TEST_P(RecordedClickTest, SendsTheKeysOfTheClick) {
    const RecordedClickCase& c = GetParam();
    // Each case replays its walk from the first step, so the cases do not depend on each other or
    // on their order.
    const ScreenBuffer screen = RecordedScreen(c.walk, c.step);
    EXPECT_EQ(BrowseActionAt(screen, c.click), c.action);
    EXPECT_EQ(QByteArray::fromStdString(BrowseKeys(screen, c.click)).toHex(' '), QByteArray(c.keys).toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedClickTest, ::testing::ValuesIn(RecordedClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MouseBrowsing, OnlyTheReaderHasTheReadersFooter) {
    // Steps 7 to 16 are the long article page by page, the first and last page included, where a
    // footer test is most likely to slip.
    for (int step = 7; step <= 16; ++step)
        EXPECT_TRUE(ShowsReader(RecordedScreen("article-reader", step))) << "step " << step;
    // The screens just before and just after the article: lists, which must not be taken for the
    // reader even though text fills them too.
    for (int step : {6, 17, 18})
        EXPECT_FALSE(ShowsReader(RecordedScreen("article-reader", step))) << "step " << step;
    EXPECT_TRUE(ShowsReader(RecordedScreen("article-reader", 19)));  // the one-page article
}

// Compares the pointers by what they look like, so two actions that share a picture fail even if
// they are built as separate cursors. Bitmap cursors need a QGuiApplication, though no window.
TEST(MouseBrowsing, EachActionHasItsOwnPointer) {
    const BrowseAction actions[] = {BrowseAction::None, BrowseAction::Enter, BrowseAction::Back,
                                    BrowseAction::PageUp, BrowseAction::PageDown};
    std::vector<QImage> looks;
    for (BrowseAction action : actions) {
        const QCursor pointer = BrowsePointer(action);
        // A cursor with one of the system shapes has no pixmap to compare, so a 1x1 image takes
        // its place; its size alone sets it apart from a larger bitmap.
        looks.push_back(pointer.shape() == Qt::BitmapCursor ? pointer.pixmap().toImage()
                                                             : QImage(1, 1, QImage::Format_Mono));
        if (pointer.shape() != Qt::BitmapCursor) looks.back().fill(static_cast<uint>(pointer.shape()));
    }
    // Starting j after i compares each two pointers once, ten comparisons for the five actions.
    for (std::size_t i = 0; i < looks.size(); ++i)
        for (std::size_t j = i + 1; j < looks.size(); ++j) EXPECT_NE(looks[i], looks[j]) << i << " and " << j;
}

}  // namespace
