// Links on the screen: the finder on Big5 rows, the row-by-row search kept
// equal to a search of the whole screen, and what the mouse does with links
// in the window (hover, click, drag, board addresses, the context menu); the
// wheel; copying text the host let wrap.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_mouse_browsing.h"
#include "session/screen_links.h"
#include "gui_support.h"
#include "render/painter.h"

// Tests links from the finder up to the mouse. FindLinks is checked on single decoded rows.
// ScreenLinks, which searches only what changed, is then compared with WholeScreenLinks, a fresh
// search of the same screen, after bytes have gone through ParseTerminalData. The window tests put
// links on a real form through a loopback host, with a recorder in place of the desktop's browser
// and a timer that answers the modal question. The wheel and the copying of wrapped lines are
// tested over the same kind of connection.
void PrintTo(const LinkSpan& s, std::ostream* os) { *os << "{row " << s.row << ", " << s.first << ".." << s.end << "}"; }

void PrintTo(const Link& link, std::ostream* os) {
    *os << link.target << " at";
    for (const LinkSpan& span : link.spans) PrintTo(span, os), *os << ' ';
}

namespace {

// ---- the finder on Big5 rows ------------------------------------------------

struct FinderCase {
    const char* name;
    std::vector<std::string> rows;  // shown bytes of consecutive rows
    // A span is {row, first column, end column} with the end left out: a 14-column link after one
    // Big5 character is {0, 2, 16}. A link has one span for each row it runs over.
    std::vector<Link> links;
};

void PrintTo(const FinderCase& c, std::ostream* os) { *os << c.name; }

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

const std::vector<FinderCase> FinderCases = {
    {"NoneInPlainText", {"\xa4\xa4\xa4\xe5 http:// xhttp://a.com www. telnet:/x a.www.b.com"}, {}},
    // 士 is A4 68 and 已 is A4 77: their trail bytes are "h" and "w".
    {"TrailByteHIsNotALetter", {"\xa4\x68ttp://a.com/"}, {}},
    {"TrailByteWIsNotALetter", {"\xa4\x77ww.a.com"}, {}},
    {"RightAfterBig5", {"\xa4\xa4http://a.com/x"}, {{{{0, 2, 16}}, "http://a.com/x"}}},
    // 乙 is A4 41 ("A"), 功 is A5 5C ("\").
    {"RightBeforeLetterTrail", {"http://a.com/x\xa4\x41"}, {{{{0, 0, 14}}, "http://a.com/x"}}},
    {"RightBeforeBackslashTrail", {"http://a.com/\xa5\x5c" "b"}, {{{{0, 0, 13}}, "http://a.com/"}}},
    {"RightAfterBackslashTrail", {"\xa5\x5chttps://a.com"}, {{{{0, 2, 15}}, "https://a.com"}}},
    {"TrailingPunctuation", {"see http://a.com/b?!.., then"}, {{{{0, 4, 18}}, "http://a.com/b"}}},
    {"InParentheses", {"(http://a.com/b) [http://c.org/d]."},
     {{{{0, 1, 15}}, "http://a.com/b"}, {{{0, 18, 32}}, "http://c.org/d"}}},
    {"BalancedBracketStays", {"http://w.org/A_(b)"}, {{{{0, 0, 18}}, "http://w.org/A_(b)"}}},
    {"QuotesAndAngleBrackets", {"<http://a.com/x>\"ftp://b.org/f\"'www.c.tw'"},
     {{{{0, 1, 15}}, "http://a.com/x"}, {{{0, 17, 30}}, "ftp://b.org/f"}, {{{0, 32, 40}}, "http://www.c.tw"}}},
    {"WwwName", {"\xa4\xa4 www.ptt.cc."}, {{{{0, 3, 13}}, "http://www.ptt.cc"}}},
    {"TwoOnOneRow", {"http://a.com ftp://b.org/f"}, {{{{0, 0, 12}}, "http://a.com"}, {{{0, 13, 26}}, "ftp://b.org/f"}}},
    {"BoardAddresses", {"telnet://ptt.cc ssh://bbs@ptt.cc:22 wss://ws.ptt.cc/bbs ws://h:8"},
     {{{{0, 0, 15}}, "telnet://ptt.cc"},
      {{{0, 16, 35}}, "ssh://bbs@ptt.cc:22"},
      {{{0, 36, 55}}, "wss://ws.ptt.cc/bbs"},
      {{{0, 56, 64}}, "ws://h:8"}}},
    {"CaseOfTheScheme", {"HTTP://A.COM/X"}, {{{{0, 0, 14}}, "HTTP://A.COM/X"}}},
    {"WrappedAtColumn80", {Spaces(59) + "http://example.com/ab", "cd/e.html \xa4\xa4"},
     {{{{0, 59, 80}, {1, 0, 9}}, "http://example.com/abcd/e.html"}}},
    {"OverThreeRows", {Spaces(70) + "http://a/b", std::string(80, 'c'), "d. e"},
     {{{{0, 70, 80}, {1, 0, 80}, {2, 0, 1}}, "http://a/b" + std::string(80, 'c') + "d"}}},
    {"NotWrappedShortOfTheEdge", {Spaces(59) + "http://example.com/a", "bc"}, {{{{0, 59, 79}}, "http://example.com/a"}}},
    {"NotWrappedOntoABlank", {Spaces(59) + "http://example.com/ab", " cd"}, {{{{0, 59, 80}}, "http://example.com/ab"}}},
    {"NotWrappedOntoBig5", {Spaces(59) + "http://example.com/ab", "\xa4\x41" "cd"}, {{{{0, 59, 80}}, "http://example.com/ab"}}},
    // Forms that would open another host than the text shows: the link ends
    // where the text stops saying where it leads, or there is none.
    {"EndsBeforeABackslash", {"http://good.example\\@evil.example/"}, {{{{0, 0, 19}}, "http://good.example"}}},
    {"EndsBeforeABackslashInThePath", {"https://a.com/dir\\x"}, {{{{0, 0, 17}}, "https://a.com/dir"}}},
    {"EndsBeforeUserInfo", {"http://good.example@evil.example/"}, {{{{0, 0, 19}}, "http://good.example"}}},
    {"WwwEndsBeforeUserInfo", {"www.good.example:80@evil.example"}, {{{{0, 0, 19}}, "http://www.good.example:80"}}},
    {"AtInThePathStays", {"https://m.example/@user/1"}, {{{{0, 0, 25}}, "https://m.example/@user/1"}}},
    {"SshKeepsItsUser", {"ssh://bbs@ptt.cc"}, {{{{0, 0, 16}}, "ssh://bbs@ptt.cc"}}},
    {"BoardLinkEndsBeforeABackslash", {"telnet://ptt.cc\\@evil"}, {{{{0, 0, 15}}, "telnet://ptt.cc"}}},
    {"HexHostIsNoLink", {"http://0x7f.1/ x"}, {}},
    {"ShortHostIsNoLink", {"http://127.1/"}, {}},
    {"OneNumberHostIsNoLink", {"https://2130706433/"}, {}},
    {"OctalPartIsNoLink", {"http://010.0.0.1/"}, {}},
    {"PartOver255IsNoLink", {"http://1.2.3.256/"}, {}},
    {"NumericLastLabelIsNoLink", {"www.example.0x10"}, {}},
    {"NumericBoardHostIsNoLink", {"telnet://0x7f.1:23"}, {}},
    {"DottedDecimalIsALink", {"http://140.112.172.11:80/x"}, {{{{0, 0, 26}}, "http://140.112.172.11:80/x"}}},
    {"DottedDecimalWithDotAtTheEnd", {"http://1.2.3.4./"}, {{{{0, 0, 16}}, "http://1.2.3.4./"}}},
    {"DigitsInANameAreFine", {"http://123.example/ http://a1.b2/"}, {{{{0, 0, 19}}, "http://123.example/"}, {{{0, 20, 33}}, "http://a1.b2/"}}},
    {"Ipv6InBrackets", {"http://[::1]:8080/"}, {{{{0, 0, 18}}, "http://[::1]:8080/"}}},
};

class LinkFinderTable : public ::testing::TestWithParam<FinderCase> {};

// A row of the screen holding `bytes`, as the link finder gets it.
RowChars BytesRow(const std::string& bytes) {
    // A new screen for each row, with the bytes in row 0, so no row is affected by how the pairs
    // of the row above it fall; the search tests cover that.
    auto screen = std::make_unique<ScreenBuffer>();
    // Copies without a bounds check, so a case may not hold more bytes than a row has columns; the
    // longest here fill exactly 80.
    std::copy(bytes.begin(), bytes.end(), screen->text[0]);
    // No parser runs here, so the length has to be set by hand.
    screen->rowLength[0] = static_cast<std::int32_t>(bytes.size());
    return DecodeRow(*screen, 0);
}

// A row's place in the list becomes the row number in the spans. Comparing the whole lists also
// catches extra links and a wrong order.
TEST_P(LinkFinderTable, FindsSpansAndTargets) {
    const FinderCase& c = GetParam();
    std::vector<RowChars> rows;
    for (const std::string& bytes : c.rows) rows.push_back(BytesRow(bytes));
    EXPECT_EQ(FindLinks(rows), c.links);
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkFinderTable, ::testing::ValuesIn(FinderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the row-by-row search ------------------------------------------------

std::vector<Link> WholeScreenLinks(const ScreenBuffer& screen) {
    // The yardstick for ScreenLinks: it decodes all rows anew on each call and keeps nothing in
    // between, so it can't carry over a stale result. It asks the screen for its number of rows
    // and so fits any size.
    std::vector<RowChars> rows;
    for (int r = 0; r < screen.Rows(); ++r) rows.push_back(DecodeRow(screen, r));
    return FindLinks(rows);
}

// Board-like bytes full of links, links broken at the edge, Big5 with
// letter trails, cursor moves, erasing and scrolling, and text the eye
// cannot see (concealed, or black on black).
std::string LinkyStream(std::mt19937& random, int pieces) {
    // The line break is listed twice, which doubles its chance of being picked. The 37 and 80
    // letters shift what follows, so links and pairs meet the right edge at varying columns.
    const std::vector<std::string> parts = {
        "http://example.com/", "www.ptt.cc", "telnet://ptt.cc", "(https://a.org/x)", "\xa4\x68ttp://b.com",
        "\xa4\xa4\xa4\xe5", "\xa4\x41", " ", "  ", "abc/def", ".", "\r\n", "\r\n", "\x1b[K", "\x1b[2J",
        "\x1b" "M", "\x1b[L", std::string(37, 'q'), std::string(80, 'w'), "\x1b[1;31m", "\x1b[m",
        "\x1b[8m", "\x1b[28m", "\x1b[30;40m", "\x1b[37m",
        // A lead byte alone, to land in column 80 and pair with the next row's first byte.
        "\xa4", "\xa4http://c.org/",
    };
    // The distribution includes its upper bound, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::uniform_int_distribution<int> row(1, 24), col(60, 80);
    std::string stream;
    for (int i = 0; i < pieces; ++i) {
        // Moves the cursor on pieces 0, 17, 34 and so on, to columns 60-80, so that many of the
        // links that follow break at the edge of an 80-column screen.
        if (i % 17 == 0) stream += "\x1b[" + std::to_string(row(random)) + ";" + std::to_string(col(random)) + "H";
        stream += parts[pick(random)];
    }
    return stream;
}

// Opened in binary mode so that line ends and Big5 bytes arrive unchanged. A file that can't be
// opened gives an empty string and no error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each stream goes in by chunks of random length, and after each one the kept links must equal
// those of a fresh search. The streams are 40 made-up ones and four files.
TEST(ScreenLinksSearch, EqualsASearchOfTheWholeScreenAfterEveryChunk) {
    std::mt19937 random(20261215);  // fixed seed: the same streams on every run
    std::vector<std::string> streams;
    for (int i = 0; i < 40; ++i) streams.push_back(LinkyStream(random, 400));
    const std::filesystem::path corpus = ZBBS_CORPUS_DIR;
    for (const char* file : {"pttbbs-articles/z6ibbs.1.txt", "pttbbs-articles/z6ibbs.2.txt",
                             "pttbbs-etc/ensurevalidcontactemail", "pttbbs-etc/forceupdatecontactemail"}) {
        // A missing file would be read as an empty stream and skip all checks, so its absence has
        // to fail here.
        ASSERT_TRUE(std::filesystem::exists(corpus / file)) << file;
        streams.push_back(ReadFile(corpus / file));
    }
    // Chunks of 1 to 300 bytes can end inside an escape sequence or between the two bytes of a
    // character.
    std::uniform_int_distribution<std::size_t> length(1, 300);
    // Two empty lists are equal as well, so without this count the test could pass on screens that
    // hold no links at all.
    int linksSeen = 0;
    for (std::size_t s = 0; s < streams.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        // Screen, parser state and links start anew for each stream but live on across its chunks:
        // the parser has to finish a cut sequence, and the links build on the search before.
        auto screen = std::make_unique<ScreenBuffer>();
        ParserState state;
        ScreenLinks links;
        const std::string& stream = streams[s];
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n = std::min(length(random), stream.size() - at);
            ParseTerminalData(*screen, state, std::string_view(stream).substr(at, n));
            at += n;
            // As the session looks: only at the rows the screen marked since.
            links.Update(*screen, screen->dirty.Take(screen->Rows()));
            const std::vector<Link> whole = WholeScreenLinks(*screen);
            // Stops at the first difference. Later ones would mostly follow from it, and the byte
            // position tells where to look.
            ASSERT_EQ(links.All(), whole) << "after byte " << at;
            linksSeen += static_cast<int>(whole.size());
        }
    }
    EXPECT_GT(linksSeen, 1000);  // the streams did hold links
}

// Screens that change their size between chunks: after each resize the
// links are those of the screen as it is now, found at its own width.
TEST(ScreenLinksSearch, FollowsTheScreenAcrossResizes) {
    // The sizes are columns by rows, and twelve rounds go through the four of them three times,
    // growing and shrinking in both directions.
    std::mt19937 random(37);
    const std::pair<int, int> sizes[] = {{132, 50}, {80, 24}, {200, 100}, {100, 40}};
    auto screen = std::make_unique<ScreenBuffer>();
    ParserState state;
    ScreenLinks links;
    for (int round = 0; round < 12; ++round) {
        const auto [cols, rows] = sizes[round % 4];
        Resize(*screen, cols, rows);
        // Checked before any new bytes arrive, so the rows the resize itself marked must be enough
        // to bring the links up to date.
        links.Update(*screen, screen->dirty.Take(screen->Rows()));
        ASSERT_EQ(links.All(), WholeScreenLinks(*screen)) << "after the resize of round " << round;
        // The cursor moves in the stream stay within 24 rows and 80 columns, which all four sizes
        // have.
        const std::string stream = LinkyStream(random, 60);
        ParseTerminalData(*screen, state, stream);
        links.Update(*screen, screen->dirty.Take(screen->Rows()));
        ASSERT_EQ(links.All(), WholeScreenLinks(*screen)) << "round " << round;
    }
}

// A link broken at the last column of a wide screen goes on in the next
// row; at column 80 of that screen it does not.
TEST(ScreenLinksSearch, RunsOnAtTheEdgeOfAWideScreen) {
    auto screen = std::make_unique<ScreenBuffer>(132, 50);
    ParserState state;
    ParseTerminalData(*screen, state, "\x1b[40;123Hhttp://b/c\r\nd/e\x1b[45;71Hhttp://a/b\x1b[46;1Hc/d");
    ScreenLinks links;
    links.Update(*screen);
    ASSERT_NE(links.LinkAt({39, 130}), nullptr);
    EXPECT_EQ(links.LinkAt({39, 130})->target, "http://b/cd/e");
    // Compares pointers: both rows must lead to the same link, not to two with equal text.
    EXPECT_EQ(links.LinkAt({39, 122}), links.LinkAt({40, 2}));
    ASSERT_NE(links.LinkAt({44, 75}), nullptr);
    EXPECT_EQ(links.LinkAt({44, 75})->target, "http://a/b");
    EXPECT_EQ(links.LinkAt({45, 0}), nullptr);
}

// A row whose own cells stay reads anew when the row above changes where
// its pairs begin: its first byte stops being the second half of a split one.
TEST(ScreenLinksSearch, ARowReadsAnewWhenThePairsAboveItShift) {
    auto screen = std::make_unique<ScreenBuffer>();
    ParserState state;
    ScreenLinks links;
    // After 79 letters the first 0xa4 falls in the last column and the second at the start of the
    // next row, where it completes the pair; "http" after it can start a link.
    ParseTerminalData(*screen, state, std::string(79, 'x') + "\xa4\xa4http://c.org/");
    links.Update(*screen, screen->dirty.Take(screen->Rows()));
    ASSERT_EQ(links.All().size(), 1u);
    ParseTerminalData(*screen, state, "\x1b[1;79H\xa4");  // column 79 now pairs with column 80
    links.Update(*screen, screen->dirty.Take(screen->Rows()));
    EXPECT_EQ(links.All(), WholeScreenLinks(*screen));
    EXPECT_TRUE(links.All().empty());
}

// RowsSearched tells how much work the last Update did. The other tests compare results only and
// would pass if the whole screen were searched each time.
TEST(ScreenLinksSearch, SearchesOnlyChangedRowsAndTheRowsALinkRunsAcross) {
    auto screen = std::make_unique<ScreenBuffer>();
    ParserState state;
    ScreenLinks links;
    ParseTerminalData(*screen, state, "\x1b[3;1Hhttp://a.com\x1b[10;71Hhttp://b/c\r\nd/e");
    // Called without a list of marked rows here and below, so Update has to find out for itself
    // which rows differ from its last look.
    links.Update(*screen);
    EXPECT_EQ(links.RowsSearched(), ScreenRows);
    links.Update(*screen);
    EXPECT_EQ(links.RowsSearched(), 0);
    // "now" lands after the blank that follows the link, so only this row has to be searched.
    ParseTerminalData(*screen, state, "\x1b[3;14Hnow");
    links.Update(*screen);
    EXPECT_EQ(links.RowsSearched(), 1);
    ParseTerminalData(*screen, state, "\x1b[11;2Hx");  // the link from row 10 runs across row 11
    links.Update(*screen);
    EXPECT_EQ(links.RowsSearched(), 2);
    ASSERT_NE(links.LinkAt({10, 0}), nullptr);
    EXPECT_EQ(links.LinkAt({10, 0})->target, "http://b/cdxe");
    EXPECT_EQ(links.LinkAt({9, 75}), links.LinkAt({10, 1}));
    EXPECT_EQ(links.LinkAt({10, 3}), nullptr);
}

// A link opens only what the eye can see: text drawn in its own background
// colour or concealed ends it, also when it turns so after the link was found.
struct HiddenTailCase {
    const char* name;
    std::vector<std::string> chunks;  // each followed by a search
    std::vector<std::string> targets;  // after the last one
};
void PrintTo(const HiddenTailCase& c, std::ostream* os) { *os << c.name; }

const std::vector<HiddenTailCase> HiddenTailCases = {
    {"BlackOnBlackTail", {"http://example.org\x1b[30;40m@evil.example/"}, {"http://example.org"}},
    {"SameColourTail", {"\x1b[37;44mhttp://example.org\x1b[34m@evil.example/"}, {"http://example.org"}},
    {"ReversedSameColourTail", {"http://example.org\x1b[7;33;43m@evil.example/"}, {"http://example.org"}},
    {"ConcealedTail", {"http://example.org\x1b[8m@evil.example/\x1b[28m"}, {"http://example.org"}},
    {"ConcealedPrefixIsNoLink", {"\x1b[8mhttp://\x1b[28mevil.example/"}, {}},
    {"ConcealedCharInPrefixIsNoLink", {"ht\x1b[8mt\x1b[28mp://evil.example/"}, {}},
    {"HiddenLetterBeforeALinkLetsItStart", {"\x1b[30mx\x1b[37mhttp://example.org"}, {"http://example.org"}},
    {"HiddenAcrossTheEdge", {"\x1b[1;63Hhttp://example.org\x1b[30;40m/evil"}, {"http://example.org"}},
    {"RecolouredAfterwards",
     {"\x1b[1;1Hhttp://example.org@evil.example/", "\x1b[1;19H\x1b[30;40m@evil.example/"},
     {"http://example.org"}},
    {"ShownAfterwards", {"\x1b[1;1Hhttp://a.org\x1b[8m/b", "\x1b[1;13H\x1b[28m/b"}, {"http://a.org/b"}},
    {"BrightBlackOnBlackIsSeen", {"http://example.org\x1b[1;30;40m/grey"}, {"http://example.org/grey"}},
};

class HiddenTailTest : public ::testing::TestWithParam<HiddenTailCase> {};

// The links are updated after each chunk, so a change of colour alone, with the same characters,
// must count as a change of the row.
TEST_P(HiddenTailTest, LinkEndsWhereTheVisibleTextEnds) {
    const HiddenTailCase& c = GetParam();
    auto screen = std::make_unique<ScreenBuffer>();
    ParserState state;
    ScreenLinks links;
    for (const std::string& chunk : c.chunks) {
        ParseTerminalData(*screen, state, chunk);
        links.Update(*screen);
    }
    std::vector<std::string> targets;
    for (const Link& link : links.All()) targets.push_back(link.target);
    EXPECT_EQ(targets, c.targets);
    // The fresh search must hide the same text, or the two ways of finding links would disagree.
    EXPECT_EQ(links.All(), WholeScreenLinks(*screen));
}

INSTANTIATE_TEST_SUITE_P(Screens, HiddenTailTest, ::testing::ValuesIn(HiddenTailCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the mouse and the wheel in the window -----------------------------------

// Records the addresses the desktop was asked to open.

constexpr const char* WebSchemes[] = {"http", "https", "ftp"};

// Shared ground for the mouse tests: two hosts, a known screen with a web link, a board address
// and plain text, and helpers that point at cells. The recorder takes the web addresses, so no
// browser opens.
class LinkWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // These handlers belong to the whole process, and Qt calls the recorder's slot by the name
        // "Open".
        for (const char* scheme : WebSchemes) QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
        ASSERT_TRUE(ConnectTo(host));
        // Row 0: 中文 then a lime link; row 1: a board address; row 2: text.
        host.Send("\x1b[2J\x1b[1;1H\xa4\xa4\xa4\xe5 \x1b[1;32mhttp://example.com/a\x1b[m \xa4\xa4 end\r\n"
                  "telnet://127.0.0.1:" + QByteArray::number(other.Port()) + "/\r\nplain words");
        // "plain words" is sent last and has 11 characters, so once row 2 is that long the rows
        // above are complete.
        ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[2] == 11; })) << "waiting for the screen";
    }
    void TearDown() override {
        // The handlers point at the recorder, a member of this fixture, so they have to be taken
        // out before it is destroyed.
        for (const char* scheme : WebSchemes) QDesktopServices::unsetUrlHandler(scheme);
        GuiTest::TearDown();
    }
    // Gives a point inside the cell, away from the borders where rounding could pick the
    // neighbour. With cells 8 wide and rows 16 apart, row 1, column 3 is at (28, 24).
    QPoint CellCentre(int row, int col) const {
        const CellGeometry g = form->ScreenCells();
        return {col * g.cellWidth + g.cellWidth / 2, row * g.rowPitch + g.rowPitch / 2};
    }
    // Sends the event straight to the paint box, so the real pointer stays where it is. "buttons"
    // are those held down, which is what makes a move part of a drag.
    void MoveTo(QPoint point, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, point, form->PaintBox1()->mapToGlobal(point), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(form->PaintBox1(), &move);
    }
    // Moves there first, as a real mouse would, so the window's hover is up to date when the
    // button goes down.
    void Click(int row, int col) {
        MoveTo(CellCentre(row, col));
        QTest::mouseClick(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(row, col));
    }
    // Answers the connect question with `button` once it shows; keeps its text.
    void AnswerQuestionWith(QMessageBox::StandardButton button) {
        // The question is modal, so the test can't act while it is open; a timer still fires and
        // can press the button. As a child of the form, it goes away with the form if no question
        // comes.
        auto* poll = new QTimer(form);
        QObject::connect(poll, &QTimer::timeout, [this, poll, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Leaves any other modal box alone and looks again at the next tick.
            if (!box || box->objectName() != QStringLiteral("connectQuestion")) return;
            question = box->text();
            questionFormat = box->textFormat();
            questionDefaultsToNo = box->defaultButton() == box->button(QMessageBox::No);
            // Everything is read from the box and the timer stopped before the click, which closes
            // the box. Each question therefore needs a call of its own beforehand.
            poll->stop();
            box->button(button)->click();
        });
        poll->start(5);
    }
    // Returns the menu still open, so the caller has to close it before asking for the next one.
    QMenu* OpenMenuAt(int row, int col) {
        const QPoint point = CellCentre(row, col);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, form->PaintBox1()->mapToGlobal(point));
        QCoreApplication::sendEvent(form->PaintBox1(), &event);
        return form->ContextMenu();
    }
    // Gives null if the menu has no such action, which the tests use to check that an entry is not
    // offered.
    static QAction* Action(QMenu* menu, const char* name) { return menu->findChild<QAction*>(name); }

    LoopbackHost host;
    // The host behind the board address in row 1, apart from the connected one, so that a switch
    // between them can be seen.
    LoopbackHost other;
    UrlRecorder recorder;
    QString question;
    Qt::TextFormat questionFormat = Qt::AutoText;
    bool questionDefaultsToNo = false;

    // The question's text for a board address the host showed.
    static QString Question(const QString& address) {
        return QString::fromUtf8("這是主機畫面上的連結。要連線到這個位址嗎？\n\n") + address;
    }
    // Takes out line breaks, so an address the line shows in several rows compares as one.
    QString StatusLineText() const { return form->statusLine->text().remove(u'\n'); }
};

