// The connect and disconnect commands against scripted hosts on loopback,
// the host closing the connection, the window's title through a session,
// attempts that never finish, and a recorded board session replayed into
// the window.
#include <QDir>
#include <QTabWidget>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <string>

#include "gui_support.h"
#include "app/app_input_box.h"
#include "connection/connection.h"
#include "connection/failure_text.h"
#include "telnet/telnet_processor.h"

namespace {

using SessionTest = GuiTest;

TEST_F(SessionTest, ConnectCommandConnectsToTheChosenHostAndPort) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    EXPECT_EQ(form->idt1()->Target().host, "127.0.0.1");
    EXPECT_EQ(form->idt1()->Target().port, host.Port());
    // The replay at the end of the file counts on this same name: it waits for it in the answer to
    // the host's terminal type question.
    EXPECT_EQ(form->idt1()->Terminal, "DEC-VT100");
    EXPECT_TRUE(ShownErrors().isEmpty());
}

// Two ways out of the dialog are tried over a live connection. The port typed before the cancel
// belongs to a real listener, so a client that connected anyway would show up in other.accepted.
TEST_F(SessionTest, CancelChangesNothing) {
    LoopbackHost host, other;
    ASSERT_TRUE(ConnectTo(host));
    // The old connection still takes keys: a marker typed after arrives.
    EXPECT_EQ(SentBy(host, form->edt1(),
                     [&] { RunConnect(QStringLiteral("127.0.0.1"), QString::number(other.Port()), /*choose=*/false); }),
              QByteArray());
    EXPECT_TRUE(form->idt1()->Connected());
    EXPECT_EQ(form->idt1()->Target().port, host.Port());
    EXPECT_EQ(other.accepted, 0);
    EXPECT_FALSE(host.peerClosed);
    // The dialog's close box counts as cancel too.
    QTimer::singleShot(0, Form3, [] { Form3->close(); });
    // The close must be queued before this click. The zero-delay timer fires from the event loop
    // that runs while the dialog is up, so by the time the click returns the dialog has been
    // closed.
    form->btn1->click();
    EXPECT_TRUE(form->idt1()->Connected());
    EXPECT_EQ(Form3->connectChosen, 0);
}

// 連線 never drops a live connection: the new one opens in a page beside
// it, also to the same host and port. A page whose host is gone is used
// again, the new host's output drawn over what the old one left.
TEST_F(SessionTest, ConnectingWhileConnectedOpensANewPageAndKeepsTheOldConnection) {
    LoopbackHost first;
    ASSERT_TRUE(ConnectTo(first));
    first.Send("old screen");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[0] == 10; }));
    const QPointer<QTcpSocket> firstPeer = first.peer;
    ASSERT_TRUE(ConnectTo(first));
    EXPECT_EQ(first.accepted, 2);
    ASSERT_EQ(form->PageCount(), 2);
    EXPECT_EQ(form->pgc1->currentIndex(), 1);
    EXPECT_TRUE(form->Page(0)->session->idt1->Connected());
    EXPECT_EQ(RowText(form->Page(0)->session->screen, 0), "old screen");
    EXPECT_EQ(ShownErrors(), QStringList());

    LoopbackHost second;
    form->pgc1->setCurrentIndex(0);
    firstPeer->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->State() == ConnectionState::Closed; }));
    ASSERT_TRUE(ConnectTo(second));
    EXPECT_EQ(form->PageCount(), 2);
    EXPECT_EQ(form->pgc1->currentIndex(), 0);
    EXPECT_EQ(form->idt1()->Target().port, second.Port());
    EXPECT_EQ(RowText(form->screen(), 0), "old screen");
}

