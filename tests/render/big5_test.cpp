// Big5-UAO <-> Unicode: the pairing the painter uses, the UAO table before
// code page 950, the "?" rules and the board's box-drawing characters.
#include <gtest/gtest.h>

#include <ostream>

#include "render/big5.h"
#include "encoding/uao_table.h"

namespace {

struct ToUnicodeCase {
    const char* name;
    std::string bytes;
    QString expected;
};

const ToUnicodeCase ToUnicodeCases[] = {
    {"ascii", "Hi 1", QStringLiteral("Hi 1")},
    {"measuring_character", "\xB0\xEA", QStringLiteral("國")},
    {"ascii_trail_byte_still_pairs", "\xA4\x41", QStringLiteral("乙")},
    {"ideographic_space", "\xA1\x40", QString(QChar(0x3000))},
    {"eten_box_corner", "\xF9\xDD", QStringLiteral("╔")},
    {"eten_last_box_character", "\xF9\xFE", QStringLiteral("▓")},
    {"lone_lead_byte_at_end", "A\xB0", QStringLiteral("A?")},
    {"pair_that_is_no_character_is_one_mark", "\xA1\x30Z", QStringLiteral("?Z")},
    {"byte_0x80_with_ascii_is_one_mark", "\x80\x41", QStringLiteral("?")},
    {"two_high_bytes_that_do_not_convert", "\xFF\xFF", QStringLiteral("?")},
    {"pair_then_lone_lead", "\xB0\xEA\xEA", QStringLiteral("國?")},
    {"mixed", "a\xB0\xEA" "b", QStringLiteral("a國b")},
    // What the UAO table adds, or gives where code page 950 has a
    // private-use code point (C6A1..C8FE).
    {"uao_first_pair_of_the_code_space", "\x81\x40", QString(QChar(0x4E17))},
    {"uao_eten_circled_one_not_private_use", "\xC6\xA1", QStringLiteral("①")},
    {"uao_eten_parenthesised_one", "\xC6\xAB", QStringLiteral("⑴")},
    {"uao_eten_small_roman_one", "\xC6\xB5", QStringLiteral("ⅰ")},
    {"uao_eten_radicals", "\xC6\xBF\xC6\xC0\xC6\xC1", QStringLiteral("丶丿亅")},
    {"uao_iteration_marks", "\xC6\xDA\xC6\xDC\xC6\xDD", QStringLiteral("ヽゝゞ")},
    {"uao_hiragana", "\xC6\xF9\xC7\x7A", QStringLiteral("こん")},
    {"uao_katakana", "\xC7\xA7\xC7\xCA", QStringLiteral("カノ")},
    {"uao_halfwidth_kana", "\xC8\xD5\xC8\xFE", QStringLiteral("ｶﾟ")},
    {"uao_katakana_middle_dot", "\xC8\xB8", QStringLiteral("・")},
    {"uao_cyrillic", "\xC7\xF7\xC8\x59", QStringLiteral("Дд")},
    {"uao_hearts", "\x9D\xDE\x9D\xDD", QStringLiteral("♥♡")},
    {"uao_simplified", "\x8A\xE9\x84\xB1", QStringLiteral("简这")},
    {"uao_latin_letter", "\xA0\xC1", QStringLiteral("é")},
    {"uao_pair_with_ascii_trail", "\x83\x41", QString(QChar(0x6C10))},
};

void PrintTo(const ToUnicodeCase& c, std::ostream* out) { *out << c.name; }

class Big5ToUnicodeTest : public testing::TestWithParam<ToUnicodeCase> {};

TEST_P(Big5ToUnicodeTest, Converts) {
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(Big5ToUnicode(bytes), GetParam().expected);
    // A pair draws as what it copies as.
    if (bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) >= 0x80) {
        EXPECT_EQ(Big5PairText(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])),
                  GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Big5ToUnicodeTest, testing::ValuesIn(ToUnicodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Big5PairText, EveryEtenBoxCharacterIsOneCharacter) {
    for (int trail = 0xD6; trail <= 0xFE; ++trail) {
        const QString& text = Big5PairText(0xF9, static_cast<unsigned char>(trail));
        EXPECT_EQ(text.size(), 1) << std::hex << trail;
        EXPECT_NE(text, QStringLiteral("?")) << std::hex << trail;
    }
    EXPECT_EQ(Big5PairText(0xF9, 0xF9), QStringLiteral("═"));
    EXPECT_EQ(Big5PairText(0xF9, 0xF8), QStringLiteral("║"));
}

TEST(Big5PairText, CommonCharactersSurviveTheWayBack) {
    // Every pair of the frequent-character block converts and comes back as itself.
    for (int lead = 0xA4; lead <= 0xC5; ++lead) {
        for (int trail : {0x40, 0x5A, 0x7E, 0xA1, 0xC8, 0xFE}) {
            const QString& text = Big5PairText(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            ASSERT_NE(text, QStringLiteral("?")) << std::hex << lead << ' ' << trail;
            const std::string back = UnicodeToBig5Uao(text);
            EXPECT_EQ(back, std::string({static_cast<char>(lead), static_cast<char>(trail)})) << std::hex << lead << ' ' << trail;
        }
    }
}

TEST(Big5PairText, EveryUaoCharacterGoesBackToBytesThatShowIt) {
    // Some characters are shown by two pairs; either may come back, as long
    // as it shows the same character.
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const auto l = static_cast<unsigned char>(lead), t = static_cast<unsigned char>(trail);
            if (UaoPairIndex(l, t) < 0)
                continue;
            const QString& text = Big5PairText(l, t);
            ASSERT_NE(text, QStringLiteral("?")) << std::hex << lead << ' ' << trail;
            const std::string back = UnicodeToBig5Uao(text);
            ASSERT_EQ(back.size(), 2u) << std::hex << lead << ' ' << trail;
            EXPECT_EQ(Big5ToUnicode(back), text) << std::hex << lead << ' ' << trail;
            ++characters;
        }
    }
    EXPECT_EQ(characters, 19782);
}