// The link fills columns 5 to 24 of row 0. The clicks after the first must leave the count at one.
TEST_F(LinkWindowTest, ClickOpensExactlyThatAddress) {
    Click(0, 12);
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl("http://example.com/a"));
    Click(0, 30);  // the blank after the link
    Click(2, 3);
    EXPECT_EQ(recorder.opened.size(), 1);
    EXPECT_FALSE(form->HasSelection());
}

// With mouse browsing on, a click moves through the board's list; links
// and drags keep their meaning, also on the rows that page.
TEST_F(LinkWindowTest, MouseBrowsingClicksSendKeysAndLeaveLinksAndDragsAlone) {
    form->CurrentSession()->options.mouseBrowsing = true;
    // List rows 5..7, the host's cursor on row 5 (the "> " of the first item).
    host.Send("\x1b[6;3H> item one\x1b[7;5Hitem two\x1b[8;5Hitem three\x1b[6;3H");
    // The cursor move is the last thing sent and "item three" the last text, ending at column 14;
    // waiting for both makes sure the list is there before the first click.
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[7] == 14 && form->screen().cursorRow == 5; }));
    const auto sentByClick = [&](int row, int col) { return SentBy(host, form->edt1(), [&] { Click(row, col); }); };
    // Two rows below the cursor: two times Down and then Right to open the item. The counts below
    // start from row 5 too, so the cursor must stay there between clicks.
    EXPECT_EQ(sentByClick(7, 8), QByteArray("\x1b[B\x1b[B\x1b[C"));
    EXPECT_EQ(sentByClick(5, 12), QByteArray("\x1b[C"));
    EXPECT_EQ(sentByClick(2, 8), QByteArray()) << "a row of text outside the list";
    // A click in the left margin means going back, whatever row of the list it hits.
    EXPECT_EQ(sentByClick(6, 2), QByteArray("\x1b[D"));
    EXPECT_EQ(sentByClick(1, 40), QByteArray("\x1b[5~"));
    EXPECT_EQ(sentByClick(23, 40), QByteArray("\x1b[6~"));
    EXPECT_EQ(sentByClick(12, 40), QByteArray()) << "a blank row";
    EXPECT_TRUE(recorder.opened.isEmpty());
    // The link on the top row opens and pages nothing.
    EXPECT_EQ(sentByClick(0, 12), QByteArray());
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl("http://example.com/a"));
    // A drag selects and sends nothing.
    EXPECT_EQ(SentBy(host, form->edt1(), [&] {
                  QTest::mousePress(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(6, 4));
                  MoveTo(CellCentre(6, 11), Qt::LeftButton);
                  QTest::mouseRelease(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(6, 11));
              }),
              QByteArray());
    ASSERT_TRUE(form->HasSelection());
    // Both ends belong to the selection: columns 4 to 11 are the eight characters of "item two".
    EXPECT_EQ(form->SelectedText(), QStringLiteral("item two"));
    // A plain click then only ends the selection; the next one browses again.
    EXPECT_EQ(sentByClick(7, 8), QByteArray());
    EXPECT_FALSE(form->HasSelection());
    EXPECT_EQ(sentByClick(7, 8), QByteArray("\x1b[B\x1b[B\x1b[C"));
    // The pointer says what a click does: a hand on a link and on a list row,
    // an arrow of its own on the margin and the paging rows.
    const auto pointerAt = [&](int row, int col) {
        MoveTo(CellCentre(row, col));
        return form->PaintBox1()->cursor();
    };
    EXPECT_EQ(pointerAt(0, 12).shape(), Qt::PointingHandCursor);
    EXPECT_EQ(pointerAt(7, 8).shape(), Qt::PointingHandCursor);
    for (const auto& [row, col] : {std::pair{6, 2}, std::pair{1, 40}, std::pair{23, 40}}) {
        const QCursor pointer = pointerAt(row, col);
        EXPECT_EQ(pointer.shape(), Qt::BitmapCursor) << row << "," << col;
        // All cursors drawn from a picture share the shape BitmapCursor, so only the pictures can
        // tell the margin's arrow from the paging ones.
        EXPECT_EQ(pointer.pixmap().toImage(), BrowsePointer(BrowseActionAt(form->screen(), {row, col})).pixmap().toImage())
            << row << "," << col;
    }
    // Switched off while the window is open: the next move and click must follow it without a
    // reconnect.
    form->CurrentSession()->options.mouseBrowsing = false;
    EXPECT_EQ(pointerAt(7, 8).shape(), Qt::ArrowCursor);
    EXPECT_EQ(sentByClick(7, 8), QByteArray());
}