TEST_F(SessionTest, BadPortTextShowsTheConversionErrorAndKeepsTheConnection) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    const char* const texts[] = {"23 ", "", "abc", "2147483648", "0x"};
    for (const char* text : texts) {
        ShownErrors().clear();
        RunConnect(QStringLiteral("127.0.0.1"), QString::fromUtf8(text));
        // The conversion's own message, as it stands, below the window's words.
        EXPECT_EQ(ShownErrors(), QStringList(FailureText(Failure::BadPort, "'" + QString::fromUtf8(text) +
                                                                               "' is not a valid integer value.")));
        EXPECT_TRUE(form->idt1()->Connected()) << text;
        EXPECT_FALSE(host.peerClosed) << text;
    }
    EXPECT_EQ(host.accepted, 1);
}

TEST_F(SessionTest, RefusedHostShowsTheSystemErrorAndLeavesNoConnection) {
    LoopbackHost open;
    ASSERT_TRUE(ConnectTo(open));
    quint16 freePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        freePort = probe.serverPort();
    }
    ASSERT_TRUE(ConnectAndWait(QStringLiteral("127.0.0.1"), QString::number(freePort)));
    ASSERT_EQ(ShownErrors().size(), 1);
    EXPECT_EQ(ShownErrors().front(), QStringLiteral("Socket Error # 111\nConnection refused."));
    EXPECT_FALSE(form->idt1()->Connected());
    // The attempt had a page of its own: the open connection goes on.
    EXPECT_EQ(form->PageCount(), 2);
    EXPECT_TRUE(form->Page(0)->session->idt1->Connected());
    EXPECT_FALSE(open.peerClosed);
    // Keys after a failed connect go nowhere and the box stays usable.
    QTest::keyClicks(form->edt1(), QStringLiteral("ab"));
    QTest::keyClick(form->edt1(), Qt::Key_Return);
    EXPECT_EQ(form->edt1()->text(), QString());
    EXPECT_EQ(ShownErrors().size(), 1);
}

// The button is clicked before there is a connection, during one and after it. Only the second
// click may have an effect, and none may show an error.
TEST_F(SessionTest, DisconnectWhileNotConnectedDoesNothing) {
    form->btn2->click();
    EXPECT_FALSE(form->idt1()->Connected());
    EXPECT_TRUE(ShownErrors().isEmpty());

    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    form->btn2->click();
    EXPECT_FALSE(form->idt1()->Connected());
    // The client's own state is checked right after the click, but the host learns of the close
    // through the event loop and has to be waited for.
    EXPECT_TRUE(WaitFor([&] { return host.peerClosed; }));
    form->btn2->click();
    EXPECT_TRUE(ShownErrors().isEmpty());
}

TEST_F(SessionTest, HostCloseKeepsTheLastScreenAndTheNextKeyReportsIt) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send("\x1b[2J\x1b[1;1Hlast words");
    host.Close();
    // The wait is for the closed state and not for the text. That way the check that follows
    // proves the order: the text sent just before the close is already on the screen when the
    // connection counts as gone.
    ASSERT_TRUE(WaitFor([&] { return !form->idt1()->Connected(); }));
    // Delivered before the connection said it was closed.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(form->screen().text[0]), 10), QByteArray("last words"));

    QTest::keyClick(form->edt1(), Qt::Key_X);
    EXPECT_EQ(ShownErrors(), QStringList("Connection Closed Gracefully."));
    EXPECT_EQ(form->edt1()->text(), QString());  // dropped once its error was shown
    form->btn2->click();  // does nothing, says nothing
    EXPECT_EQ(ShownErrors().size(), 1);

    // A table key fails the same way and sends nothing.
    QTest::keyClick(form->edt1(), Qt::Key_Up);
    // The count goes from 1 to 2: every key typed after the close reports it anew, while the
    // disconnect click in between added nothing.
    EXPECT_EQ(ShownErrors().size(), 2);
    EXPECT_EQ(ShownErrors().back(), QStringLiteral("Connection Closed Gracefully."));

    // The next host gets only what was typed for it.
    LoopbackHost next;
    ASSERT_TRUE(ConnectTo(next));
    QTest::keyClick(form->edt1(), Qt::Key_Y);
    ASSERT_TRUE(next.WaitForEnd("y"));
    // The whole of what arrived is compared, so an X or an Up kept from the closed session would
    // show here in front of the y.
    EXPECT_EQ(next.received, QByteArray("y"));
    EXPECT_EQ(form->edt1()->text(), QString());
}

