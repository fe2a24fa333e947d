// Typing with a real input method: Xvfb, a private D-Bus session and fcitx5
// with its Chewing engine, keys typed with xdotool. Checks the composing text
// drawn at the cursor, the committed Big5 bytes, and a dialog opened mid-word.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "app/app_error_box.h"
#include "gui/gui_support.h"
#include "private_desktop.h"
#include "server_programs.h"

namespace {

// In milliseconds: the limit for one tool run, for fcitx5 to appear on the bus, and for Chewing to
// become active on the window.
constexpr int StartWaitMs = 30000;

// The desktop the tests type on: X server, session bus and input method,
// all in a temporary folder, all ended with the tests.
class Desktop : public ::testing::Environment {
public:
    // The order matters: the private desktop gives the environment, the profile has to lie on disk
    // before fcitx5 starts and reads it, and the application comes last because it connects to the
    // X server. A failure is only noted in missing or problem; ChewingTest::SetUp turns it into a
    // failed test.
    void SetUp() override {
        missing = PrivateDesktop::Missing({{"Xvfb", "xvfb"},
                                           {"dbus-daemon", "dbus-daemon"},
                                           {"dbus-send", "dbus-bin"},
                                           {"fcitx5", "fcitx5"},
                                           {"fcitx5-remote", "fcitx5"},
                                           {"xdotool", "xdotool"}});
        if (!missing.isEmpty()) return;
        if (!desk.Start()) {
            problem = desk.problem;
            return;
        }
        environment = desk.environment;
        WriteProfile();
        if (!StartInputMethod()) return;
        // Qt reads both variables when the application object is constructed, so they must be set
        // before it is made.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_IM_MODULE", "fcitx");
        application = MakeTestApplication();
    }
    void TearDown() override {
        // The reverse of the start: the application lets go of its X connection and input context
        // while the server and fcitx5 still run.
        application.reset();
        PrivateDesktop::End(inputMethod);
        desk.Stop();
    }

    // Runs a tool of the desktop to its end; its output.
    QString Run(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(program, args);
        // At the deadline the loop gives up and returns whatever output has arrived; the QProcess
        // destructor then kills a tool that is still running.
        QDeadlineTimer deadline(StartWaitMs);
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // Our own window has to go on handling events while the tool runs, or xdotool could
            // wait for a focus change the window never handles. While the input method is being
            // started there is no application yet, hence the test for an instance.
            if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            p.waitForFinished(20);
        }
        // Trimmed, so that an answer such as "chewing" followed by a line break compares equal to
        // the bare name.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString missing;  // the programs the desktop needs and cannot find
    QString problem;  // why the desktop could not start otherwise; empty when it did

private:
    void WriteProfile() {
        const QString root = desk.Folder();
        QDir(root).mkpath(QStringLiteral("config/fcitx5"));
        // Both files are closed, and so written out, when their QFile objects go out of scope at
        // the end of this method, before fcitx5 is started.
        QFile profile(root + "/config/fcitx5/profile");
        profile.open(QIODevice::WriteOnly);
        profile.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=chewing\n\n"
                      "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                      "[Groups/0/Items/1]\nName=chewing\nLayout=\n\n[GroupOrder]\n0=Default\n");
        QFile config(root + "/config/fcitx5/config");
        config.open(QIODevice::WriteOnly);
        // ActiveByDefault makes a newly focused input start in Chewing, so the tests need no key
        // to switch it on.
        config.write("[Behavior]\nActiveByDefault=True\nShareInputState=No\n");
    }
    bool StartInputMethod() {
        inputMethod.setProcessEnvironment(environment);
        inputMethod.setStandardOutputFile(QProcess::nullDevice());
        inputMethod.setStandardErrorFile(QProcess::nullDevice());
        inputMethod.start("fcitx5", {"--disable=wayland,waylandim,notificationitem,kimpanel,fcitx4frontend,"
                                     "ibusfrontend,xim,emoji,quickphrase,spell,clipboard,unicode"});
        QDeadlineTimer deadline(StartWaitMs);
        const QStringList owned = {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                   "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5"};
        // The process running is not enough: fcitx5 can be used only once it owns its name on the
        // bus. NameHasOwner answers with a boolean, which dbus-send prints as "true" or "false".
        while (!Run("dbus-send", owned).contains("true")) {
            if (deadline.hasExpired()) return Fail("wait for fcitx5 on the session bus");
            QThread::msleep(100);
        }
        return true;
    }
    // Returns false so that a caller can note the reason and leave in one statement.
    bool Fail(const char* what) {
        problem = QStringLiteral("timed out: %1").arg(QString::fromLatin1(what));
        return false;
    }