// Press and release both fall on the same link, so only the distance between them tells this from
// a click. Columns 5 to 18 are 14 characters.
TEST_F(LinkWindowTest, DragOverTheLinkSelectsAndOpensNothing) {
    const QPoint from = CellCentre(0, 5), to = CellCentre(0, 18);
    QTest::mousePress(form->PaintBox1(), Qt::LeftButton, {}, from);
    MoveTo(to, Qt::LeftButton);
    QTest::mouseRelease(form->PaintBox1(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(recorder.opened.isEmpty());
    ASSERT_TRUE(form->HasSelection());
    EXPECT_EQ(form->SelectedText(), QStringLiteral("http://example"));
}

TEST_F(LinkWindowTest, HoverUnderlinesTheLinkInItsGlyphColourAndShowsAHand) {
    const CellGeometry g = form->ScreenCells();
    // Taken before the mouse is over the link; both the underline and its removal are judged
    // against this picture.
    const QImage before = form->PaintBox1()->grab().toImage();
    MoveTo(CellCentre(0, 10));
    ASSERT_TRUE(form->HoveredLink().has_value());
    EXPECT_EQ(form->HoveredLink()->target, "http://example.com/a");
    EXPECT_EQ(form->PaintBox1()->cursor().shape(), Qt::PointingHandCursor);
    const QImage hovered = form->PaintBox1()->grab().toImage();
    // Every changed pixel is lime (the link's glyph colour), each cell of
    // the link has some, and nothing outside the link changed.
    std::vector<bool> cellChanged(ScreenCols, false);
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) == hovered.pixel(x, y)) continue;
            EXPECT_EQ(hovered.pixelColor(x, y), QColor(0, 255, 0)) << x << "," << y;
            ASSERT_LT(y, g.rowPitch) << "changed outside row 0 at " << x << "," << y;
            cellChanged[static_cast<std::size_t>(x / g.cellWidth)] = true;
        }
    // The link covers columns 5 to 24, and exactly these must have changed: a gap in the underline
    // fails here as well as one that runs too far.
    for (int col = 0; col < ScreenCols; ++col) EXPECT_EQ(cellChanged[col], col >= 5 && col < 25) << "column " << col;

    MoveTo(CellCentre(5, 5));
    EXPECT_FALSE(form->HoveredLink().has_value());
    EXPECT_NE(form->PaintBox1()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form->PaintBox1()->grab().toImage(), before);
}

