// Reading a whole article off a reader: against the recorded reader of a
// real board, and against a small reader of the test's own for the ways a
// capture can end (stalled, stopped, begun mid-article, no reader at all),
// each of which must put the reader back where it was.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/big5.h"
#include "session/article_capture.h"
#include "session/kept_rows_export.h"
#include "session/selection.h"
#include "telnet/telnet_processor.h"
#include "terminal/interpreter.h"

namespace {

namespace fs = std::filesystem;
const fs::path Reader = fs::path(ZBBS_CORPUS_DIR) / "pttbbs-session" / "article-reader";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The recorded connection, step by step, as a client's screen shows it.
class RecordedReader {
public:
    RecordedReader() {
        for (const auto& entry : fs::directory_iterator(Reader))
            if (entry.path().extension() == ".bin") steps.push_back(entry.path());
        std::sort(steps.begin(), steps.end());
    }
    // Applies the steps up to and including `last` not applied yet.
    const ScreenBuffer& Through(std::size_t last) {
        for (; next <= last && next < steps.size(); ++next) {
            std::string data, answers;
            telnet.Process(ReadFile(steps[next]), data, answers);
            ParseTerminalData(screen, state, data);
        }
        return screen;
    }
    std::size_t Steps() const { return steps.size(); }

private:
    std::vector<fs::path> steps;
    std::size_t next = 0;
    TelnetProcessor telnet;
    ScreenBuffer screen;
    ParserState state;
};

constexpr std::size_t ArticleList = 6, LongArticle = 7, PageTwo = 14, PageThree = 15, LastPage = 16;

TEST(ArticleCaptureRecorded, StitchesTheLongArticleWithNoLineLostOrDoubled) {
    RecordedReader reader;
    ASSERT_GT(reader.Steps(), LastPage) << "corpus not found at " << Reader;
    ArticleCapture capture;
    ArticleCapture::Step step = capture.Start(reader.Through(LongArticle));
    std::vector<std::string> sent;
    for (const std::size_t page : {PageTwo, PageThree, LastPage}) {
        ASSERT_FALSE(step.done);
        sent.push_back(step.send);
        step = capture.Settled(reader.Through(page));
    }
    EXPECT_EQ(sent, std::vector<std::string>(3, "\x1b[6~"));
    EXPECT_EQ(capture.Ended(), ArticleCapture::End::Whole);
    EXPECT_EQ(step.send, "\x1b[5~") << "the reader is taken back to its first line";
    EXPECT_EQ(capture.PagesRead(), 4);
    EXPECT_EQ(capture.PagesSaid(), 4);
    EXPECT_EQ(capture.Title(), QString::fromUtf8("[長文] 七十行的彩色長文 URL"));

    const QStringList lines = RowsPlainText(capture.Rows()).split(u'\n');
    ASSERT_EQ(lines.size(), 79) << "78 stored lines and the header's rule";
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8("作者")));
    EXPECT_TRUE(lines[3].startsWith(QString::fromUtf8("───")));
    // The numbered body lines, each once and in order.
    const QRegularExpression numbered(QString::fromUtf8("^第(\\d\\d)行："));
    std::vector<int> seen;
    for (const QString& line : lines)
        if (const auto match = numbered.match(line); match.hasMatch()) seen.push_back(match.captured(1).toInt());
    std::vector<int> expected;
    for (int n = 5; n <= 70; ++n) expected.push_back(n);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(lines.back(), QString::fromUtf8("◆ From: 127.0.0.1"));
}

TEST(ArticleCaptureRecorded, ABoardScreenWithoutAFooterGetsNoKey) {
    RecordedReader reader;
    ASSERT_GT(reader.Steps(), ArticleList);
    ArticleCapture capture;
    const ArticleCapture::Step step = capture.Start(reader.Through(ArticleList));
    EXPECT_TRUE(step.done);
    EXPECT_EQ(step.send, "");
    EXPECT_EQ(capture.Ended(), ArticleCapture::End::NoFooter);
    EXPECT_TRUE(capture.Rows().empty());
}

// A reader of the test's own: `lines` numbered lines, 23 to a page with
// the last line of a page repeated at the top of the next and the last page
// aligned to the end, a footer in the large board's form, the keys as the
// default form has them. Keys it is told to ignore change nothing.
class FakeReader {
public:
    explicit FakeReader(int lines, int first = 1) : lines(lines), first(first) {}

    std::string ignored;  // keys that do nothing here
    std::vector<std::string> received;

    void Press(const std::string& key) {
        received.push_back(key);
        if (key == ignored) return;
        if (key == "\x1b[6~") first = std::min(first + Shown - 1, Top());
        else if (key == "\x1b[5~") first = std::max(first - (Shown - 1), 1);
        else if (key == "\x1b[B") first = std::min(first + 1, Top());
        else if (key == "\x1b[A") first = std::max(first - 1, 1);
    }
    int First() const { return first; }
    ScreenBuffer Screen() const {
        std::string bytes = "\x1b[H\x1b[2J";
        const int last = std::min(first + Shown - 1, lines);
        for (int line = first; line <= last; ++line)
            bytes += "\x1b[" + std::to_string(line - first + 1) + ";1H\x1b[3" + std::to_string(line % 8) + "m" +
                     UnicodeToBig5Uao(QString::fromUtf8("第%1行").arg(line, 3, 10, QChar(u'0'))) + "\x1b[m";
        const int pages = (lines + Shown - 2) / (Shown - 1);
        const int page = last >= lines ? pages : (first - 1) / (Shown - 1) + 1;
        bytes += "\x1b[24;1H" + UnicodeToBig5Uao(QString::fromUtf8("  瀏覽 第 %1/%2 頁 (%3%)  目前顯示: 第 %4~%5 行")
                                                    .arg(page)
                                                    .arg(pages)
                                                    .arg(last * 100 / lines, 3)
                                                    .arg(first, 2, 10, QChar(u'0'))
                                                    .arg(last, 2, 10, QChar(u'0')));
        ScreenBuffer screen;
        ParserState state;
        ParseTerminalData(screen, state, bytes);
        return screen;
    }

private:
    static constexpr int Shown = 23;
    int Top() const { return std::max(lines - Shown + 1, 1); }
    int lines;
    int first;
};

