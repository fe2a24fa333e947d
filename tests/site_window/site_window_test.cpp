// Saved sites in the window, with a private keyring: the 站台 menu opens a
// site that logs itself in on a page of its own, a broken site file is shown and left alone, an
// unknown name lists the known ones, the site dialog keeps passwords in the
// keyring only (and never waits for it, even when it never answers), and
// Esc stops a reconnect countdown.
#include <QApplication>
#include <QDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QMessageBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QPointer>

#include <memory>

#include "app/app_error_box.h"
#include "app/app_site_dialog.h"
#include "gui/gui_support.h"
#include "keyring/keyring_wait.h"
#include "keyring/private_keyring.h"
#include "render/big5.h"
#include "session/reconnect.h"
#include "session/site_automation.h"
#include "sites/keyring.h"

namespace {

// The tests put site definitions on disk or build them in the dialog, then drive the real window
// and compare three outside views: what loopback hosts received, what the keyring returns and the
// bytes of sites.ini. A test that needs a site file writes it before it opens the menu or names
// the site. The keyring desktop is shared by the whole process, while the site file is removed
// before each test. MenuAction and WithModal deal with interface parts that may appear only once
// the event loop runs.
const QByteArray Password = "Zq9-window-secret";

// One kind of desktop per process (the bus connection is made once); CTest
// runs each test alone. The first test decides.
PrivateKeyring* DesktopWith(PrivateKeyring::With with) {
    static const PrivateKeyring::With made = with;
    static PrivateKeyring desktop(with);
    return made == with ? &desktop : nullptr;
}

class SiteWindowTest : public GuiTest {
protected:
    // The desktop's keyring for this test.
    virtual PrivateKeyring::With Keyring() const { return PrivateKeyring::With::Keyring; }
    void SetUp() override {
        desktop = DesktopWith(Keyring());
        ASSERT_NE(desktop, nullptr) << "this process talks to another kind of bus: run the test alone";
        ASSERT_TRUE(desktop->Problem().isEmpty()) << desktop->Problem().toStdString();
        QFile::remove(SitesPath());
        GuiTest::SetUp();
    }
    void TearDown() override {
        GuiTest::TearDown();
        if (desktop) {
            EXPECT_FALSE(desktop->HomeHolds(Password)) << "a file under the home holds the password";
        }
    }
    static QString SitesPath() { return Home() + "/.config/zbbs/sites.ini"; }
    static QString Home() { return QString::fromLocal8Bit(qgetenv("HOME")); }  // the private desktop's
    static void WriteSites(const QByteArray& text) {
        QDir().mkpath(Home() + "/.config/zbbs");
        QFile file(SitesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Waits until the dialog has the keyring's last answer.
    static bool Settled(const SiteDialog& dialog) { return WaitFor([&] { return !dialog.KeyringBusy(); }); }
    static QByteArray ReadSites() {
        QFile file(SitesPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The 站台 menu as the user opens it.
    QAction* MenuAction(const QString& name) {
        form->sitesMenu->popup(form->btnSites->mapToGlobal(QPoint(0, form->btnSites->height())));
        QAction* found = nullptr;
        WaitFor([&] {
            found = form->sitesMenu->findChild<QAction*>(name);
            return found != nullptr;
        });
        form->sitesMenu->close();
        return found;
    }
    PrivateKeyring* desktop = nullptr;
    // Runs `look` on the modal dialog that `open` shows (at once or once the
    // event loop runs), then closes it.
    template <class Dialog>
    void WithModal(const std::function<void()>& open, const std::function<void(Dialog*)>& look) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll.stop();
            seen = true;
            look(dialog);
            dialog->reject();
        });
        poll.start();
        open();
        EXPECT_TRUE(WaitFor([&] { return seen; }));
    }
};

TEST_F(SiteWindowTest, TheMenuOpensASiteInAPageOfItsOwnThatLogsItselfIn) {
    LoopbackHost other, host;
    ASSERT_TRUE(ConnectTo(other));  // the page in use keeps its host
    WriteSites(QString::fromUtf8("[示範站]\naddress=127.0.0.1:%1\nuser=alice\nautoLogin=true\n")
                   .arg(host.Port())
                   .toUtf8());
    ASSERT_EQ(KeyringWait::Store(QString::fromUtf8("示範站"), SecretBytes(Password.toStdString())).status,
              KeyringStatus::Ok);
    QAction* open = MenuAction(QString::fromUtf8("site:示範站"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_TRUE(host.WaitForClient());
    host.Send(QByteArray::fromStdString(UnicodeToBig5Uao(QString::fromUtf8("\x1b[2J\x1b[H請輸入代號: "))));
    ASSERT_TRUE(host.WaitForEnd("alice\r"));
    host.Send("alice\r\n" + QByteArray::fromStdString(UnicodeToBig5Uao(QString::fromUtf8("請輸入您的密碼: "))));
    ASSERT_TRUE(host.WaitForEnd(Password + "\r"));
    EXPECT_EQ(host.received, "alice\r" + Password + "\r");
    ASSERT_EQ(form->PageCount(), 2);
    EXPECT_EQ(form->pgc1->currentIndex(), 1);
    // The page goes by the site's name.
    EXPECT_EQ(form->pgc1->tabText(1), QString::fromUtf8("示範站"));
    EXPECT_TRUE(form->windowTitle().startsWith(QString::fromUtf8("示範站 - "))) << form->windowTitle().toStdString();
    // The first page's host heard nothing of it: the login belongs to the site's page.
    other.Send(QByteArray::fromStdString(UnicodeToBig5Uao(QString::fromUtf8("請輸入代號: "))));
    QTest::keyClicks(form->Page(0)->edt1, QStringLiteral("x"));
    ASSERT_TRUE(other.WaitForEnd("x"));
    EXPECT_EQ(other.received, "x");
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join("|").toStdString();
}

// The menu says what is wrong above the sites it could still read, and
// opens the file's folder; nothing writes the file until it is mended.
TEST_F(SiteWindowTest, ABrokenSiteFileIsShownByLineAndLeftAsItIs) {
    const QByteArray broken = "[sound]\naddress=x\n[a]\naddress=x\nautoLogin=maybe\n";
    WriteSites(broken);
    QAction* error = MenuAction("sitesError");
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->text().indexOf(SitesPath()), -1) << error->text().toStdString();
    EXPECT_NE(error->text().indexOf(QString::fromUtf8("第 5 行")), -1) << error->text().toStdString();
    EXPECT_NE(MenuAction("site:sound"), nullptr) << "the site read whole is listed";
    EXPECT_EQ(MenuAction("site:a"), nullptr);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    QAction* folder = MenuAction("openSitesFolder");
    ASSERT_NE(folder, nullptr);
    folder->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(recorder.opened, QList<QUrl>({QUrl::fromLocalFile(QFileInfo(SitesPath()).absolutePath())}));
    QAction* manage = MenuAction("manageSites");
    ASSERT_NE(manage, nullptr);
    WithModal<SiteDialog>([&] { manage->trigger(); }, [&](SiteDialog* dialog) {
        EXPECT_NE(dialog->ErrorText().indexOf(QString::fromUtf8("第 5 行")), -1) << dialog->ErrorText().toStdString();
        EXPECT_FALSE(dialog->saveButton->isEnabled());
        EXPECT_FALSE(dialog->SaveSite());
    });
    EXPECT_EQ(ReadSites(), broken);
}

TEST_F(SiteWindowTest, HundredsOfSitesScrollWithinTheScreenBelowTheCommands) {
    QByteArray text;
    for (int i = 0; i < 500; ++i) text += "[site " + QByteArray::number(i) + "]\naddress=s" + QByteArray::number(i) + ".invalid\n";
    WriteSites(text);
    QMenu* menu = form->sitesMenu;
    menu->popup(form->btnSites->mapToGlobal(QPoint(0, form->btnSites->height())));
    WaitFor([&] { return menu->isVisible() && menu->findChild<QAction*>("site:site 499"); });
    const QRect screen = menu->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(menu->geometry()))
        << "menu " << menu->geometry().width() << "x" << menu->geometry().height() << " at " << menu->geometry().x()
        << "," << menu->geometry().y() << " on " << screen.width() << "x" << screen.height();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->objectName(), "manageSites");
    EXPECT_TRUE(menu->actionGeometry(menu->actions().first()).intersects(menu->rect())) << "管理站台… is in sight";
    menu->close();
}

TEST_F(SiteWindowTest, AnUnknownSiteNameIsAnErrorListingTheKnownOnes) {
    WriteSites("[one]\naddress=one.invalid\n[two]\naddress=two.invalid\n");
    RunHandler([&] { form->OpenSiteByName(form->ts1(), "three"); });
    ASSERT_EQ(ShownErrors().size(), 1);
    EXPECT_NE(ShownErrors().front().indexOf("three"), -1);
    EXPECT_NE(ShownErrors().front().indexOf("one, two"), -1) << ShownErrors().front().toStdString();
    // Idle rather than Closed: the unknown name did not even begin a connection.
    EXPECT_EQ(form->idt1()->State(), ConnectionState::Idle);
}

TEST_F(SiteWindowTest, TheSiteDialogKeepsThePasswordInTheKeyringAndMovesAndDeletesIt) {
    SiteFile file(SitesPath());
    SiteDialog dialog(file, form);
    dialog.nameBox->setText("board");
    dialog.addressBox->setText("ssh://bbs@127.0.0.1:2222");
    dialog.userBox->setText("alice");
    dialog.autoLoginBox->setChecked(true);
    dialog.antiIdleBox->setValue(120);
    dialog.reconnectBox->setChecked(true);
    dialog.passwordBox->setText(QString::fromLatin1(Password));
    EXPECT_EQ(dialog.passwordState->text(), QString()) << "a new site has nothing stored yet";
    ASSERT_TRUE(dialog.SaveSite()) << dialog.ErrorText().toStdString();
    EXPECT_TRUE(dialog.passwordBox->text().isEmpty());
    // Nor does the box keep it in its undo steps.
    dialog.passwordBox->setEchoMode(QLineEdit::Normal);
    dialog.passwordBox->undo();
    EXPECT_TRUE(dialog.passwordBox->text().isEmpty()) << dialog.passwordBox->text().toStdString();
    dialog.passwordBox->setEchoMode(QLineEdit::Password);
    EXPECT_NE(dialog.passwordState->text().indexOf(QString::fromUtf8("正在")), -1) << "says it is storing";
    ASSERT_TRUE(Settled(dialog));
    EXPECT_NE(dialog.passwordState->text().indexOf(QString::fromUtf8("已存有")), -1) << dialog.passwordState->text().toStdString();
    EXPECT_EQ(desktop->SecretTool({"lookup", "site", "board"}), Password);
    const QByteArray saved = ReadSites();
    EXPECT_TRUE(saved.contains("address=ssh://bbs@127.0.0.1:2222\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("antiIdleSeconds=120\n")) << saved.toStdString();
    EXPECT_FALSE(saved.contains(Password));

    dialog.nameBox->setText(QString::fromUtf8("新名"));
    ASSERT_TRUE(dialog.SaveSite()) << dialog.ErrorText().toStdString();
    ASSERT_TRUE(Settled(dialog));
    EXPECT_EQ(desktop->SecretTool({"lookup", "site", "board"}), "");
    EXPECT_EQ(desktop->SecretTool({"lookup", "site", QString::fromUtf8("新名")}), Password);
    EXPECT_EQ(file.Names(), QStringList({QString::fromUtf8("新名")}));
    EXPECT_NE(dialog.passwordState->text().indexOf(QString::fromUtf8("已存有")), -1) << "moved with the name";
    dialog.forgetPasswordButton->click();
    ASSERT_TRUE(Settled(dialog));
    EXPECT_NE(dialog.passwordState->text().indexOf(QString::fromUtf8("沒有")), -1) << dialog.passwordState->text().toStdString();
    EXPECT_EQ(desktop->SecretTool({"lookup", "site", QString::fromUtf8("新名")}), "");
    dialog.passwordBox->setText(QString::fromLatin1(Password));
    ASSERT_TRUE(dialog.SaveSite()) << dialog.ErrorText().toStdString();
    ASSERT_TRUE(Settled(dialog));
    EXPECT_EQ(desktop->SecretTool({"lookup", "site", QString::fromUtf8("新名")}), Password);

    QTimer::singleShot(0, &dialog, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    ASSERT_TRUE(dialog.DeleteSite());
    ASSERT_TRUE(Settled(dialog));
    EXPECT_EQ(desktop->SecretTool({"lookup", "site", QString::fromUtf8("新名")}), "");
    EXPECT_FALSE(ReadSites().contains("address"));
}

// A password typed and never saved goes when another site is shown, and
// the box's undo steps do not bring it back.
TEST_F(SiteWindowTest, TheSiteDialogForgetsAPasswordTypedForTheSiteShownBefore) {
    SiteFile file(SitesPath());
    SiteDialog dialog(file, form);
    QTest::keyClicks(dialog.passwordBox, QString::fromLatin1(Password));
    dialog.StartNewSite(Site{});
    dialog.passwordBox->setEchoMode(QLineEdit::Normal);
    dialog.passwordBox->undo();
    EXPECT_TRUE(dialog.passwordBox->text().isEmpty()) << dialog.passwordBox->text().toStdString();
}

// An address the dialog cannot read: said in the window's words, with what
// is wrong in it below, and nothing is saved.
TEST_F(SiteWindowTest, TheSiteDialogRefusesAnAddressItCannotRead) {
    SiteFile file(SitesPath());
    SiteDialog dialog(file, form);
    dialog.nameBox->setText("board");
    dialog.addressBox->setText("telnet://127.0.0.1:x");
    EXPECT_FALSE(dialog.SaveSite());
    const QStringList lines = dialog.ErrorText().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << dialog.ErrorText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("無法辨認這個位址"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QString::fromUtf8("位址「telnet://127.0.0.1:x」裡的連接埠「x」不是 1 到 65535 的數字"));
    EXPECT_TRUE(file.Names().isEmpty());
}

// Keys the dialog has no box for (the reader's form, the history's bound)
// stay as the file has them when the site is saved from the dialog.
TEST_F(SiteWindowTest, TheSiteDialogKeepsTheKeysItShowsNoBoxFor) {
    SiteFile file(SitesPath());
    Site site;
    site.name = "board";
    site.address = "127.0.0.1:2323";
    site.scrollbackRows = 500;
    site.articleReader.nextPage = "Space";
    ASSERT_TRUE(file.Save({}, site)) << file.Error().toStdString();
    SiteDialog dialog(file, form);
    dialog.SelectSite("board");
    dialog.userBox->setText("alice");
    dialog.sessionLogBox->setChecked(true);
    ASSERT_TRUE(dialog.SaveSite()) << dialog.ErrorText().toStdString();
    const QByteArray saved = ReadSites();
    EXPECT_TRUE(saved.contains("scrollbackRows=500\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("articleNextPage=Space\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("sessionLog=true\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("user=alice\n")) << saved.toStdString();
}

// The encoding, ambiguous width and size boxes: shown from the file,
// written back as its keys, the other keys and comments kept.
struct BoardChoiceCase {
    const char* name;
    const char* keys;       // the site's keys in the file before
    EncodingKind shownEncoding;
    int shownWide;          // the ambiguous width box's row: 0 as the encoding has it, 1 two cells, 2 one
    const char* shownSize;  // the size box's text
    EncodingKind encoding;  // then chosen
    int wide;
    const char* size;       // typed
    std::vector<const char*> written;  // lines the file then holds
    std::vector<const char*> gone;     // and no longer holds
};

void PrintTo(const BoardChoiceCase& c, std::ostream* out) { *out << c.name; }

const BoardChoiceCase BoardChoiceCases[] = {
    {"FromNoneToUtf8NarrowFit", "", EncodingKind::Big5Uao, 0, "預設 80x24", EncodingKind::Utf8, 2, "fit",
     {"encoding=utf-8\n", "ambiguousWide=false\n", "size=fit\n"}, {}},
    {"BackToTheDefaults", "encoding=gb18030\nambiguousWide=true\nsize=100x40\n", EncodingKind::Gb18030, 1, "100x40",
     EncodingKind::Big5Uao, 0, "預設 80x24", {}, {"gb18030", "ambiguousWide=true", "100x40"}},
    {"ATypedSize", "size=fit\n", EncodingKind::Big5Uao, 0, "fit 隨視窗", EncodingKind::Gb18030, 1, "132x50",
     {"encoding=gb18030\n", "ambiguousWide=true\n", "size=132x50\n"}, {"size=fit"}},
};

class SiteDialogChoiceTest : public SiteWindowTest, public ::testing::WithParamInterface<BoardChoiceCase> {};

TEST_P(SiteDialogChoiceTest, AreShownAndWrittenBackAmongTheOtherKeys) {
    const BoardChoiceCase& c = GetParam();
    WriteSites(QByteArray("; my boards\n[board]\naddress=127.0.0.1:2323\nfontSize=14\n") + c.keys +
               "# kept too\n[other]\naddress=other.example\n");
    SiteFile file(SitesPath());
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    SiteDialog dialog(file, form);
    dialog.SelectSite("board");
    EXPECT_EQ(dialog.encodingBox->currentData().toInt(), static_cast<int>(c.shownEncoding));
    EXPECT_EQ(dialog.ambiguousWideBox->currentIndex(), c.shownWide);
    EXPECT_EQ(dialog.sizeBox->currentText(), QString::fromUtf8(c.shownSize));
    dialog.encodingBox->setCurrentIndex(dialog.encodingBox->findData(static_cast<int>(c.encoding)));
    dialog.ambiguousWideBox->setCurrentIndex(c.wide);
    dialog.sizeBox->setEditText(QString::fromUtf8(c.size));
    ASSERT_TRUE(dialog.SaveSite()) << dialog.ErrorText().toStdString();
    const QByteArray saved = ReadSites();
    for (const char* kept : {"; my boards\n", "fontSize=14\n", "# kept too\n", "[other]\naddress=other.example\n"})
        EXPECT_TRUE(saved.contains(kept)) << kept << " in\n" << saved.toStdString();
    for (const char* line : c.written) EXPECT_TRUE(saved.contains(line)) << line << " in\n" << saved.toStdString();
    for (const char* text : c.gone) EXPECT_FALSE(saved.contains(text)) << text << " in\n" << saved.toStdString();
    // Read again, the site is what the boxes said.
    SiteFile again(SitesPath());
    ASSERT_TRUE(again.Load()) << again.Error().toStdString();
    const Site* board = again.Find("board");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->encoding, c.encoding);
    EXPECT_EQ(board->ambiguousWide, c.wide == 0 ? std::nullopt : std::optional<bool>(c.wide == 1));
    EXPECT_EQ(board->size, ScreenSizeNamed(QString::fromUtf8(c.size)).value_or(ScreenSizeChoice{}));
}

INSTANTIATE_TEST_SUITE_P(Choices, SiteDialogChoiceTest, ::testing::ValuesIn(BoardChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SiteWindowTest, ASizeThatIsNoneIsRefusedAndTheFileLeftAsItIs) {
    WriteSites("[board]\naddress=127.0.0.1:2323\nsize=100x40\n");
    const QByteArray before = ReadSites();
    SiteFile file(SitesPath());
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    SiteDialog dialog(file, form);
    dialog.SelectSite("board");
    dialog.sizeBox->setEditText(QStringLiteral("300x300"));
    EXPECT_FALSE(dialog.SaveSite());
    EXPECT_TRUE(dialog.ErrorText().contains(QStringLiteral("200x100"))) << dialog.ErrorText().toStdString();
    EXPECT_EQ(ReadSites(), before);
}

TEST_F(SiteWindowTest, ThisConnectionCanBeSavedAsASite) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    QAction* save = MenuAction("saveConnectionAsSite");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled());
    WithModal<SiteDialog>([&] { save->trigger(); }, [&](SiteDialog* dialog) {
        EXPECT_EQ(dialog->addressBox->text(), QStringLiteral("127.0.0.1:%1").arg(host.Port()));
        // The suggested name is the address without its port.
        EXPECT_EQ(dialog->nameBox->text(), QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(dialog->SaveSite()) << dialog->ErrorText().toStdString();
    });
    // A fresh SiteFile proves the site reached the disk, not just the dialog's memory.
    SiteFile file(SitesPath());
    ASSERT_TRUE(file.Load());
    ASSERT_NE(file.Find("127.0.0.1"), nullptr);
    EXPECT_EQ(file.Find("127.0.0.1")->address, QStringLiteral("127.0.0.1:%1").arg(host.Port()));
}

// The page's encoding and size go into the site saved from it.
TEST_F(SiteWindowTest, ThisConnectionsEncodingAndSizeGoIntoTheSite) {
    LoopbackHost host;
    QTimer::singleShot(0, Form3, [&] {
        Form3->Edit1->setText(QStringLiteral("127.0.0.1:%1").arg(host.Port()));
        Form3->cbb1->setCurrentIndex(Form3->cbb1->findData(static_cast<int>(EncodingKind::Utf8)));
        Form3->cbb2->setEditText(QStringLiteral("100x40"));
        Form3->Button1->click();
    });
    form->btn1->click();
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    QAction* save = MenuAction("saveConnectionAsSite");
    ASSERT_NE(save, nullptr);
    WithModal<SiteDialog>([&] { save->trigger(); }, [&](SiteDialog* dialog) {
        EXPECT_EQ(dialog->encodingBox->currentData().toInt(), static_cast<int>(EncodingKind::Utf8));
        EXPECT_EQ(dialog->sizeBox->currentText(), QStringLiteral("100x40"));
        ASSERT_TRUE(dialog->SaveSite()) << dialog->ErrorText().toStdString();
    });
    SiteFile file(SitesPath());
    ASSERT_TRUE(file.Load());
    ASSERT_NE(file.Find("127.0.0.1"), nullptr);
    EXPECT_EQ(SiteEncoding(*file.Find("127.0.0.1")), Encoding(EncodingKind::Utf8));
    EXPECT_EQ(file.Find("127.0.0.1")->size, ScreenSizeChoice::Fixed(100, 40));
}

// The site dialog over the window, `act` run on it once it shows; it stays
// open only if `act` leaves it so, and is closed then.
void OnSiteDialog(const std::function<void(SiteDialog*)>& act, const std::function<void()>& open) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<SiteDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen) return;
        seen = true;
        act(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    poll.start();
    open();
    EXPECT_TRUE(WaitFor([&] { return seen; }));
}

TEST_F(SiteWindowTest, SavingThisConnectionAsASiteTurnsThisPageIntoIt) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    OnSiteDialog(
        [&](SiteDialog* dialog) {
            dialog->nameBox->setText(QString::fromUtf8("我的站"));
            dialog->reconnectBox->setChecked(true);
            dialog->openButton->click();  // saved, then opened
        },
        [&] { form->ShowSiteDialog(true); });
    SiteFile file(SitesPath());
    ASSERT_TRUE(file.Load());
    ASSERT_NE(file.Find(QString::fromUtf8("我的站")), nullptr);
    EXPECT_EQ(form->PageCount(), 1) << "no second page";
    EXPECT_EQ(host.accepted, 1) << "the connection stays as it was";
    EXPECT_TRUE(form->idt1()->Connected());
    ASSERT_TRUE(form->CurrentSession()->automation->CurrentSite());
    EXPECT_EQ(form->CurrentSession()->automation->CurrentSite()->name, QString::fromUtf8("我的站"));
    EXPECT_TRUE(form->windowTitle().startsWith(QString::fromUtf8("我的站 - "))) << form->windowTitle().toStdString();
    // It is the site's page now: a drop is tried again.
    form->CurrentSession()->automation->Retry().SetSecondMs(20);
    host.Close();
    EXPECT_TRUE(host.WaitForClient(2));
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join("|").toStdString();
}

TEST_F(SiteWindowTest, AnOpenPageFollowsItsSiteRenamed) {
    LoopbackHost host;
    WriteSites(QStringLiteral("[old]\naddress=127.0.0.1:%1\n").arg(host.Port()).toUtf8());
    RunHandler([&] { form->OpenSiteByName(form->ts1(), "old"); });
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    OnSiteDialog(
        [&](SiteDialog* dialog) {
            dialog->SelectSite("old");
            dialog->nameBox->setText("new");
            EXPECT_TRUE(dialog->SaveSite()) << dialog->ErrorText().toStdString();
        },
        [&] { form->ShowSiteDialog(false); });
    ASSERT_TRUE(form->CurrentSession()->automation->CurrentSite());
    EXPECT_EQ(form->CurrentSession()->automation->CurrentSite()->name, QStringLiteral("new"))
        << "its password and its next connection go by the new name";
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("new - "))) << form->windowTitle().toStdString();
    EXPECT_EQ(host.accepted, 1);
}

TEST_F(SiteWindowTest, EscStopsTheReconnectCountdown) {
    LoopbackHost host;
    WriteSites(QStringLiteral("[drop]\naddress=127.0.0.1:%1\nreconnect=true\n").arg(host.Port()).toUtf8());
    // Set before the connection can drop. A first countdown of 5 then lasts about 5 × 200 = 1000
    // ms: long enough to press Esc, short enough to wait out.
    form->CurrentSession()->automation->Retry().SetSecondMs(200);
    RunHandler([&] { form->OpenSiteByName(form->ts1(), "drop"); });
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    host.Close();
    ASSERT_TRUE(WaitFor([&] { return form->Status().contains(QString::fromUtf8("秒後重新連線")); }));
    EXPECT_TRUE(form->statusLine->isVisible());
    EXPECT_TRUE(form->btn2->isEnabled());  // 斷線 stops it too
    QTest::keyClick(form->edt1(), Qt::Key_Escape);
    EXPECT_EQ(form->Status(), QString::fromUtf8("已停止重新連線"));
    EXPECT_FALSE(form->CurrentSession()->automation->Reconnecting());
    // A whole countdown started now on the same clock has run out: the
    // page's would have run out by then too, and its try begun.
    Reconnect reference;
    reference.SetSecondMs(200);
    QSignalSpy referenceDue(&reference, &Reconnect::Due);
    reference.Lost();
    ASSERT_TRUE(referenceDue.wait(10000));
    // A try would have moved the state on from Closed; the host's count of one accepted connection
    // confirms it from the other side.
    EXPECT_EQ(form->idt1()->State(), ConnectionState::Closed) << "no try began";
    EXPECT_EQ(host.accepted, 1);
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join("|").toStdString();
}

// Opening a site with a password just typed: the site opens once the
// keyring holds it, and its login finds it there.
TEST_F(SiteWindowTest, ConnectingWithATypedPasswordOpensOnceTheKeyringHasIt) {
    LoopbackHost host;
    OnSiteDialog(
        [&](SiteDialog* dialog) {
            dialog->StartNewSite(Site{});
            dialog->nameBox->setText("typed");
            dialog->addressBox->setText(QStringLiteral("127.0.0.1:%1").arg(host.Port()));
            dialog->userBox->setText("alice");
            dialog->autoLoginBox->setChecked(true);
            dialog->passwordBox->setText(QString::fromLatin1(Password));
            dialog->openButton->click();
            EXPECT_TRUE(WaitFor([&] { return !dialog->isVisible(); })) << "opened once the keyring answered";
        },
        [&] { form->ShowSiteDialog(false); });
    EXPECT_EQ(desktop->SecretTool({"lookup", "site", "typed"}), Password);
    ASSERT_TRUE(host.WaitForClient());
    host.Send("login: ");
    ASSERT_TRUE(host.WaitForEnd("alice\r"));
    host.Send("alice\r\nPassword: ");
    ASSERT_TRUE(host.WaitForEnd(Password + "\r"));
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join("|").toStdString();
}

// A hostile host on a hidden page shows its password prompt while the user
// types on the shown page: every key goes to the shown page's host, none to
// the hidden one; the hidden page's tab, and its status line once shown,
// say a question waits; and the question opens over its own page once it
// is shown and no key was typed for a second (on the test's own clock).
TEST_F(SiteWindowTest, AHiddenPagesPasswordQuestionWaitsUntilItsPageIsShownAndQuiet) {
    QuestionClockHeld clock;
    LoopbackHost other, host;
    ASSERT_TRUE(ConnectTo(other));
    WriteSites(QStringLiteral("[nopassword]\naddress=127.0.0.1:%1\nuser=alice\nautoLogin=true\n").arg(host.Port()).toUtf8());
    QAction* open = MenuAction(QStringLiteral("site:nopassword"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->PageCount() == 2; }));
    form->pgc1->setCurrentIndex(0);  // the user goes back to the first page
    SessionPage* hidden = form->Page(1);
    int pageWhenAsked = -1;
    WhenModal<QDialog>(form, QStringLiteral("sshLoginDialog"), [&](QDialog& dialog) {
        pageWhenAsked = form->pgc1->currentIndex();
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("answer0")), QStringLiteral("for-its-own-host"));
        dialog.accept();
    });
    host.Send("login: ");
    ASSERT_TRUE(host.WaitForEnd("alice\r"));
    host.Send("\r\nPassword: ");
    ASSERT_TRUE(WaitFor([&] { return hidden->questions->Waiting() || pageWhenAsked != -1; }));
    TypeAsTheUser(QStringLiteral("hello\r"), form->edt1());
    ASSERT_TRUE(other.WaitForEnd("hello\r"));
    EXPECT_EQ(pageWhenAsked, -1) << "asked over another page";
    EXPECT_EQ(other.received, "hello\r");
    EXPECT_EQ(host.received, "alice\r");
    EXPECT_TRUE(form->pgc1->tabText(1).startsWith(QString::fromUtf8(QuestionMark))) << form->pgc1->tabText(1).toStdString();
    EXPECT_FALSE(form->statusLine->isVisible() && form->statusLine->text() == QString::fromUtf8(QuestionWaitingText))
        << "the shown page has no question";
    // Shown a moment after the last key: it still waits, and says so.
    form->pgc1->setCurrentIndex(1);
    ASSERT_TRUE(RunTimersDueNow());
    EXPECT_EQ(pageWhenAsked, -1) << "asked while the user was typing";
    EXPECT_TRUE(form->statusLine->isVisible());
    EXPECT_EQ(form->statusLine->text().toStdString(), QuestionWaitingText);
    clock.now += PageQuestions::QuietMs;
    hidden->questions->LookAgain();
    ASSERT_TRUE(host.WaitForEnd("for-its-own-host\r")) << host.received.toStdString();
    EXPECT_EQ(pageWhenAsked, 1);
    EXPECT_EQ(host.received, "alice\rfor-its-own-host\r");
    EXPECT_EQ(other.received, "hello\r");
    EXPECT_FALSE(form->pgc1->tabText(1).startsWith(QString::fromUtf8(QuestionMark)));
    EXPECT_FALSE(form->statusLine->isVisible() && form->statusLine->text() == QString::fromUtf8(QuestionWaitingText));
}