// The mouse stays still and the text beneath it changes, so the hover has to be worked out again
// when data arrives. The new text is as long as "plain words" and replaces it fully.
TEST_F(LinkWindowTest, HoverFollowsNewDataUnderTheMouse) {
    MoveTo(CellCentre(2, 3));
    EXPECT_FALSE(form->HoveredLink().has_value());
    host.Send("\x1b[3;1Hwww.ptt.cc ");
    ASSERT_TRUE(WaitFor([&] { return form->HoveredLink().has_value(); })) << "waiting for the hover";
    EXPECT_EQ(form->HoveredLink()->target, "http://www.ptt.cc");
}

TEST_F(LinkWindowTest, BoardAddressAsksAndConnectsOnYes) {
    const QString address = QStringLiteral("telnet://127.0.0.1:%1/").arg(other.Port());
    // Has to be ready before the click, which brings up the question.
    AnswerQuestionWith(QMessageBox::No);
    // No: the board in use keeps the keys, up to a marker typed after.
    EXPECT_EQ(SentBy(host, form->edt1(), [&] { Click(1, 3); }), QByteArray());
    EXPECT_EQ(question, Question(address));
    EXPECT_TRUE(questionDefaultsToNo);
    EXPECT_EQ(questionFormat, Qt::PlainText);
    EXPECT_TRUE(form->idt1()->Connected());
    EXPECT_TRUE(recorder.opened.isEmpty());

    // Emptied so that the check after the second click can't pass on the text of the first
    // question.
    question.clear();
    AnswerQuestionWith(QMessageBox::Yes);
    Click(1, 3);
    EXPECT_EQ(question, Question(address));
    EXPECT_TRUE(questionDefaultsToNo);
    EXPECT_EQ(questionFormat, Qt::PlainText);
    ASSERT_TRUE(other.WaitForClient()) << "waiting for the linked host";
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); })) << "waiting for the connection";
    // Drops what the new connection sent on its own, so that the "|" typed next is what the wait
    // sees.
    other.Forget();
    QTest::keyClick(form->edt1(), Qt::Key_Bar);
    EXPECT_TRUE(other.WaitForEnd("|")) << "keys go to the linked host";
    EXPECT_TRUE(recorder.opened.isEmpty());
    EXPECT_EQ(other.accepted, 1) << "the No connected too";
}