// --- the session's state and what the user typed -------------------------------

QString Titled(const QString& text) { return text + QStringLiteral(" - Zezudoz's BBS Client"); }

// The title goes through four forms: the program's name alone, the address while connected, the
// address with a mark once the session has ended, and the address with a mark in front while an
// attempt runs. The disconnect button is enabled only while there is a connection or an attempt to
// end.
TEST_F(SessionTest, TitleAndDisconnectButtonFollowTheSession) {
    const QString program = QStringLiteral("Zezudoz's BBS Client");
    EXPECT_EQ(form->windowTitle(), program);
    EXPECT_FALSE(form->btn2->isEnabled());

    // Blanks around the host are ignored.
    LoopbackHost host;
    const QString shown = QStringLiteral("127.0.0.1:") + QString::number(host.Port());
    RunConnect(QStringLiteral("  127.0.0.1 \t"), QString::number(host.Port()));
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); })) << "wait for the connection";
    EXPECT_EQ(form->windowTitle(), Titled(shown));
    EXPECT_TRUE(form->btn2->isEnabled());

    host.Close();
    ASSERT_TRUE(WaitFor([&] { return !form->idt1()->Connected(); })) << "wait for the host's close";
    EXPECT_EQ(form->windowTitle(), Titled(shown + QString::fromUtf8(" (已斷線)")));
    EXPECT_FALSE(form->btn2->isEnabled());

    ASSERT_TRUE(ConnectTo(host));
    form->btn2->click();
    EXPECT_EQ(form->windowTitle(), Titled(shown + QString::fromUtf8(" (已斷線)")));
    EXPECT_FALSE(form->btn2->isEnabled());

    // An attempt that does not finish: shown while it runs, gone when cancelled.
    SilentListener silent;
    ASSERT_NE(silent.port, 0);
    // The scheme makes the address carry its own port. "not used" in the port box would give a
    // conversion error if it were read, and the last check of this test expects no errors.
    RunConnect(QStringLiteral("telnet://127.0.0.1:") + QString::number(silent.port), QStringLiteral("not used"));
    // Checked without waiting: the title and the button must already show the attempt when the
    // connect command returns.
    EXPECT_EQ(form->windowTitle(),
              Titled(QString::fromUtf8("連線中… 127.0.0.1:") + QString::number(silent.port)));
    EXPECT_TRUE(form->btn2->isEnabled());
    form->btn2->click();
    // A cancelled attempt leaves the bare program name, without the mark for an ended session and
    // without the address of the session before it.
    EXPECT_EQ(form->windowTitle(), program);
    EXPECT_FALSE(form->btn2->isEnabled());
    EXPECT_TRUE(ShownErrors().isEmpty());
}

// Text that reached the box while nothing could take it is gone for good:
// the next host receives only what was typed for it.
struct LeakCase {
    const char* name;
    bool connectFirst;  // to a host that then closes
    // True hands the text over in one PasteText call, false types it key by key.
    bool paste;
    // The error boxes expected before the next connection, in order. Typing "km" is two keys and
    // gives two, a paste gives one for the whole text, and with no session before it neither gives
    // any.
    QStringList errors;
};
// GoogleTest finds this by its name and prints the case's name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const LeakCase& c, std::ostream* os) { *os << c.name; }

const LeakCase LeakCases[] = {
    {"TypedBeforeAnyConnection", false, false, {}},
    {"PastedBeforeAnyConnection", false, true, {}},
    {"TypedAfterTheHostClosed", true, false,  // one box per key
     {QStringLiteral("Connection Closed Gracefully."), QStringLiteral("Connection Closed Gracefully.")}},
    {"PastedAfterTheHostClosed", true, true, {QStringLiteral("Connection Closed Gracefully.")}},
};