// A Secret Service that takes the keyring's name and never answers.
class StuckKeyringWindowTest : public SiteWindowTest {
protected:
    PrivateKeyring::With Keyring() const override { return PrivateKeyring::With::SwallowingService; }
    void TearDown() override {
        Keyring::SetWaitLimitMs(Keyring::WaitLimitMs);
        SiteWindowTest::TearDown();
    }
};

// The site dialog says it waits for the keyring and stays usable; the page
// behind it goes on receiving and drawing; the dialog closed before the
// keyring answered leaves nothing behind that the answer could reach.
TEST_F(StuckKeyringWindowTest, TheSiteDialogWaitsWhileThePagesGoOn) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    WriteSites("[stuck]\naddress=127.0.0.1:1\n");
    Keyring::SetWaitLimitMs(600000);  // longer than the test
    QPointer<SiteDialog> shown;
    OnSiteDialog(
        [&](SiteDialog* dialog) {
            shown = dialog;
            EXPECT_TRUE(dialog->KeyringBusy());
            EXPECT_NE(dialog->passwordState->text().indexOf(QString::fromUtf8("正在向鑰匙圈查詢")), -1)
                << dialog->passwordState->text().toStdString();
            host.Send("drawn behind the dialog");
            EXPECT_TRUE(WaitForScreen([&] { return ScreenDump().contains("drawn behind the dialog"); }));
            QTest::keyClicks(dialog->userBox, "bob");
            EXPECT_EQ(dialog->userBox->text(), "bob");
            dialog->passwordBox->setText(QString::fromLatin1(Password));
            EXPECT_TRUE(dialog->SaveSite()) << dialog->ErrorText().toStdString();
            EXPECT_TRUE(ReadSites().contains("user=bob\n")) << "the site file does not wait for the keyring";
            EXPECT_TRUE(dialog->passwordBox->text().isEmpty());
            EXPECT_TRUE(dialog->KeyringBusy());
        },
        [&] { form->ShowSiteDialog(false); });
    EXPECT_TRUE(shown.isNull()) << "closed and gone while the keyring was silent";
    // The keyring still works for whoever asks next, within its limit.
    Keyring::SetWaitLimitMs(200);
    const KeyringResult next = KeyringWait::Has("stuck");
    EXPECT_EQ(next.status, KeyringStatus::Failed) << next.message.toStdString();
    host.Send(" and after it");
    EXPECT_TRUE(WaitForScreen([&] { return ScreenDump().contains("after it"); }));
}

