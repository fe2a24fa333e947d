// Real host streams (board screen files and recorded sessions) give the same
// screen however they are cut into chunks, in the library and through the
// screen-dump tool, and every row a chunk changes is marked for painting;
// plus the tool's output format on a small fixture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_test_support.h"

namespace {

namespace fs = std::filesystem;

// The build supplies the folder as a macro; stream names are given relative to it.
const fs::path Corpus = ZBBS_CORPUS_DIR;

// Binary mode keeps carriage returns and other control bytes as they are. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// `name` goes into the failure trace, to tell which recording broke.
struct Stream {
    std::string name;
    std::string bytes;
};

// Every screen file, and every recorded connection as one stream (its steps
// concatenated in order, telnet commands left in: any bytes must split cleanly).
std::vector<Stream> CorpusStreams() {
    std::vector<Stream> streams;
    for (const char* folder : {"pttbbs-etc", "pttbbs-articles"})
        for (const auto& entry : fs::recursive_directory_iterator(Corpus / folder))
            if (entry.is_regular_file())
                streams.push_back({entry.path().lexically_relative(Corpus).string(), ReadFile(entry.path())});
    for (const auto& top : fs::directory_iterator(Corpus)) {
        // rfind with position 0 is a "starts with" test, so any folder whose name begins this way
        // counts as a set of sessions.
        if (!top.is_directory() || top.path().filename().string().rfind("pttbbs-session", 0) != 0) continue;
        for (const auto& session : fs::directory_iterator(top.path())) {
            std::vector<fs::path> steps;
            for (const auto& step : fs::directory_iterator(session.path()))
                if (step.path().extension() == ".bin") steps.push_back(step.path());
            // Directory order is unspecified, so the steps are sorted by path. That is text order,
            // where "10_" comes before "9_": step numbers need leading zeros.
            std::sort(steps.begin(), steps.end());
            Stream stream{session.path().lexically_relative(Corpus).string(), {}};
            for (const auto& step : steps) stream.bytes += ReadFile(step);
            streams.push_back(std::move(stream));
        }
    }
    return streams;
}

TEST(SplitInvariance, CorpusStreamsGiveTheSameScreenInAnyChunks) {
    const std::vector<Stream> streams = CorpusStreams();
    // With an empty corpus the loops below would pass without testing anything.
    ASSERT_GT(streams.size(), 300u) << "corpus not found at " << Corpus;
    std::mt19937 random(20261215);  // fixed seed: the same cuts on every run
    auto whole = std::make_unique<ScreenBuffer>();
    auto pieces = std::make_unique<ScreenBuffer>();
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.name);
        *whole = ScreenBuffer{};
        ParserState wholeState;
        Feed(*whole, wholeState, stream.bytes);

        *pieces = ScreenBuffer{};
        ParserState state;
        // The hardest cut: each sequence and each two-byte character is broken at all its inner
        // positions.
        Feed(*pieces, state, stream.bytes, 1);
        ASSERT_TRUE(*pieces == *whole) << "byte by byte";

        for (int round = 0; round < 3; ++round) {
            *pieces = ScreenBuffer{};
            ParserState cutState;
            // The first round uses pieces of 1 to 4 bytes, which mostly cut inside sequences; the
            // other two go up to 600, closer to network reads.
            std::uniform_int_distribution<std::size_t> length(1, round == 0 ? 4 : 600);
            for (std::size_t at = 0; at < stream.bytes.size();) {
                // The minimum ends the last piece exactly at the end of the stream, and a length
                // of at least 1 guarantees progress.
                const std::size_t n = std::min(length(random), stream.bytes.size() - at);
                ParseTerminalData(*pieces, cutState, std::string_view(stream.bytes).substr(at, n));
                at += n;
            }
            ASSERT_TRUE(*pieces == *whole) << "random cuts, round " << round;
        }
    }
}

// The window paints only the marked rows: a row that shows differently after
// a chunk and is not marked would keep its old picture.
TEST(SplitInvariance, EveryRowAChunkChangesIsMarked) {
    const std::vector<Stream> streams = CorpusStreams();
    ASSERT_GT(streams.size(), 300u) << "corpus not found at " << Corpus;
    std::mt19937 random(20261216);
    auto screen = std::make_unique<ScreenBuffer>();
    auto before = std::make_unique<ScreenBuffer>();
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.name);
        *screen = ScreenBuffer{};
        ParserState state;
        std::uniform_int_distribution<std::size_t> length(1, 300);
        for (std::size_t at = 0; at < stream.bytes.size();) {
            const std::size_t n = std::min(length(random), stream.bytes.size() - at);
            // Has to come before each chunk: a fresh screen is fully marked, and leftover marks
            // would hide a row this chunk failed to mark.
            screen->dirty.Take(screen->Rows());
            *before = *screen;
            ParseTerminalData(*screen, state, std::string_view(stream.bytes).substr(at, n));
            const RowSet marked = screen->dirty.Take(screen->Rows());
            for (int row = 0; row < ScreenRows; ++row) {
                // Only missing marks fail. A row marked without a visible change costs a repaint
                // but shows the right picture.
                if (RowShowsDifferently(*before, *screen, row)) {
                    ASSERT_TRUE(marked.Has(row)) << "row " << row << " changed unmarked by bytes " << at << ".."
                                                     << at + n;
                }
            }
            at += n;
        }
    }
}

// ---- the screen-dump tool -----------------------------------------------

const fs::path Tool = fs::path(ZBBS_BUILD_DIR) / "screen-dump";