TEST_F(LinkWindowTest, LongBoardAddressIsAskedAboutWholeWithNoAsDefault) {
    // Over two rows and longer than any line of the box: shown in full.
    const QString address = QStringLiteral("ws://127.0.0.1:1/") + QString(133, u'a') + QStringLiteral("/end");
    host.Send("\x1b[6;1H" + address.toLatin1());
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[6] == static_cast<int>(address.size()) - 80; }));
    AnswerQuestionWith(QMessageBox::No);
    Click(5, 3);
    ASSERT_FALSE(question.isEmpty()) << "the question was asked";
    EXPECT_TRUE(question.startsWith(Question(QString()))) << question.toStdString();
    // The introduction is cut off first, because it holds line breaks of its own; those left are
    // where the box breaks the address, and without them it must be complete.
    EXPECT_EQ(question.mid(Question(QString()).size()).remove(u'\n'), address);
    EXPECT_TRUE(questionDefaultsToNo);
    EXPECT_EQ(questionFormat, Qt::PlainText);
    EXPECT_EQ(form->idt1()->Target().port, host.Port()) << "No keeps the connection as it was";
}

TEST_F(LinkWindowTest, StatusLineShowsTheHoveredTargetWhole) {
    EXPECT_FALSE(form->statusLine->isVisible()) << "no status, no line";
    MoveTo(CellCentre(0, 10));
    EXPECT_TRUE(form->statusLine->isVisible());
    EXPECT_EQ(StatusLineText(), QStringLiteral("http://example.com/a"));
    // With plain text set, characters from the host that look like markup are shown as they are.
    EXPECT_EQ(form->statusLine->textFormat(), Qt::PlainText);

    const QString address = QStringLiteral("https://example.org/") + QString(120, u'b');
    host.Send("\x1b[6;1H" + address.toLatin1());
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[6] == static_cast<int>(address.size()) - 80; }));
    // Points at the link's second row; the line must still show the target from its start.
    MoveTo(CellCentre(6, 30));
    ASSERT_TRUE(form->HoveredLink().has_value());
    EXPECT_EQ(StatusLineText(), address);
    EXPECT_LE(form->statusLine->geometry().right(), form->width()) << "wrapped, not cut by the window's edge";

    MoveTo(CellCentre(10, 5));
    EXPECT_FALSE(form->statusLine->isVisible());
}

