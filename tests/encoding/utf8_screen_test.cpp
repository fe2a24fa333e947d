// A UTF-8 screen: what the interpreter keeps in its cells and what the row
// text reads back, each stream also cut into two chunks at every byte; and
// the same cells as libvterm, the reference terminal, keeps for streams
// without ambiguous characters.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cut_streams.h"

namespace {

// Runs byte streams through the terminal interpreter and compares the resulting cells with a known
// answer. The table cases carry their expected rows and cursor, and go through a helper that
// parses each stream whole and in pieces. The reference streams carry no expected text: the same
// bytes go to this interpreter and to libvterm, and the two screens are compared cell by cell. One
// further test fills a screen and then switches its encoding, to see which cells survive.
std::unique_ptr<ScreenBuffer> Utf8Screen(bool ambiguousWide) { return ScreenIn(Encoding(EncodingKind::Utf8, ambiguousWide)); }

struct ScreenCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    std::string bytes;
    bool ambiguousWide;
    std::vector<std::u32string> rows;  // the first rows as the row text reads them, trailing blanks dropped
    // Counted from 0, unlike the positions in the escape sequences. The column counts cells, not
    // characters: "a中文b" ends at 1 + 2 + 2 + 1 = 6.
    int cursorRow;
    int cursorCol;
};
// GoogleTest calls this to describe a parameter, so a failure shows the case's name instead of a
// dump of its bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// A literal is split where a hex escape is followed by a letter that is also a hex digit: "\x87b"
// would be read as one escape. In WideCharacterThatDoesNotFitWraps the cursor starts in the last
// column, 79 from 0, where one cell is left; 中 moves whole to columns 0 and 1 of the next row, a
// takes column 2, and the cursor ends at 3. In SequenceBrokenByACarriageReturn the unfinished E4
// B8 becomes U+FFFD in column 1 before the return acts, then b replaces a.
const ScreenCase Cases[] = {
    {"WideCharactersTakeTwoCells", "a\xE4\xB8\xAD\xE6\x96\x87" "b", true, {U"a中文b"}, 0, 6},
    {"FullwidthFormsTakeTwoCells", "\xEF\xBC\xA6!", true, {U"Ｆ!"}, 0, 3},
    {"AmbiguousWide", "\xE2\x95\x90\xE2\x97\x8B\xE2\x80\xBB|", true, {U"═○※|"}, 0, 7},
    {"AmbiguousNarrow", "\xE2\x95\x90\xE2\x97\x8B\xE2\x80\xBB|", false, {U"═○※|"}, 0, 4},
    {"CombiningMarkJoinsTheCellBefore", "e\xCC\x81x", true, {U"e\u0301x"}, 0, 2},
    {"CombiningMarkOnAWideCharacter", "\xE4\xB8\xAD\xE2\x83\x9D.", true, {U"中\u20DD."}, 0, 3},
    {"TwoCombiningMarksAreKeptInOrder", "a\xCC\x81\xCC\xA3" "b", true, {U"a\u0301\u0323b"}, 0, 2},
    {"MarksPastTwoAreDropped", "a\xCC\x81\xCC\xA3\xCC\x88" "b", true, {U"a\u0301\u0323b"}, 0, 2},
    {"TwoMarksOnAWideCharacter", "\xE4\xB8\xAD\xCC\x81\xCC\xA3.", true, {U"中\u0301\u0323."}, 0, 3},
    {"AMarkOnALetterWrittenOverAMarkedOne", "e\xCC\x81\rx\xCC\x88", true, {U"x\u0308"}, 0, 1},
    {"CombiningMarkAtTheRowStartIsDropped", "\xCC\x81" "a", true, {U"a"}, 0, 1},
    {"BadBytesAreOneReplacementPerRun", "a\xFF\xFE" "b", false, {U"a\uFFFDb"}, 0, 3},
    {"BadRunsSplitByAnEscape", "\xA2\x1b\xA2", false, {U"\uFFFD\uFFFD"}, 0, 2},
    {"OverlongSequence", "\xC0\x80z", false, {U"\uFFFDz"}, 0, 2},
    {"SurrogateSequence", "\xED\xA0\x80z", false, {U"\uFFFDz"}, 0, 2},
    {"SequenceBrokenByAControlSequence", "a\xE4\xB8\x1b[31mb", false, {U"a\uFFFDb"}, 0, 3},
    {"SequenceBrokenByACarriageReturn", "a\xE4\xB8\rb", false, {U"b\uFFFD"}, 0, 1},
    {"SequenceBrokenByACursorMoveAfterAColour", "\x1b[m\xE4\xB8\x1b[5Gb", false, {U"\uFFFD   b"}, 0, 5},
    {"ColourChangeBetweenWideCharacters", "\xE4\xB8\xAD\x1b[32m\xE6\x96\x87", true, {U"中文"}, 0, 4},
    {"WideCharacterThatDoesNotFitWraps", "\x1b[1;80H\xE4\xB8\xAD" "a", true, {U"", U"中a"}, 1, 3},
    {"WideCharacterInTheLastTwoColumns", "\x1b[1;79H\xE4\xB8\xAD" "a", true,
     {std::u32string(78, U' ') + U"中", U"a"}, 1, 1},
    {"OverwrittenHalfReadsBlank", "\xE4\xB8\xAD\x08\x08" "a", true, {U"a"}, 0, 1},
    {"OverwrittenRightHalfReadsBlank", "\xE4\xB8\xAD\x08" "a", true, {U" a"}, 0, 2},
    {"InsertedBlanksMoveCharacters", "\xE4\xB8\xAD\xE6\x96\x87\x1b[1;1H\x1b[2@", true, {U"  中文"}, 0, 0},
    {"DeletedCellsMoveCharacters", "ab\xE4\xB8\xAD\x1b[1;1H\x1b[2P", true, {U"中"}, 0, 0},
    {"ScrolledRowsKeepTheirCharacters", "\x1b[24;1H\xE4\xB8\xAD\n", true,
     {U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"", U"",
      U"中", U""},
     23, 2},
    {"C1ControlsShowNothing", "a\xC2\x85" "b", true, {U"ab"}, 0, 2},
};