TEST(UnicodeToBig5Uao, EveryCharacterIsAsciiOrAPairWithACharacterOrAMark) {
    // A stand-in of the table that were no pair (an ASCII spelling, a lone
    // 0xFF) would put bytes on the wire that the board reads as something else.
    for (unsigned c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString text(QChar(static_cast<char16_t>(c)));
        const std::string bytes = UnicodeToBig5Uao(text);
        if (bytes.size() == 1)
            EXPECT_TRUE(bytes == "?" || (c < 0x80 && bytes[0] == static_cast<char>(c))) << std::hex << c;
        else if (bytes.size() == 2)
            EXPECT_NE(Big5ToUnicode(bytes), QStringLiteral("?")) << std::hex << c;
        else
            ADD_FAILURE() << std::hex << c << " became " << bytes.size() << " bytes";
    }
}

struct ToBig5Case {
    const char* name;
    QString text;
    std::string expected;
};

const ToBig5Case ToBig5Cases[] = {
    {"ascii", QStringLiteral("abc 123"), "abc 123"},
    {"chinese", QStringLiteral("國"), "\xB0\xEA"},
    {"mixed", QStringLiteral("A國B"), "A\xB0\xEA" "B"},
    // ═ goes out as the ETEN box pair F9F9, the UAO table's choice of its
    // two pairs (code page 950 alone sends A2A4).
    {"box_character", QStringLiteral("╔═╗"), "\xF9\xDD\xF9\xF9\xF9\xDF"},
    {"heart", QStringLiteral("♥"), "\x9D\xDE"},
    {"hiragana", QStringLiteral("こんにちは"), "\xC6\xF9\xC7\x7A\xC7\x52\xC7\x48\xC7\x56"},
    {"simplified", QStringLiteral("简体"), "\x8A\xE9\xCA\x5E"},
    {"halfwidth_kana", QStringLiteral("ｶﾟ"), "\xC8\xD5\xC8\xFE"},
    {"eten_circled_one", QStringLiteral("①"), "\xC6\xA1"},
    {"latin_letter", QStringLiteral("é"), "\xA0\xC1"},
    // Stand-ins the table names for characters no pair shows.
    {"acute_accent_as_prime", QStringLiteral("´"), "\xA1\xAC"},
    {"compatibility_ideograph", QString(QChar(0xF92F)), "\xB3\xD2"},
    {"private_use_code_of_code_page_950", QString(QChar(0xF6B1)), "\xC6\xA1"},
    // The table's only single-byte entry is 0xFF, a telnet command.
    {"stand_in_that_is_no_pair", QString(QChar(0xF8F8)), "?"},
    // Code page 950 would send a lone 0x80, which the board pairs with the next byte.
    {"c1_control", QString(QChar(0x80)) + QStringLiteral("A"), "?A"},
    {"in_neither_table", QStringLiteral("✿"), "?"},
    {"each_missing_character_one_mark", QStringLiteral("a✿ɐb"), "a??b"},
    {"character_outside_the_basic_plane", QString::fromUtf8("x\xF0\x9F\x98\x80y"), "x?y"},
    {"lone_surrogate", QString(QChar(0xD800)) + QStringLiteral("z"), "?z"},
    {"empty", QString(), ""},
};

void PrintTo(const ToBig5Case& c, std::ostream* out) { *out << c.name; }

class UnicodeToBig5UaoTest : public testing::TestWithParam<ToBig5Case> {};

TEST_P(UnicodeToBig5UaoTest, Converts) { EXPECT_EQ(UnicodeToBig5Uao(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, UnicodeToBig5UaoTest, testing::ValuesIn(ToBig5Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
