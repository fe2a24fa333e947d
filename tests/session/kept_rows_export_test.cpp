// Kept rows written out: ANSI that gives back the very cells it was made
// from (two-colour characters included) on the board art of a real host,
// HTML that shows the colours and keeps peer text as text, and plain text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "session/kept_rows_export.h"
#include "terminal/interpreter.h"

namespace {

namespace fs = std::filesystem;

// Runs host bytes through the terminal parser into a screen, keeps its rows and checks what the
// three exporters make of them. For ANSI the exported bytes are shown on a fresh screen, whose
// rows must match the first ones up to trailing blanks. HTML and plain text are compared with
// expected text instead. Each screen starts with its own parser state, so no look carries over.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Host bytes with LF line ends, as a terminal shows them after CR LF.
ScreenBuffer Shown(const std::string& bytes, const Encoding& encoding = Encoding()) {
    // Without the CR a line feed would only move down, and the next line would start in the column
    // where the last one ended.
    std::string withCr;
    for (const char c : bytes) withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ScreenBuffer screen;
    SetEncoding(screen, encoding);
    ParserState state;
    ParseTerminalData(screen, state, withCr);
    return screen;
}

std::vector<KeptRow> Rows(const ScreenBuffer& screen) {
    std::vector<KeptRow> rows;
    for (int row = 0; row < ScreenRows; ++row) rows.push_back(KeepRow(screen, row));
    return rows;
}

// The cells of a row up to its last one that shows anything.
std::vector<KeptCell> ShownCells(const KeptRow& row) {
    std::vector<KeptCell> cells = row.cells;
    // A blank that is reversed, underlined or on a coloured background still shows, so a space
    // with bg 44 ends the trimming. The foreground of a plain blank doesn't count.
    while (!cells.empty() && cells.back().byte == ' ' && cells.back().bg == 40 &&
           !(cells.back().flags & (KeptFlags::Reverse | KeptFlags::Underline)))
        cells.pop_back();
    return cells;
}

class AnsiRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(AnsiRoundTrip, GivesBackEveryShownCellWithItsLook) {
    const std::string art = ReadFile(fs::path(ZBBS_CORPUS_DIR) / "pttbbs-etc" / GetParam());
    // ReadFile gives an empty string for a file it can't open, so a wrong path stops here.
    ASSERT_FALSE(art.empty());
    const std::vector<KeptRow> rows = Rows(Shown(art));
    int twoColour = 0;
    // A byte from 0x80 up starts a character of two cells, and ++c steps over the second: A4 A4 A4
    // E5 is looked at from cells 0 and 2, not 1. The test on c + 1 keeps the next cell in range,
    // also for a row without cells.
    for (const KeptRow& row : rows)
        for (std::size_t c = 0; c + 1 < row.cells.size(); ++c)
            if (row.cells[c].byte >= 0x80 && !(KeptAttr(row.cells[c]) == KeptAttr(row.cells[c + 1]))) ++twoColour, ++c;
            else if (row.cells[c].byte >= 0x80) ++c;
    // Without such a character the round trip would pass even if colour changes inside one were
    // lost.
    ASSERT_GT(twoColour, 0) << "the art has characters in two colours";