struct CaptureCase {
    const char* name;
    int lines;
    int startAt;             // the reader's first line when the capture begins
    const char* ignored;     // a key the reader does nothing for
    int cancelAfterPages;    // stop once this many pages were read (0: never)
    ArticleCapture::End end;
    int firstLine, lastLine;  // the lines captured
};

void PrintTo(const CaptureCase& c, std::ostream* out) { *out << c.name; }

const CaptureCase CaptureCases[] = {
    {"ThreePagesFromTheTop", 60, 1, "", 0, ArticleCapture::End::Whole, 1, 60},
    {"OnePage", 12, 1, "", 0, ArticleCapture::End::Whole, 1, 12},
    {"BegunMidArticleStartsAtTheTop", 60, 30, "", 0, ArticleCapture::End::Whole, 1, 60},
    {"APageThatDoesNotAdvance", 80, 1, "\x1b[6~", 0, ArticleCapture::End::Stalled, 1, 23},
    {"StoppedHalfway", 100, 12, "", 2, ArticleCapture::End::Cancelled, 1, 45},
};

class ArticleCaptureTest : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(ArticleCaptureTest, ReadsWhatItCanAndPutsTheReaderBack) {
    const CaptureCase& c = GetParam();
    FakeReader reader(c.lines, c.startAt);
    reader.ignored = c.ignored;
    const int started = reader.First();
    ArticleCapture capture;
    ArticleCapture::Step step = capture.Start(reader.Screen());
    for (int guard = 0; !step.done && guard < 200; ++guard) {
        ASSERT_FALSE(step.send.empty());
        reader.Press(step.send);
        if (c.cancelAfterPages && capture.PagesRead() == c.cancelAfterPages) {
            EXPECT_EQ(capture.Cancel().send, "");
        }
        step = capture.Settled(reader.Screen());
    }
    ASSERT_TRUE(step.done);
    EXPECT_EQ(capture.Ended(), c.end);
    EXPECT_TRUE(capture.Restored());
    EXPECT_EQ(reader.First(), started) << "the reader is back where it was";

    QStringList expected;
    for (int line = c.firstLine; line <= c.lastLine; ++line)
        expected << QString::fromUtf8("第%1行").arg(line, 3, 10, QChar(u'0'));
    EXPECT_EQ(RowsPlainText(capture.Rows()).split(u'\n'), expected);
    // The reader's keys only: nothing else reaches the host.
    for (const std::string& key : reader.received)
        EXPECT_TRUE(key == "\x1b[6~" || key == "\x1b[5~" || key == "\x1b[B" || key == "\x1b[A") << key;
}

INSTANTIATE_TEST_SUITE_P(Readers, ArticleCaptureTest, ::testing::ValuesIn(CaptureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArticleCapture, AReaderThatLeavesIsNotSentMoreKeys) {
    FakeReader reader(60);
    ArticleCapture capture;
    ArticleCapture::Step step = capture.Start(reader.Screen());
    ASSERT_EQ(step.send, "\x1b[6~");
    step = capture.Settled(ScreenBuffer{});  // the reader went away meanwhile
    EXPECT_TRUE(step.done);
    EXPECT_EQ(step.send, "");
    EXPECT_EQ(capture.Ended(), ArticleCapture::End::Stalled);
    EXPECT_FALSE(capture.Restored());
}

struct FormCase {
    const char* name;
    ArticleReaderForm form;
    bool usable;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

const FormCase FormCases[] = {
    {"Default", {}, true},
    {"OtherBoard", {QStringLiteral("(?<first>\\d+)-(?<last>\\d+)"), "Space", "b", "j", "k"}, true},
    {"NoLineGroups", {QStringLiteral("page (\\d+)"), "PgDn", "PgUp", "Down", "Up"}, false},
    {"BrokenPattern", {QStringLiteral("(?<first>"), "PgDn", "PgUp", "Down", "Up"}, false},
    {"NoSuchKey", {QString::fromUtf16(DefaultArticleFooter), "PageDown", "PgUp", "Down", "Up"}, false},
    {"ControlCharacterKey", {QString::fromUtf16(DefaultArticleFooter), "\x1b", "PgUp", "Down", "Up"}, false},
};

class ArticleReaderFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(ArticleReaderFormTest, IsUsableOnlyWithLinesAndKeys) {
    EXPECT_EQ(ArticleReaderFormError(GetParam().form).isEmpty(), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(Forms, ArticleReaderFormTest, ::testing::ValuesIn(FormCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
