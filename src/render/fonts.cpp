// Maps the faces the program asks for to installed faces, best first.
// Knows nothing of the screen or the window.
#include "render/fonts.h"

#include <QFont>
#include <QStringList>

void InstallFontSubstitutions() {
    // 細明體 is a Ming (Song) face; a Kai face would change the look of every screen.
    QFont::insertSubstitutions(QStringLiteral("細明體"),
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing HK"),
                                QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW MBE"),
                                QStringLiteral("Noto Serif CJK TC"), QStringLiteral("Noto Serif CJK JP"),
                                QStringLiteral("Droid Sans Fallback")});
    QFont::insertSubstitutions(QStringLiteral("標楷體"),
                               {QStringLiteral("AR PL UKai TW"), QStringLiteral("AR PL UKai HK"),
                                QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW MBE"),
                                QStringLiteral("TW-Kai"), QStringLiteral("Droid Sans Fallback")});
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
}