    const QByteArray ansi = RowsAnsi(rows);
    const std::vector<KeptRow> again = Rows(Shown(ansi.toStdString()));
    for (int row = 0; row < ScreenRows; ++row) EXPECT_EQ(ShownCells(again[row]), ShownCells(rows[row])) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(BoardArt, AnsiRoundTrip,
                         ::testing::Values("chickens/nohp", "chickens/nofood", "angel_usage2", "angel_offline2"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest names take only letters, digits and underscores, so
                             // chickens/nohp becomes chickens_nohp.
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(RowsAnsi, KeepsTheChangeBetweenTheTwoBytesOfACharacter) {
    const std::vector<KeptRow> rows = Rows(Shown("\x1b[31m\xA4\x1b[32m\x40\x1b[m"));
    EXPECT_EQ(RowsAnsi(std::span(rows).first(1)), QByteArray("\x1b[31m\xA4\x1b[32m\x40\x1b[m"));
}

struct HtmlCase {
    const char* name;
    const char* bytes;     // what the host sent
    const char* contains;  // in the page
    const char* absent;    // never in the page ("" for nothing)
};

void PrintTo(const HtmlCase& c, std::ostream* out) { *out << c.name; }

// Bright changes the foreground only: 1;31;44 gives #ff0000 on #000080. Reverse with 32 puts
// #008000 behind and the default black in front. Halves with different backgrounds share one
// gradient cut at 50%. The web address ends before the quote, and its & is escaped in both the
// link and the text.
const HtmlCase HtmlCases[] = {
    {"PeerMarkupIsText", "<script>alert(\"&\")</script>", "&lt;script&gt;alert(&quot;&amp;&quot;)&lt;/script&gt;",
     "<script>"},
    {"ColoursAsStyles", "\x1b[1;31;44mX", "color:#ff0000;background-color:#000080\">X", ""},
    {"ReverseSwapsColours", "\x1b[7;32mR", "color:#000000;background-color:#008000\">R", ""},
    {"TwoBackgroundsOfOneCharacter", "\xA4\x1b[41m\x40", "linear-gradient(to right,#000000 50%,#800000 50%)", ""},
    {"Blinking", "\x1b[5mB", "class=\"blink\">B", ""},
    {"WebAddressesAreLinks", "see http://example.org/?a=1&b=2\" onclick=\"x",
     "<a href=\"http://example.org/?a=1&amp;b=2\"><span style=\"color:#c0c0c0;background-color:#000000\">http://example.org/?a=1&amp;b=2</span></a>",
     "\" onclick"},
};

class RowsHtmlTest : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(RowsHtmlTest, ShowsTheRowsAsTheyLook) {
    const HtmlCase& c = GetParam();
    const std::vector<KeptRow> rows = Rows(Shown(c.bytes));
    const QString html = RowsHtml(std::span(rows).first(1), QStringLiteral("<title> & more"));
    EXPECT_TRUE(html.contains(QString::fromUtf8(c.contains))) << html.toStdString();
    // Every text contains the empty string, so a case with nothing to rule out would fail this
    // check.
    if (*c.absent) {
        EXPECT_FALSE(html.contains(QString::fromUtf8(c.absent))) << html.toStdString();
    }
    EXPECT_TRUE(html.contains(QStringLiteral("<title>&lt;title&gt; &amp; more</title>")));
}

INSTANTIATE_TEST_SUITE_P(Looks, RowsHtmlTest, ::testing::ValuesIn(HtmlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RowsPlainText, OneLinePerRowWithoutTrailingBlanksJoiningRowsTheTextRanOnInto) {
    std::string wide(80, 'a');
    // The 80 letters fill row 1, so "b" runs on into row 2 without a line feed and the copy joins
    // them. "end" is row 3, which makes four rows but three lines.
    const ScreenBuffer screen = Shown("\xA4\xA4\xA4\xE5  \n" + wide + "b   \nend");
    const std::vector<KeptRow> rows = Rows(screen);
    EXPECT_EQ(RowsPlainText(std::span(rows).first(4)),
              QString::fromUtf8("中文\n") + QString::fromStdString(wide) + QStringLiteral("b\nend"));
}

// A UTF-8 board's rows go out as its characters: ANSI in UTF-8 that gives
// back the same cells, text and HTML with wide, narrow and marked characters.
TEST(Utf8Rows, ExportAsTheCharactersTheyShow) {
    const Encoding utf8(EncodingKind::Utf8);
    const std::string bytes = "\x1b[31m\xe4\xb8\xad\x1b[32m\xe6\x96\x87\x1b[m \xc4\x85" "e\xcc\x81 \xe2\x97\x8b<b>\nnext";
    const std::vector<KeptRow> rows = Rows(Shown(bytes, utf8));
    const std::span<const KeptRow> two(rows.data(), 2);
    EXPECT_EQ(RowsPlainText(two).toStdString(), "中文 ąe\u0301 ○<b>\nnext");
    const QByteArray ansi = RowsAnsi(two);
    // The reset before the space comes back as 37, because only the foreground differs from the
    // green before it. The bytes therefore differ from the input, and the cells are what must
    // match.
    EXPECT_EQ(ansi.toStdString(), "\x1b[31m\xe4\xb8\xad\x1b[32m\xe6\x96\x87\x1b[37m \xc4\x85" "e\xcc\x81 \xe2\x97\x8b<b>\nnext");
    const std::vector<KeptRow> again = Rows(Shown(ansi.toStdString(), utf8));
    for (int row = 0; row < 2; ++row) EXPECT_EQ(ShownCells(again[row]), ShownCells(rows[row])) << row;
    // A UTF-8 row keeps such characters beside its cells, and ShownCells doesn't look at them.
    EXPECT_EQ(again[0].characters, rows[0].characters);
    const QString html = RowsHtml(two, QStringLiteral("t"));
    EXPECT_TRUE(html.contains(QString::fromUtf8("\xc4\x85" "e\xcc\x81 \xe2\x97\x8b&lt;b&gt;"))) << html.toStdString();
    // The second wide character has another colour, so the two can't be expected side by side in
    // the page.
    EXPECT_TRUE(html.contains(QString::fromUtf8("中"))) << html.toStdString();
}

}  // namespace