    PrivateDesktop desk;
    QProcessEnvironment environment;
    QProcess inputMethod;
    std::unique_ptr<ZbbsApplication> application;
};

// Registered while the program's globals are initialised, before the tests run. GoogleTest owns
// the object and deletes it; this pointer only lets the tests reach it.
Desktop* const desktop = static_cast<Desktop*>(::testing::AddGlobalTestEnvironment(new Desktop));

class ChewingTest : public GuiTest {
protected:
    void SetUp() override {
        if (!desktop->missing.isEmpty()) {
            // FAIL returns from SetUp, and GoogleTest then skips the test body, so a missing
            // program is reported as a failure and not passed over.
            FAIL() << desktop->missing.toStdString();
        }
        ASSERT_TRUE(desktop->problem.isEmpty()) << desktop->problem.toStdString();
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
        // A prompt, and the cursor after it at (2, 10).
        host.Send("\x1b[3;1HID: \xa4\xa4\xa4\xe5 \x1b[3;11H");
        // The escape sequence counts from 1 and the screen from 0, so "3;11" is row 2, column 10,
        // the cell FillAt(2, 10) looks at.
        ASSERT_TRUE(WaitFor([&] { return form->screen().cursorCol == 10; })) << "wait for the prompt";
        FocusWindow();
        // Keys typed before Chewing is active would reach the window as plain letters. The
        // question comes after FocusWindow because the answer concerns the input that has the
        // focus.
        ASSERT_TRUE(WaitFor([&] { return desktop->Run("fcitx5-remote", {"-n"}) == "chewing"; }, StartWaitMs))
            << "wait for Chewing on the window";
    }
    void FocusWindow() {
        desktop->Run("xdotool", {"windowfocus", "--sync", QString::number(form->winId())});
        // xdotool waits for the X server's focus; this waits until Qt has noticed it too.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form)) << "wait for the window's focus";
    }
    void Type(const QString& keys) { desktop->Run("xdotool", {"type", "--delay", "100", keys}); }
    void Key(const QString& key) { desktop->Run("xdotool", {"key", key}); }
    bool WaitForComposition(const char* text) {
        return WaitFor([&] { return form->edt1()->Composition().text == QString::fromUtf8(text); });
    }
    // The fill below the glyph in the cell at (row, col).
    QColor FillAt(int row, int col) {
        // Takes the middle column and the last pixel line of the cell. With cells 8 wide and rows
        // 18 high, (2, 10) gives x = 10 * 8 + 4 = 84 and y = 2 * 18 + 17 = 53.
        const CellGeometry g = form->ScreenCells();
        return form->PaintBox1()->grab().toImage().pixelColor(col * g.cellWidth + g.cellWidth / 2,
                                                             row * g.rowPitch + g.rowPitch - 1);
    }
    LoopbackHost host;
};

TEST_F(ChewingTest, ComposingTextShowsAtTheCursorAndTheCommitSendsBig5) {
    Type("su3");
    ASSERT_TRUE(WaitForComposition("你")) << "wait for 你 composed";
    EXPECT_EQ(FillAt(2, 10), QColor(192, 192, 192)) << "the composition over the cursor cell";
    EXPECT_EQ(host.received, QByteArray()) << "nothing sent while composing";
    Type("cl3");
    ASSERT_TRUE(WaitForComposition("你好")) << "wait for 你好 composed";
    // A Chinese character takes two cells, so the second one starts at column 10 + 2 = 12.
    EXPECT_EQ(FillAt(2, 12), QColor(192, 192, 192));
    Key("Return");
    // These two bytes are 好, the last character of the commit. Waiting for them ensures the whole
    // text has arrived before it is compared; 你 is a7 41.
    ASSERT_TRUE(host.WaitForEnd("\xa6\x6e")) << "wait for the commit";
    EXPECT_EQ(host.received.toHex(' '), QByteArray("a7 41 a6 6e"));
    EXPECT_FALSE(form->edt1()->Composing());
    EXPECT_EQ(FillAt(2, 10), QColor(Qt::black)) << "the cell beneath shows again";
}

TEST_F(ChewingTest, DialogOpenedMidWordSendsNothing) {
    Type("su3");
    ASSERT_TRUE(WaitForComposition("你")) << "wait for 你 composed";
    // Runs inside the loop of the dialog that btn1 opens below. The composition must already be
    // gone by then, and Button2 closes the dialog so that click() can return.
    QTimer::singleShot(0, Form3, [&] {
        EXPECT_FALSE(form->edt1()->Composing());
        Form3->Button2->click();
    });
    form->btn1->click();
    FocusWindow();
    Type("cl3");
    ASSERT_TRUE(WaitForComposition("好")) << "wait for 好 composed";
    Key("Return");
    ASSERT_TRUE(host.WaitForEnd("\xa6\x6e")) << "wait for the commit";
    // Had opening the dialog committed the unfinished word, a7 41 would stand in front.
    EXPECT_EQ(host.received.toHex(' '), QByteArray("a6 6e")) << "only the word typed after the dialog";
}

}  // namespace