TEST_F(LinkWindowTest, ContextMenuOpensAndCopiesLinksAndSelectsAll) {
    QMenu* menu = OpenMenuAt(0, 15);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Action(menu, "copyLink"), nullptr);
    // Nothing is selected yet. After "selectAll" further down, the same entry must be enabled.
    EXPECT_FALSE(Action(menu, "copy")->isEnabled());
    Action(menu, "copyLink")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://example.com/a"));
    menu->close();

    menu = OpenMenuAt(0, 15);
    Action(menu, "openLink")->trigger();
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl("http://example.com/a"));
    menu->close();

    menu = OpenMenuAt(2, 2);
    EXPECT_EQ(Action(menu, "openLink"), nullptr);
    EXPECT_EQ(Action(menu, "copyLink"), nullptr);
    Action(menu, "selectAll")->trigger();
    menu->close();
    // The range includes its last cell, hence the minus one for both row and column.
    EXPECT_EQ(form->Selection(), (CellRange{{0, 0}, {ScreenRows - 1, ScreenCols - 1}}));
    menu = OpenMenuAt(2, 2);
    ASSERT_TRUE(Action(menu, "copy")->isEnabled());
    Action(menu, "copy")->trigger();
    menu->close();
    const QString text = QGuiApplication::clipboard()->text();
    // Neither row reached the edge, so each ends in a line break, and the blank cells behind "end"
    // are left out.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("中文 http://example.com/a 中 end\ntelnet://127.0.0.1:")));
    EXPECT_TRUE(text.contains(QStringLiteral("/\nplain words\n"))) << text.toStdString();
}

