// The connect dialog's encoding and size: shown from the preferences'
// defaults, changed in the dialog, reaching the quick connection's session
// (the host reads the size told, the screen the text decoded) and coming
// back with the address among the recent ones.
#include <QComboBox>
#include <QLabel>
#include <optional>
#include <string>

#include "app/app_preferences.h"
#include "gui_support.h"
#include "naws_bytes.h"

namespace {

struct ConnectCase {
    const char* name;
    Site defaults;                      // the preferences' [defaults]
    std::optional<EncodingKind> pick;   // chosen in the dialog; unset: left as shown
    const char* sizeTyped;              // typed into the size box; nullptr: left as shown
    Encoding encoding;                  // what the session reads the board in
    ScreenSizeChoice size;              // what the dialog gives and remembers
    QByteArray nawsAnswer;              // to the host's DO NAWS; empty: WILL NAWS and the page's cells
    bool follows;                       // the screen follows the window
    QByteArray text;                    // the host sends, in its encoding
    std::u32string row;                 // the screen's top row then
    int cursorCol;                      // and where the cursor stands
};

void PrintTo(const ConnectCase& c, std::ostream* out) { *out << c.name; }

Site Defaults(EncodingKind encoding, std::optional<bool> ambiguousWide, ScreenSizeChoice size) {
    Site site;
    site.encoding = encoding;
    site.ambiguousWide = ambiguousWide;
    site.size = size;
    return site;
}

const QByteArray Big5Text("\xA4\xA4\xA4\xE5");      // 中文
const QByteArray GbText("\xD6\xD0\xCE\xC4");        // 中文
const QByteArray Utf8Box("\xE2\x95\x90x");          // ═x: ═ is ambiguous

const ConnectCase ConnectCases[] = {
    {"AsToday", Site{}, std::nullopt, nullptr, Encoding(), ScreenSizeChoice{}, WontNaws, false, Big5Text, U"中文", 4},
    {"DefaultsUtf8AndFixed", Defaults(EncodingKind::Utf8, std::nullopt, ScreenSizeChoice::Fixed(100, 40)),
     std::nullopt, nullptr, Encoding(EncodingKind::Utf8, true), ScreenSizeChoice::Fixed(100, 40),
     WillNaws + SizeIs(100, 40), false, Utf8Box, U"═x", 3},
    {"DefaultsNarrowAmbiguous", Defaults(EncodingKind::Utf8, false, ScreenSizeChoice{}), std::nullopt, nullptr,
     Encoding(EncodingKind::Utf8, false), ScreenSizeChoice{}, WontNaws, false, Utf8Box, U"═x", 2},
    {"ChosenOverTheDefaults", Defaults(EncodingKind::Utf8, std::nullopt, ScreenSizeChoice::Fixed(100, 40)),
     EncodingKind::Gb18030, "90x30", Encoding(EncodingKind::Gb18030), ScreenSizeChoice::Fixed(90, 30),
     WillNaws + SizeIs(90, 30), false, GbText, U"中文", 4},
    {"FitPicked", Site{}, std::nullopt, "fit 隨視窗", Encoding(), ScreenSizeChoice::Fit(), QByteArray(), true,
     Big5Text, U"中文", 4},
    {"FitTyped", Site{}, EncodingKind::Utf8, "fit", Encoding(EncodingKind::Utf8), ScreenSizeChoice::Fit(),
     QByteArray(), true, Utf8Box, U"═x", 3},
};

class ConnectDialogTest : public GuiTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectDialogTest, ItsEncodingAndSizeReachTheSessionAndComeBackWithTheAddress) {
    const ConnectCase& c = GetParam();
    Preferences preferences = form->CurrentPreferences();
    preferences.defaults = c.defaults;
    form->ApplyPreferences(preferences);
    LoopbackHost host;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(host.Port());
    std::optional<Encoding> shownEncoding;
    std::optional<ScreenSizeChoice> shownSize;
    QTimer::singleShot(0, Form3, [&] {
        shownEncoding = Form3->ChosenEncoding();
        shownSize = Form3->ChosenSize();
        Form3->Edit1->setText(address);
        if (c.pick) Form3->cbb1->setCurrentIndex(Form3->cbb1->findData(static_cast<int>(*c.pick)));
        if (c.sizeTyped) Form3->cbb2->setEditText(QString::fromUtf8(c.sizeTyped));
        Form3->Button1->click();
    });
    form->btn1->click();
    EXPECT_EQ(shownEncoding, SiteEncoding(c.defaults)) << "the dialog opens on the defaults";
    EXPECT_EQ(shownSize, c.defaults.size);
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    Session* session = form->CurrentSession();
    EXPECT_EQ(session->BoardEncoding(), c.encoding);
    EXPECT_EQ(session->ScreenFollowsWindow(), c.follows);
    host.Send(DoNaws);
    ASSERT_TRUE(host.WaitForEnd(c.nawsAnswer.isEmpty()
                                    ? WillNaws + SizeIs(session->screen.Cols(), session->screen.Rows())
                                    : c.nawsAnswer));
    host.Send(c.text);
    EXPECT_TRUE(WaitForScreen([&] { return session->screen.cursorCol == c.cursorCol; }))
        << "the cursor is at " << session->screen.cursorCol;
    EXPECT_TRUE(RowString(session->screen, 0).starts_with(c.row));
    const std::string_view label = c.encoding.Label();
    EXPECT_TRUE(form->pgc1->tabToolTip(form->pgc1->currentIndex())
                    .endsWith(QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()))));

    // The next time, on other defaults, the address brings its own choice back.
    Form3->Edit1->setText(QStringLiteral("elsewhere.example"));
    Form3->SetDefaults(Defaults(EncodingKind::Big5Uao, std::nullopt, ScreenSizeChoice::Fixed(160, 50)));
    EXPECT_EQ(Form3->ChosenSize(), ScreenSizeChoice::Fixed(160, 50));
    Form3->Edit1->setText(address);
    EXPECT_EQ(Form3->ChosenEncoding().Kind(), c.encoding.Kind());
    EXPECT_EQ(Form3->ChosenSize(), c.size);
}