// The string goes through the shell, so callers quote their paths. Only standard output is
// captured, and neither a failed start nor the exit status is reported: the caller must judge by
// the text.
std::string RunTool(const std::string& arguments) {
    std::string output;
    FILE* pipe = popen(("'" + Tool.string() + "' " + arguments).c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    // Appending by count, not as a C string, keeps zero bytes. A read of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// A fixture file of this process's own: the gcc and sanitizer builds may run these tests at once.
fs::path FixturePath(const std::string& name) {
    return fs::path(testing::TempDir()) / (name + "." + std::to_string(getpid()) + ".bin");
}

class ScreenDumpTool : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so a missing tool gives this
    // one message.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Tool)) << Tool << " is missing: build the screen-dump target";
    }
};

TEST_F(ScreenDumpTool, ChunkOneGivesTheSameOutput) {
    const char* files[] = {"pttbbs-etc/Logout", "pttbbs-etc/chickens/nohp", "pttbbs-etc/chickens/medicine",
                           "pttbbs-articles/z6ibbs.1.txt", "pttbbs-session/editor/21_quit_no_save.bin"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const fs::path path = Corpus / file;
        ASSERT_TRUE(fs::exists(path));
        // The trailing space separates the option from what is appended after it.
        for (const char* mode : {"", "--attrs "}) {
            const std::string whole = RunTool(std::string(mode) + "'" + path.string() + "'");
            // Two failed runs would both return nothing and compare equal.
            ASSERT_FALSE(whole.empty());
            EXPECT_EQ(RunTool(std::string(mode) + "--chunk 1 '" + path.string() + "'"), whole) << mode;
        }
    }
}

TEST_F(ScreenDumpTool, PrintsRowsAttributesAndCursor) {
    const fs::path fixture = FixturePath("screen_dump_fixture");
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the tool starts.
    std::ofstream(fixture, std::ios::binary) << "AB   \r\n\x1b[1;31mC\x1b[4;5;7mD \x1b[m";

    // Text output drops the trailing blanks of both rows, yet the cursor line still counts the
    // space after "D": column 3 of row 1.
    std::string text = "AB\nCD\n";
    for (int row = 2; row < ScreenRows; ++row) text += "\n";
    text += "cursor 1 3\n";
    EXPECT_EQ(RunTool("'" + fixture.string() + "'"), text);

    const std::string attrs = RunTool("--attrs --chunk 2 '" + fixture.string() + "'");
    std::istringstream lines(attrs);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // 24 rows and the cursor line.
    ASSERT_EQ(rows.size(), 25u);
    std::string blanks;
    // Three cells of row 1 were written, which leaves 77 of 80 untouched.
    for (int col = 0; col < 77; ++col) blanks += " 20/37/40/0";
    // A cell is the character code in hex, foreground, background and bold: "C" in bold red is
    // 43/31/40/1. The codes 4;5;7 add "/ukr". The space was written before the reset, so it
    // carries them too and counts in the length.
    EXPECT_EQ(rows[1], "1: 43/31/40/1 44/31/40/1/ukr 20/31/40/1/ukr" + blanks + " len=3");
    EXPECT_EQ(rows[0].substr(0, 30), "0: 41/37/40/0 42/37/40/0 20/37");
    // The three typed spaces count here, although the text output leaves them out.
    EXPECT_EQ(rows[0].substr(rows[0].size() - 6), " len=5");
    EXPECT_EQ(rows[24], "cursor 1 3");
    fs::remove(fixture);
}

// Kaomoji, ETEN symbols, kana and simplified text as a board sends them in
// Big5-UAO, and the text a user copying the screen would get.
const char* const UaoRows[][2] = {
    {"(\xA3\xBD\xC8\xB8\xA3\x73\xC8\xB8`) \xC6\xDA(\xC8\xFE\xA1\xBE\xC8\xFE)\xC7\xCA \x9D\xDE \x9D\xDD   ",
     "(ˊ・ω・`) ヽ(ﾟ▽ﾟ)ノ ♥ ♡"},
    {"\xC6\xA1\xC6\xA2\xC6\xA3 \xC6\xAB\xC6\xAC \xC6\xB5\xC6\xB6 \xC6\xBF\xC6\xC0\xC6\xC1 \xC6\xDC\xC6\xDD",
     "①②③ ⑴⑵ ⅰⅱ 丶丿亅 ゝゞ"},
    {"\xC6\xF9\xC7\x7A\xC7\x52\xC7\x48\xC7\x56 \xC7\xA7\xC7\xBB\xC7\xA7\xC7\xC6 \xC8\xD5\xC8\xDF\xC8\xD5\xC8\xE4",
     "こんにちは カタカナ ｶﾀｶﾅ"},
    {"\x8A\xE9\xCA\x5E\xA1\x47\x84\xB1\x83\xAA\x83\xF4\x8B\x5F", "简体：这个问题"},
    {"A\xB0", "A?"},  // a lead byte that ends the row stands alone
};

TEST_F(ScreenDumpTool, Utf8PrintsTheRowsAsCopied) {
    const fs::path fixture = FixturePath("screen_dump_uao");
    std::string stream, expected;
    for (const auto& row : UaoRows) {
        stream += std::string(row[0]) + "\r\n";
        expected += std::string(row[1]) + "\n";
    }
    // Five rows are filled, so 19 empty lines follow. This mode prints no cursor line.
    for (int row = static_cast<int>(std::size(UaoRows)); row < ScreenRows; ++row) expected += "\n";
    std::ofstream(fixture, std::ios::binary) << stream;
    EXPECT_EQ(RunTool("--utf8 '" + fixture.string() + "'"), expected);
    // Single bytes separate the two halves of each character, so the lead byte has to wait for its
    // partner across chunks.
    EXPECT_EQ(RunTool("--utf8 --chunk 1 '" + fixture.string() + "'"), expected);
    fs::remove(fixture);
}

}  // namespace