class Utf8ScreenTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(Utf8ScreenTest, CellsReadBackWhereverTheStreamIsCut) {
    const ScreenCase& c = GetParam();
    // A cut can fall inside a character, as between E4 and B8 AD, or inside an escape sequence, so
    // this passes only if the unfinished part is carried over to the next chunk.
    ExpectTheSameWhereverCut(Encoding(EncodingKind::Utf8, c.ambiguousWide), c.bytes, c.rows, c.cursorRow, c.cursorCol);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8ScreenTest, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Screen, ChangingTheEncodingClearsCellsThatMeanSomethingElse) {
    ScreenBuffer screen;
    ParserState state;
    ParseTerminalData(screen, state, "\xA4\xA4");
    // The pair A4 A4 is also a valid character in GB18030, い, so the cells keep their bytes and
    // only their reading changes.
    SetEncoding(screen, Encoding(EncodingKind::Gb18030));
    EXPECT_EQ(Trimmed(RowString(screen, 0)), U"い") << "bytes stay bytes, read anew";
    SetEncoding(screen, Encoding(EncodingKind::Utf8));
    EXPECT_EQ(Trimmed(RowString(screen, 0)), U"");
}

// ---- against libvterm ------------------------------------------------------------

// Screens of board text: CJK, kana, hangul, fullwidth forms, Latin with and
// without marks, colours, rows that wrap (a wide character in the last
// column among them), nothing of East Asian Ambiguous width.
const char* const ReferenceStreams[] = {
    "\x1b[1;33m\xE5\x85\xAC\xE5\x91\x8A\x1b[m \xE6\x9C\xAC\xE7\xAB\x99\xE6\x96\xBC 2027 \xE5\xB9\xB4\r\n"
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
    "\xEF\xBC\xA1\xEF\xBC\xA2\r\n"
    "cafe\xCC\x81 fa\xC3\xA7" "ade\r\n"
    "\xE0\xB8\x81\xE0\xB8\xB5\xE0\xB9\x88 a\xCC\x81\xCC\x88 \xE4\xB8\xAD\xCC\x81\xCC\xA3\r\n",
    "\x1b[2;75H\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95 end\r\n"
    "\x1b[4;1H\x1b[44m                                                                               "
    "\xE7\x95\x8C\x1b[m tail",
    "\x1b[5;10Hx\x1b[5;1H\x1b[2@\xE6\xBC\xA2\x1b[6;1Habc\x1b[6;2H\x1b[P",
};

class AgainstLibvterm : public testing::TestWithParam<const char*> {};

TEST_P(AgainstLibvterm, EachCellHoldsTheSameCharacter) {
    // The parameter is a plain C string, so a reference stream ends at its first zero byte and
    // can't contain one.
    const std::string bytes = GetParam();
    auto ours = Utf8Screen(true);
    ParserState state;
    ParseTerminalData(*ours, state, bytes);

    // Both screens need the same size, or rows would wrap and cursor moves would stop at different
    // columns.
    VTerm* vt = vterm_new(ScreenRows, ScreenCols);
    // Has to come before any input, since it decides how libvterm decodes the bytes.
    vterm_set_utf8(vt, 1);
    VTermScreen* theirs = vterm_obtain_screen(vt);
    vterm_screen_reset(theirs, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());

    for (int row = 0; row < ScreenRows; ++row) {
        const std::vector<RowCharacter> characters = RowCharacters(*ours, row);
        for (int col = 0; col < ScreenCols; ++col) {
            VTermScreenCell cell;
            vterm_screen_get_cell(theirs, VTermPos{row, col}, &cell);
            if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // the right half of a wide character
            const RowCharacter* mine = CharacterCovering(characters, col);
            // A cell that is only the right half of one of our wide characters counts as blank
            // here, so a character libvterm starts in that cell shows up as a mismatch.
            const char32_t code = mine && mine->col == col ? mine->code : U' ';
            // libvterm reports 0 for a cell never written or erased, and a space for a written
            // one; both count as blank.
            const char32_t expected = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            EXPECT_EQ(static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(expected)) << "row " << row << " col " << col;
            // Width and marks are compared only where both sides start a character, because an
            // empty cell has none to compare.
            if (mine && mine->col == col && cell.chars[0] != 0) {
                EXPECT_EQ(mine->cells, cell.width) << "row " << row << " col " << col;
                bool ended = false;  // libvterm's characters end at the first 0
                for (int m = 0; m < MaxCellMarks; ++m) {
                    ended = ended || cell.chars[1 + m] == 0;
                    // The base character is chars[0], so mark m is compared with chars[1 + m]. For
                    // e with U+0301 the marks must be 0x301 and then 0; entries after the first 0
                    // are not read as marks, and ours must be 0 there.
                    EXPECT_EQ(static_cast<std::uint32_t>(mine->marks[m]), ended ? 0 : cell.chars[1 + m])
                        << "row " << row << " col " << col << " mark " << m;
                }
            }
        }
    }
    // Frees the screen obtained from it as well. The checks in the loop are EXPECT, not ASSERT, so
    // a mismatch doesn't return before this line.
    vterm_free(vt);
}

// No name generator is given, so these tests are named by their index, and reordering the streams
// renames them.
INSTANTIATE_TEST_SUITE_P(Streams, AgainstLibvterm, testing::ValuesIn(ReferenceStreams));

}  // namespace