// GuiTest is already a test fixture, so only the parameter interface is added. TestWithParam would
// bring in a second test base class.
class InputLeakTest : public GuiTest, public ::testing::WithParamInterface<LeakCase> {};

TEST_P(InputLeakTest, NeverReachesTheNextHost) {
    const LeakCase& c = GetParam();
    LoopbackHost first;
    if (c.connectFirst) {
        ASSERT_TRUE(ConnectTo(first));
        first.Close();
        ASSERT_TRUE(WaitFor([&] { return !form->idt1()->Connected(); })) << "wait for the host's close";
    }
    if (c.paste) {
        form->PasteText(QStringLiteral("password\n"));
    } else {
        QTest::keyClicks(form->edt1(), QStringLiteral("km"));
    }
    EXPECT_EQ(ShownErrors(), c.errors);

    LoopbackHost next;
    ASSERT_TRUE(ConnectTo(next));
    QTest::keyClicks(form->edt1(), QStringLiteral("z"));
    // Leaked text would come first, as in "kmz", which also ends in "z". The wait would then still
    // succeed, and the exact comparison below is what catches the leak.
    ASSERT_TRUE(next.WaitForEnd("z"));
    EXPECT_EQ(next.received, QByteArray("z"));
}

// The last argument turns each case's name into the end of the test's name, so the names in the
// table must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Session, InputLeakTest, ::testing::ValuesIn(LeakCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, AddressFormsInTheHostBox) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    // A form the client does not know: its error, and nothing else happens.
    EXPECT_EQ(SentBy(host, form->edt1(), [&] { RunConnect(QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("23")); }),
              QByteArray());
    ASSERT_EQ(ShownErrors().size(), 1);
    EXPECT_TRUE(ShownErrors().front().startsWith(QString::fromUtf8("無法辨認這個位址"))) << ShownErrors().front().toStdString();
    EXPECT_EQ(ShownErrors().front().section(u'\n', 1), QString::fromUtf8("不認得位址開頭的「ftp://」：只能是 telnet://、ws://、wss:// 或 ssh://."));
    EXPECT_TRUE(form->idt1()->Connected());
    EXPECT_FALSE(host.peerClosed);

    // With a scheme the port comes from the address; the port box is not read.
    LoopbackHost other;
    ShownErrors().clear();
    RunConnect(QStringLiteral("TELNET://127.0.0.1:") + QString::number(other.Port()), QStringLiteral("abc"));
    ASSERT_TRUE(other.WaitForClient()) << "wait for the second host";
    EXPECT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    EXPECT_EQ(form->idt1()->Target().port, other.Port());
    EXPECT_TRUE(ShownErrors().isEmpty());
}

// While an attempt hangs the window goes on ticking and painting; 斷線 ends
// it at once and silently, the time limit with "Connection timed out.".
struct HangCase {
    const char* name;
    // True ends the attempt with the disconnect button, false leaves it to the time limit.
    bool cancel;
};
void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

const HangCase HangCases[] = {
    {"TelnetCancelled", true},
    {"TelnetTimesOut", false},
};

class HangTest : public GuiTest, public ::testing::WithParamInterface<HangCase> {};

