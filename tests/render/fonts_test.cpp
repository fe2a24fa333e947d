// The program's face names resolve to installed faces of the right kind.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "render_fixture.h"

namespace {

// Asks Qt for a font by the name the program uses and compares the family that font matching
// really picked, so the result depends on the fonts installed on the machine.
struct FaceCase {
    const char* name;
    QString asked;
    QString resolved;
};

const FaceCase FaceCases[] = {
    {"screen_ming_face", QStringLiteral("細明體"), QStringLiteral("AR PL UMing TW")},
    {"kai_face", QStringLiteral("標楷體"), QStringLiteral("AR PL UKai TW")},
    {"tahoma", QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")},
    {"verdana", QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")},
};

class FontSubstitutionTest : public testing::TestWithParam<FaceCase> {};

TEST_P(FontSubstitutionTest, ResolvesToInstalledFace) {
    EnsureApplication();
    QFont font(GetParam().asked);
    font.setPointSize(18);
    // QFont::family() would only repeat the name asked for; QFontInfo gives the face in use.
    EXPECT_EQ(QFontInfo(font).family(), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(Faces, FontSubstitutionTest, testing::ValuesIn(FaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