// ---- the wheel -------------------------------------------------------------

struct WheelCase {
    const char* name;
    std::vector<QPoint> deltas;  // angle deltas, one event each
    Qt::KeyboardModifiers modifiers;
    // The keys all the events of the case must produce together, empty if they don't add up to a
    // notch.
    QByteArray sent;
};

void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

// A notch is 120. Smaller steps are added up: 40 + 40 + 30 = 110 sends nothing, and five times 50
// is 250, two notches with 10 left. Turning back works against what was saved: 100, 0, -100, -140
// gives one Down, where dropping the 100 at the turn would give two.
const std::vector<WheelCase> WheelCases = {
    {"NotchUp", {{0, 120}}, Qt::NoModifier, "\x1b[A"},
    {"TwoNotchesDownInOneEvent", {{0, -240}}, Qt::NoModifier, "\x1b[B\x1b[B"},
    {"ShiftPagesUp", {{0, 120}}, Qt::ShiftModifier, "\x1b[5~"},
    {"ShiftPagesDown", {{0, -120}, {0, -120}}, Qt::ShiftModifier, "\x1b[6~\x1b[6~"},
    {"ShiftTurnedSideways", {{120, 0}}, Qt::ShiftModifier, "\x1b[5~"},
    {"TouchpadStepsAddUp", {{0, 40}, {0, 40}, {0, 30}}, Qt::NoModifier, ""},
    {"TouchpadRemainderKept", {{0, 50}, {0, 50}, {0, 50}, {0, 50}, {0, 50}}, Qt::NoModifier, "\x1b[A\x1b[A"},
    {"BackAndForth", {{0, 100}, {0, -100}, {0, -100}, {0, -40}}, Qt::NoModifier, "\x1b[B"},
};