TEST_P(HangTest, WindowStaysAliveAndTheAttemptEnds) {
    const HangCase& c = GetParam();
    SilentListener silent;
    ASSERT_NE(silent.port, 0);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    form->PaintBox1()->installEventFilter(&counter);
    int ticks = 0;
    QObject::connect(form->Timer1(), &QTimer::timeout, form, [&] { ++ticks; });
    form->idt1()->SetTimeout(c.cancel ? 60000 : 1500);

    RunConnect(QStringLiteral("127.0.0.1"), QString::number(silent.port));
    ASSERT_TRUE(form->idt1()->Connecting());
    form->Timer1()->start(20);
    EXPECT_TRUE(WaitFor([&] { return ticks >= 3 && counter.paints >= 3; }))
        << "wait for ticks and paints: " << ticks << " ticks, " << counter.paints << " paints";
    QTest::keyClicks(form->edt1(), QStringLiteral("dropped"));
    EXPECT_EQ(form->edt1()->text(), QString());
    if (c.cancel) {
        form->btn2->click();
        EXPECT_FALSE(form->idt1()->Connecting());
        EXPECT_EQ(form->idt1()->AttemptLimitMs(), 0) << "no time limit left running";
    } else {
        ASSERT_TRUE(WaitFor([&] { return !form->idt1()->Connecting(); })) << "wait for the time limit";
    }
    EXPECT_EQ(form->idt1()->State(), ConnectionState::Idle);
    // A cancelled attempt leaves nothing to say; one that ran out of time says it failed.
    if (c.cancel)
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Zezudoz's BBS Client"));
    else
        EXPECT_TRUE(form->windowTitle().contains(QString::fromUtf8("(連線失敗)"))) << form->windowTitle().toStdString();
    form->Timer1()->stop();
    form->PaintBox1()->removeEventFilter(&counter);
    // A later connection works, and the ended attempt showed nothing more meanwhile.
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    EXPECT_EQ(SentBy(host, form->edt1(), [] {}), QByteArray());
    EXPECT_EQ(ShownErrors(), c.cancel ? QStringList() : QStringList(QStringLiteral("Connection timed out.")));
}

INSTANTIATE_TEST_SUITE_P(Session, HangTest, ::testing::ValuesIn(HangCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a recorded board session ------------------------------------------------

QByteArray RecordedSession() {
    QDir dir(QStringLiteral(ZBBS_CORPUS_DIR "/pttbbs-session/guest"));
    QByteArray stream;
    // The files are joined in the order of their names, so the names decide the order of the
    // stream. A missing directory gives an empty result, which the test reports as a failure.
    for (const QString& name : dir.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) stream += file.readAll();
    }
    return stream;
}

// Runs the separate screen-dump program on the bytes and returns what it prints. A temporary file
// that cannot be opened or a run that does not finish within a minute gives an empty result, which
// the caller treats as a failure.
QByteArray ScreenDumpOf(const QByteArray& dataBytes) {
    QTemporaryFile file;
    if (!file.open()) return {};
    file.write(dataBytes);
    // The program opens the file by its name while it is still open here, so bytes left in the
    // buffer would be missing from what it reads.
    file.flush();
    QProcess dump;
    dump.start(QStringLiteral(ZBBS_BUILD_DIR "/screen-dump"), {file.fileName()});
    if (!dump.waitForFinished(60000)) return {};
    return dump.readAllStandardOutput();
}

TEST_F(SessionTest, ReplayedBoardSessionEndsOnTheScreenThatScreenDumpGives) {
    const QByteArray stream = RecordedSession();
    ASSERT_FALSE(stream.isEmpty()) << "no recorded session in " ZBBS_CORPUS_DIR;

    // The recording still holds the telnet commands. screen-dump is given only the data that this
    // processor leaves, while the window gets the raw stream and has to take the commands out
    // itself.
    TelnetProcessor telnet;
    telnet.SetTerminal("DEC-VT100");
    std::string data, answers;
    // The size is passed along because the stream may hold zero bytes, at which a plain C string
    // would end.
    telnet.Process(std::string_view(stream.constData(), stream.size()), data, answers);
    const QByteArray expected = ScreenDumpOf(QByteArray::fromStdString(data));
    ASSERT_FALSE(expected.isEmpty()) << "screen-dump gave nothing";

    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send(stream);
    EXPECT_TRUE(WaitFor([&] { return ScreenDump() == expected; }, 30000))
        << "window:\n" << ScreenDump().toStdString() << "\nscreen-dump:\n" << expected.toStdString();
    // The host saw the terminal type in answer to its question.
    EXPECT_TRUE(WaitFor([&] { return host.received.contains("\xff\xfa\x18\x00" "DEC-VT100\xff\xf0"); }));
}

}  // namespace
