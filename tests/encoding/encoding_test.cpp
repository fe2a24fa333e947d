// The board encodings: UTF-8 decoding (each case also cut at every byte),
// character widths, GB18030 through the C library and its round trips, text
// for the host with its "?" count, and the names a site file uses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "encoding/encoding.h"

namespace {

// Feeds both halves through one `emit`, so `result` reads as if the stream had never been cut. A
// cut of 0 or of the full length is allowed and leaves one side empty, since `substr` accepts a
// start equal to the size.
std::u32string DecodeInChunks(std::string_view bytes, std::size_t cut) {
    std::u32string result;
    const auto emit = [&result](char32_t c) { result += c; };
    Utf8Decoder first;
    for (const char b : bytes.substr(0, cut)) first.Feed(static_cast<std::uint8_t>(b), emit);
    // `Finish` is not called on `first`: a sequence split by the cut must stay pending and be
    // completed by `next`, not turn into a mark at the boundary.
    Utf8Decoder next = first;  // all that is kept from one chunk to the next
    for (const char b : bytes.substr(cut)) next.Feed(static_cast<std::uint8_t>(b), emit);
    // Only the end of the stream turns a pending sequence into a mark: "a\xF0\x9F\x98" gives
    // U+FFFD after the "a" here, and without this call just "a".
    next.Finish(emit);
    return result;
}

// Some byte literals are split in two, as in "\x80" "b", because a hex escape takes every hex
// digit that follows it; "\x80b" would be read as one escape.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u32string expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the case name instead of a dump of the members.
void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

// Bad input gives one U+FFFD for a whole run of bad bytes, not one for each byte or each broken
// sequence: E4 B8 E4 B8 61 holds two unfinished sequences but decodes to one mark and "a". A good
// character ends the run, so FF 61 FF gives two marks. Well-formed patterns outside the code space
// are bad too: ED A0 80 would be the surrogate D800, and F4 90 80 80 would be 110000, one past the
// last code point.
const Utf8Case Utf8Cases[] = {
    {"ascii", "Hi 1", U"Hi 1"},
    {"two_bytes", "caf\xC3\xA9", U"café"},
    {"three_bytes", "\xE4\xB8\xAD\xE6\x96\x87", U"中文"},
    {"four_bytes", "a\xF0\x9F\x98\x80" "b", U"a😀b"},
    {"highest_code_point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
    {"box_drawing", "\xE2\x95\x94\xE2\x95\x90", U"╔═"},
    {"overlong_two_bytes", "\xC0\x80" "a", U"\uFFFDa"},
    {"overlong_c1_lead", "\xC1\xBF", U"\uFFFD"},
    {"overlong_three_bytes", "\xE0\x80\x80" "a", U"\uFFFDa"},
    {"overlong_four_bytes", "\xF0\x80\x80\x80", U"\uFFFD"},
    {"surrogate", "\xED\xA0\x80" "a", U"\uFFFDa"},
    {"above_the_last_code_point", "\xF4\x90\x80\x80", U"\uFFFD"},
    {"lead_that_is_never_used", "\xF5\x80" "a", U"\uFFFDa"},
    {"lone_continuation_byte", "a\x80" "b", U"a\uFFFDb"},
    {"run_of_bad_bytes_is_one_mark", "a\xFF\xFE\xFD\x80" "b", U"a\uFFFDb"},
    {"broken_sequences_in_a_row_are_one_run", "\xE4\xB8\xE4\xB8" "a", U"\uFFFDa"},
    {"sequence_broken_by_ascii", "\xE4\xB8" "a", U"\uFFFDa"},
    {"sequence_broken_by_a_new_one", "\xE4\xB8\xE4\xB8\xAD", U"\uFFFD中"},
    {"bad_runs_split_by_a_character", "\xFF" "a" "\xFF", U"\uFFFDa\uFFFD"},
    {"unfinished_at_the_end", "a\xF0\x9F\x98", U"a\uFFFD"},
    {"narrow_range_forgotten_after_a_break", "\xE0" "a" "\xE4\xB8\xAD", U"\uFFFDa中"},
    {"empty", "", U""},
};

class Utf8DecodeTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8DecodeTest, DecodesTheSameWhereverTheStreamIsCut) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(Encoding(EncodingKind::Utf8).Decode(c.bytes), c.expected);
    // Both ends are included, so the empty case still runs once, with cut 0.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
        EXPECT_EQ(DecodeInChunks(c.bytes, cut), c.expected) << "cut after byte " << cut;
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8DecodeTest, testing::ValuesIn(Utf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// E4 B8 AD carries the bits 4, 38 and 2D (hex), which join to U+4E2D. After two bytes the decoder
// must report the sequence as pending and emit nothing, neither a character nor a mark; the third
// byte releases the character and clears the pending state.
TEST(Utf8Decoder, KeepsAnUnfinishedSequenceUntilTheNextChunk) {
    std::u32string out;
    const auto emit = [&out](char32_t c) { out += c; };
    Utf8Decoder decoder;
    for (const char b : std::string("\xE4\xB8")) decoder.Feed(static_cast<std::uint8_t>(b), emit);
    EXPECT_TRUE(decoder.Pending());
    EXPECT_EQ(out, U"");
    decoder.Feed(0xAD, emit);
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(out, U"中");
}

struct WidthCase {
    const char* name;
    char32_t c;
    int narrow;  // ambiguous characters one cell
    int wide;    // ambiguous characters two cells
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.name; }

// The two widths differ only for characters that East Asian Width classes as ambiguous. That is
// decided for each character, not for each script: é is ambiguous and goes from 1 to 2, while ç
// stays at 1. Combining marks and joiners take no cell in either setting.
const WidthCase WidthCases[] = {
    {"ascii", U'A', 1, 1},
    {"latin_letter", U'ç', 1, 1},
    {"ambiguous_latin_letter", U'é', 1, 2},
    {"ideograph", U'中', 2, 2},
    {"ideograph_outside_the_basic_plane", U'\U00020000', 2, 2},
    {"hangul", U'가', 2, 2},
    {"fullwidth_letter", U'Ｆ', 2, 2},
    {"ideographic_space", U'\u3000', 2, 2},
    {"halfwidth_katakana", U'ｶ', 1, 1},
    {"emoji", U'😀', 2, 2},
    {"box_drawing", U'═', 1, 2},
    {"white_circle", U'○', 1, 2},
    {"reference_mark", U'※', 1, 2},
    {"degree_sign", U'°', 1, 2},
    {"full_block", U'█', 1, 2},
    {"cyrillic", U'Д', 1, 2},
    {"combining_acute", U'\u0301', 0, 0},
    {"enclosing_circle", U'\u20DD', 0, 0},
    {"zero_width_joiner", U'\u200D', 0, 0},
    {"variation_selector", U'\uFE0F', 0, 0},
};

class CellWidthTest : public testing::TestWithParam<WidthCase> {};

TEST_P(CellWidthTest, FollowsEastAsianWidth) {
    EXPECT_EQ(Encoding(EncodingKind::Utf8, false).CellWidth(GetParam().c), GetParam().narrow);
    EXPECT_EQ(Encoding(EncodingKind::Utf8, true).CellWidth(GetParam().c), GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(Cases, CellWidthTest, testing::ValuesIn(WidthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lengths of a case add up to its byte count, because bytes that form no character are still
// consumed, alone or as a pair.
struct ByteCase {
    const char* name;
    EncodingKind kind;
    std::string bytes;
    std::u32string expected;
    std::vector<int> lengths;  // bytes of each character, as the screen pairs them
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.name; }

// The same bytes 81 30 84 36 are two unmapped pairs in Big5 but one four-byte character in
// GB18030. If the fourth byte is missing, GB18030 falls back to the pair 81 30 and a lone 84,
// hence lengths 2 and 1. The mark for undecodable bytes also differs: "?" in Big5, U+FFFD in
// GB18030.
const ByteCase ByteCases[] = {
    {"big5_pair", EncodingKind::Big5Uao, "a\xB0\xEA", U"a國", {1, 2}},
    {"big5_ascii_trail_still_pairs", EncodingKind::Big5Uao, "\xA4\x41", U"乙", {2}},
    {"big5_lone_lead_at_the_end", EncodingKind::Big5Uao, "a\xB0", U"a?", {1, 1}},
    {"big5_digit_trail_is_a_pair_not_four_bytes", EncodingKind::Big5Uao, "\x81\x30\x84\x36", U"??", {2, 2}},
    {"gb_pairs", EncodingKind::Gb18030, "\xD6\xD0\xCE\xC4", U"中文", {2, 2}},
    {"gb_box_drawing", EncodingKind::Gb18030, "\xA9\xA4", U"─", {2}},
    {"gb_four_bytes_basic_plane", EncodingKind::Gb18030, "\x81\x30\x84\x36" "a", U"¥a", {4, 1}},
    {"gb_four_bytes_emoji", EncodingKind::Gb18030, "\x94\x39\xFC\x36", U"😀", {4}},
    {"gb_four_bytes_ideograph", EncodingKind::Gb18030, "\x95\x32\x82\x36", U"\U00020000", {4}},
    {"gb_digit_trail_cut_short_is_a_pair", EncodingKind::Gb18030, "\x81\x30\x84", U"\uFFFD\uFFFD", {2, 1}},
    {"gb_pair_that_is_no_character", EncodingKind::Gb18030, "\x81\x20" "a", U"\uFFFDa", {2, 1}},
    {"gb_lone_lead_at_the_end", EncodingKind::Gb18030, "a\xD6", U"a\uFFFD", {1, 1}},
    {"gb_byte_ff_pairs_as_nothing", EncodingKind::Gb18030, "\xFF\xFF", U"\uFFFD", {2}},
};

class ByteEncodingTest : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteEncodingTest, PairsAndDecodes) {
    const ByteCase& c = GetParam();
    const Encoding encoding(c.kind);
    EXPECT_EQ(encoding.Decode(c.bytes), c.expected);
    std::vector<int> lengths;
    // The step reads the length that the body has just pushed, so `back()` is never called on an
    // empty vector. Each length must be at least 1 for the loop to move on.
    for (std::size_t i = 0; i < c.bytes.size(); i += static_cast<std::size_t>(lengths.back()))
        lengths.push_back(encoding.DecodeAt(std::string_view(c.bytes).substr(i)).length);
    EXPECT_EQ(lengths, c.lengths);
}

INSTANTIATE_TEST_SUITE_P(Cases, ByteEncodingTest, testing::ValuesIn(ByteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The samples mix characters that have two-byte codes with others, such as Hangul and emoji, that
// exist only as four-byte sequences, so both forms pass through the encoder and the decoder.
TEST(Gb18030, RealTextSurvivesTheRoundTrip) {
    const Encoding gb(EncodingKind::Gb18030);
    for (const std::u32string& text : {
             std::u32string(U"简体中文，欢迎光临！"),
             std::u32string(U"【公告】本站于 2027 年 1 月 1 日停机维护。"),
             std::u32string(U"繁體字也可以：臺灣、發票、圖書館"),
             std::u32string(U"┌──┐│○※│└──┘ ¥ € ①"),
             std::u32string(U"日本語のかな、한국어, Ελληνικά, Русский"),
             std::u32string(U"𠀀𪚥😀 é ñ ü"),
         }) {
        const HostText host = gb.Encode(text);
        EXPECT_EQ(host.unmappable, 0);
        EXPECT_EQ(gb.Decode(host.bytes), text);
    }
    // A round trip alone would also pass if encoding and decoding shared the same mistake; fixed
    // bytes, two for each of the ten characters, rule that out.
    EXPECT_EQ(gb.Encode(U"简体中文，欢迎光临！").bytes,
              "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\xA3\xAC\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9\xA3\xA1");
}

struct EncodeCase {
    const char* name;
    EncodingKind kind;
    std::u32string text;
    std::string expected;
    int unmappable;
};

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

const EncodeCase EncodeCases[] = {
    {"big5_text", EncodingKind::Big5Uao, U"A國", "A\xB0\xEA", 0},
    {"big5_missing_characters_counted", EncodingKind::Big5Uao, U"a✿ɐb", "a??b", 2},
    {"big5_lone_surrogate", EncodingKind::Big5Uao, std::u32string{0xD800, U'z'}, "?z", 1},
    {"utf8_text", EncodingKind::Utf8, U"a中😀", "a\xE4\xB8\xAD\xF0\x9F\x98\x80", 0},
    {"utf8_lone_surrogate", EncodingKind::Utf8, std::u32string{U'a', 0xDC00}, "a?", 1},
    {"utf8_above_the_last_code_point", EncodingKind::Utf8, std::u32string{0x110000}, "?", 1},
    {"gb_text", EncodingKind::Gb18030, U"中¥", "\xD6\xD0\x81\x30\x84\x36", 0},
    {"gb_lone_surrogate", EncodingKind::Gb18030, std::u32string{0xDBFF}, "?", 1},
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, SendsBytesAndCountsMarks) {
    const HostText host = Encoding(GetParam().kind).Encode(GetParam().text);
    EXPECT_EQ(host.bytes, GetParam().expected);
    EXPECT_EQ(host.unmappable, GetParam().unmappable);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeTest, testing::ValuesIn(EncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Encoding, NamesAsASiteFileSpellsThem) {
    for (const EncodingKind kind : {EncodingKind::Big5Uao, EncodingKind::Utf8, EncodingKind::Gb18030}) {
        const Encoding encoding(kind);
        // A name that is not recognised gives an empty optional, which never equals an encoding,
        // so this also checks that the lookup succeeded.
        EXPECT_EQ(Encoding::Named(encoding.Name()), encoding);
    }
    EXPECT_EQ(Encoding::Named("UTF-8"), Encoding(EncodingKind::Utf8));
    EXPECT_EQ(Encoding::Named("Big5-UAO"), Encoding());
    // A near miss or an empty name is refused and does not fall back to the default encoding, so a
    // caller can tell an unknown name from Big5.
    EXPECT_EQ(Encoding::Named("utf8"), std::nullopt);
    EXPECT_EQ(Encoding::Named(""), std::nullopt);
    EXPECT_EQ(Encoding(), Encoding(EncodingKind::Big5Uao));
    // Pins the value used when the second constructor argument is left out.
    EXPECT_TRUE(Encoding(EncodingKind::Utf8).AmbiguousWide());  // as the boards draw box characters
    EXPECT_FALSE(Encoding(EncodingKind::Utf8).KeepsBytes());
    EXPECT_TRUE(Encoding(EncodingKind::Gb18030).KeepsBytes());
}

}  // namespace