// Past its limit the dialog says the keyring did not answer, beside the check
// and beside a password that could not be stored.
TEST_F(StuckKeyringWindowTest, TheSiteDialogSaysWhenTheKeyringDidNotAnswer) {
    WriteSites("[stuck]\naddress=127.0.0.1:1\n");
    Keyring::SetWaitLimitMs(200);
    SiteFile file(SitesPath());
    SiteDialog dialog(file, form);
    ASSERT_TRUE(Settled(dialog));
    EXPECT_NE(dialog.passwordState->text().indexOf(QString::fromUtf8("沒有回應")), -1)
        << dialog.passwordState->text().toStdString();
    EXPECT_TRUE(dialog.forgetPasswordButton->isEnabled()) << "nothing says there is none to forget";
    dialog.passwordBox->setText(QString::fromLatin1(Password));
    ASSERT_TRUE(dialog.SaveSite()) << dialog.ErrorText().toStdString();
    ASSERT_TRUE(Settled(dialog));
    EXPECT_NE(dialog.ErrorText().indexOf(QString::fromUtf8("密碼沒有存下")), -1) << dialog.ErrorText().toStdString();
    EXPECT_NE(dialog.ErrorText().indexOf(QString::fromUtf8("沒有回應")), -1) << dialog.ErrorText().toStdString();
}

}  // namespace