INSTANTIATE_TEST_SUITE_P(Choices, ConnectDialogTest, ::testing::ValuesIn(ConnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A size the screen cannot take keeps the dialog open and says why; a sound
// one typed over it connects.
using ConnectDialogSizeTest = GuiTest;

TEST_F(ConnectDialogSizeTest, ASizeOutOfRangeKeepsTheDialogOpen) {
    LoopbackHost host;
    bool stayed = false, noted = false;
    QTimer::singleShot(0, Form3, [&] {
        Form3->Edit1->setText(QStringLiteral("127.0.0.1:%1").arg(host.Port()));
        for (const char* wrong : {"300x10", "79x24", "wide"}) {
            Form3->cbb2->setEditText(QString::fromLatin1(wrong));
            Form3->Button1->click();
            stayed = Form3->isVisible() && host.accepted == 0;
            noted = Form3->sizeNote->isVisibleTo(Form3) && Form3->sizeNote->text().contains(QStringLiteral("200x100"));
            if (!stayed || !noted) break;
        }
        Form3->cbb2->setEditText(QStringLiteral("120x30"));
        EXPECT_FALSE(Form3->sizeNote->isVisibleTo(Form3)) << "the note goes once the size is typed again";
        Form3->Button1->click();
    });
    form->btn1->click();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(noted);
    ASSERT_TRUE(host.WaitForClient());
    host.Send(DoNaws);
    EXPECT_TRUE(host.WaitForEnd(WillNaws + SizeIs(120, 30)));
}

// An address given at start or by a link opens on the defaults too.
TEST_F(ConnectDialogSizeTest, AnAddressOpenedWithoutTheDialogTakesTheDefaults) {
    Preferences preferences = form->CurrentPreferences();
    preferences.defaults = Defaults(EncodingKind::Utf8, false, ScreenSizeChoice::Fixed(100, 30));
    form->ApplyPreferences(preferences);
    LoopbackHost host;
    form->ConnectToAddress(QStringLiteral("telnet://127.0.0.1:%1").arg(host.Port()));
    ASSERT_TRUE(host.WaitForClient());
    EXPECT_EQ(form->CurrentSession()->BoardEncoding(), Encoding(EncodingKind::Utf8, false));
    host.Send(DoNaws);
    EXPECT_TRUE(host.WaitForEnd(WillNaws + SizeIs(100, 30)));
}

}  // namespace
