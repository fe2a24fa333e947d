// Finding text in kept rows: plain text in any case or a regular
// expression, matched in the decoded text and given back as cells, double-
// byte characters whole.
#include <gtest/gtest.h>

#include "session/row_search.h"
#include "terminal/interpreter.h"

namespace {

// Parses host bytes in the case's encoding, keeps the first three screen rows and searches them
// with FindInRows. The whole list of matches is compared, so a missing, extra or misplaced one
// fails. Patterns are UTF-8 whatever the encoding of the rows, which shows that matching works on
// decoded text. A last test covers the error text for patterns.
std::vector<KeptRow> Rows(const std::string& bytes, const Encoding& encoding) {
    ScreenBuffer screen;
    SetEncoding(screen, encoding);
    ParserState state;
    ParseTerminalData(screen, state, bytes);
    std::vector<KeptRow> rows;
    for (int row = 0; row < 3; ++row) rows.push_back(KeepRow(screen, row));
    return rows;
}

struct SearchCase {
    const char* name;
    const char* bytes;  // three rows of host bytes
    const char* pattern;
    bool regex;
    // Each match is row, first cell and the cell after its last: the second word of "Hello hello"
    // is {0, 6, 11}.
    std::vector<RowMatch> found;
    Encoding encoding = Encoding();
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

// Positions count cells, not bytes or characters. In "ab" plus two wide characters and "!", the
// match starts at 2 and ends at 2 + 2 + 2 + 1 = 7. The two narrow UTF-8 letters take four bytes
// but only cells 1 and 2, and are found by their capitals.
const SearchCase SearchCases[] = {
    {"PlainInAnyCase", "Hello hello\r\nHELLO", "hello", false, {{0, 0, 5}, {0, 6, 11}, {1, 0, 5}}},
    {"PlainTakesRegexCharactersAsTheyAre", "a.b axb\r\n(x)", "a.b", false, {{0, 0, 3}}},
    {"Regex", "line 7 and line 42\r\nline x", "line \\d+", true, {{0, 0, 6}, {0, 11, 18}}},
    {"RegexKeepsItsCase", "Abc abc", "abc", true, {{0, 4, 7}}},
    {"DoubleByteCharactersAsTheirCells", "ab\xA4\xA4\xA4\xE5!", "\xE4\xB8\xAD\xE6\x96\x87", false, {{0, 2, 6}}},
    {"AfterDoubleByteCharacters", "\xA4\xA4x", "x", false, {{0, 2, 3}}},
    {"EmptyMatchesAreSkipped", "abc", "z*", true, {}},
    {"BrokenRegexFindsNothing", "abc", "(a", true, {}},
    {"EmptyPatternFindsNothing", "abc", "", false, {}},
    {"NoMatchAcrossRows", "ab\r\ncd", "bc", false, {}},
    // Rows of the other boards, read in their own encoding.
    {"Utf8WideCharactersAsTheirCells", "ab\xe4\xb8\xad\xe6\x96\x87!", "\xe4\xb8\xad\xe6\x96\x87!", false, {{0, 2, 7}},
     Encoding(EncodingKind::Utf8)},
    {"Utf8NarrowLetters", "x\xc4\x85\xc5\x9b y", "\xc4\x84\xc5\x9a", false, {{0, 1, 3}}, Encoding(EncodingKind::Utf8)},
    {"Gb18030Pairs", "ab\xd6\xd0\xce\xc4!", "\xe4\xb8\xad\xe6\x96\x87", false, {{0, 2, 6}}, Encoding(EncodingKind::Gb18030)},
};

class RowSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(RowSearchTest, FindsTheCellsOfEachMatch) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(FindInRows(Rows(c.bytes, c.encoding), QString::fromUtf8(c.pattern), c.regex), c.found);
}

INSTANTIATE_TEST_SUITE_P(Patterns, RowSearchTest, ::testing::ValuesIn(SearchCases), [](const auto& info) {
    std::string name = info.param.name;
    std::erase(name, ' ');
    return name;
});

// FindInRows gives an empty list both for a broken regex and for no match, so the error text is
// what tells them apart. As plain text "(a" is a valid pattern.
TEST(SearchPatternError, NamesABrokenRegexOnly) {
    EXPECT_FALSE(SearchPatternError(QStringLiteral("(a"), true).isEmpty());
    EXPECT_TRUE(SearchPatternError(QStringLiteral("(a"), false).isEmpty());
    EXPECT_TRUE(SearchPatternError(QStringLiteral("a+"), true).isEmpty());
}

}  // namespace