// The pixel delta is left empty, so the window has only the angle delta to go by.
void SendWheel(QWidget* target, QPoint delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(10, 10);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), delta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

class WheelTest : public GuiTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, SendsKeysForWholeNotches) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Forget();
    for (QPoint delta : GetParam().deltas) SendWheel(form->PaintBox1(), delta, GetParam().modifiers);
    QTest::keyClick(form->edt1(), Qt::Key_Bar);  // a marker: whatever the wheel sent came before it
    ASSERT_TRUE(host.WaitForEnd("|")) << "waiting for the marker";
    // Takes the marker off the end; it was typed after the last event, so what remains is all the
    // wheel sent.
    EXPECT_EQ(host.received.chopped(1).toHex(' '), GetParam().sent.toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Deltas, WheelTest, ::testing::ValuesIn(WheelCases),
                         [](const auto& info) { return std::string(info.param.name); });

class WheelBeforeConnecting : public GuiTest {};

TEST_F(WheelBeforeConnecting, SendsNothingAndKeepsNoRemainder) {
    // Two full notches and then half a one, with no host to send to. Had the 60 been kept, the 60
    // sent after connecting would complete a notch and put an Up before the marker.
    SendWheel(form->PaintBox1(), {0, 240}, Qt::NoModifier);
    SendWheel(form->PaintBox1(), {0, 60}, Qt::ShiftModifier);
    EXPECT_TRUE(ShownErrors().isEmpty());
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Forget();
    SendWheel(form->PaintBox1(), {0, 60}, Qt::NoModifier);  // the 60 from before is not kept
    QTest::keyClick(form->edt1(), Qt::Key_Bar);
    ASSERT_TRUE(host.WaitForEnd("|")) << "waiting for the marker";
    EXPECT_EQ(host.received, QByteArray("|"));
}

// ---- copying what the host let wrap ---------------------------------------------

class WrappedCopy : public GuiTest {};

TEST_F(WrappedCopy, JoinsRowsTheHostLetWrapAndKeepsLineEnds) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    // A hundred characters fill row 0 and 20 columns of row 1, so the host's first line break
    // comes only after the wrap. The two short lines land in rows 2 and 3.
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
    hundred[79] = ' ';  // a blank at the edge is part of the line
    host.Send(QByteArray("\x1b[2J\x1b[1;1H") + hundred.c_str() + "\r\nfirst line\r\nsecond line\r\n");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[3] == 11; })) << "waiting for the screen";
    // Starts at the first cell and ends at the last column of row 3, so the copy must leave out
    // the empty cells behind each line.
    form->SelectCells({{0, 0}, {3, 79}});
    QTest::keyClick(form->edt1(), Qt::Key_Insert, Qt::ControlModifier);
    // The wrap at column 80 adds no line break and the blank there is kept, while the breaks the
    // host sent stay. Nothing follows the last line.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), hundred + "\nfirst line\nsecond line");
}

}  // namespace

