// Big5 <-> Unicode: the pairing the painter uses, the "?" rules and the
// board's box-drawing characters.
#include <gtest/gtest.h>

#include "render/big5.h"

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
};

class Big5ToUnicodeTest : public testing::TestWithParam<ToUnicodeCase> {};

TEST_P(Big5ToUnicodeTest, Converts) { EXPECT_EQ(Big5ToUnicode(GetParam().bytes), GetParam().expected); }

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
            const std::string back = UnicodeToCp950(text);
            EXPECT_EQ(back, std::string({static_cast<char>(lead), static_cast<char>(trail)})) << std::hex << lead << ' ' << trail;
        }
    }
}

struct ToCp950Case {
    const char* name;
    QString text;
    std::string expected;
};

const ToCp950Case ToCp950Cases[] = {
    {"ascii", QStringLiteral("abc 123"), "abc 123"},
    {"chinese", QStringLiteral("國"), "\xB0\xEA"},
    {"mixed", QStringLiteral("A國B"), "A\xB0\xEA" "B"},
    // ═ goes back to its older code A2A4, as code page 950 maps it.
    {"box_character", QStringLiteral("╔═╗"), "\xF9\xDD\xA2\xA4\xF9\xDF"},
    {"latin_letter_not_in_cp950", QStringLiteral("é"), "?"},
    {"each_missing_character_one_mark", QStringLiteral("aéèb"), "a??b"},
    {"character_outside_the_basic_plane", QString::fromUtf8("x\xF0\x9F\x98\x80y"), "x?y"},
    {"lone_surrogate", QString(QChar(0xD800)) + QStringLiteral("z"), "?z"},
    {"empty", QString(), ""},
};

class UnicodeToCp950Test : public testing::TestWithParam<ToCp950Case> {};

TEST_P(UnicodeToCp950Test, Converts) { EXPECT_EQ(UnicodeToCp950(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, UnicodeToCp950Test, testing::ValuesIn(ToCp950Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
