// The connect and disconnect commands against scripted hosts on loopback,
// the host closing the connection, and a recorded board session replayed
// into the window.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <string>

#include "gui_support.h"
#include "app_input_box.h"
#include "telnet/telnet_connection.h"
#include "telnet/telnet_processor.h"

namespace {

using SessionTest = GuiTest;

TEST_F(SessionTest, ConnectCommandConnectsToTheChosenHostAndPort) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    EXPECT_EQ(form->idt1->Host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form->idt1->Port, host.Port());
    EXPECT_EQ(form->idt1->Terminal, "DEC-VT100");
    EXPECT_TRUE(ShownErrors().isEmpty());
}

TEST_F(SessionTest, CancelChangesNothing) {
    LoopbackHost host, other;
    ASSERT_TRUE(ConnectTo(host));
    RunConnect(QStringLiteral("127.0.0.1"), QString::number(other.Port()), /*choose=*/false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->idt1->Connected());
    EXPECT_EQ(form->idt1->Port, host.Port());
    EXPECT_EQ(other.accepted, 0);
    EXPECT_FALSE(host.peerClosed);
    // The dialog's close box counts as cancel too.
    QTimer::singleShot(0, Form3, [] { Form3->close(); });
    form->btn1->click();
    EXPECT_TRUE(form->idt1->Connected());
    EXPECT_EQ(Form3->connectChosen, 0);
}

TEST_F(SessionTest, ReconnectClosesTheOldConnectionFirstAndKeepsTheScreen) {
    LoopbackHost first, second;
    ASSERT_TRUE(ConnectTo(first));
    first.Send("old screen");
    ASSERT_TRUE(WaitFor([&] { return form->screen.rowLength[0] == 10; }));
    ASSERT_TRUE(ConnectTo(second));
    EXPECT_TRUE(WaitFor([&] { return first.peerClosed; }));
    EXPECT_TRUE(form->idt1->Connected());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(form->screen.text[0]), 10), QByteArray("old screen"));
}

TEST_F(SessionTest, ReconnectToTheSameHostAndPortStillReconnects) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    QPointer<QTcpSocket> firstPeer = host.peer;
    bool firstClosed = false;
    QObject::connect(firstPeer, &QTcpSocket::disconnected, [&] { firstClosed = true; });
    ASSERT_TRUE(ConnectTo(host));
    EXPECT_EQ(host.accepted, 2);
    EXPECT_TRUE(WaitFor([&] { return firstClosed; }));
    EXPECT_TRUE(form->idt1->Connected());
}

TEST_F(SessionTest, BadPortTextShowsTheConversionErrorAndKeepsTheConnection) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    const char* const texts[] = {"23 ", "", "abc", "2147483648", "0x"};
    for (const char* text : texts) {
        ShownErrors().clear();
        RunConnect(QStringLiteral("127.0.0.1"), QString::fromUtf8(text));
        EXPECT_EQ(ShownErrors(), QStringList("'" + QString::fromUtf8(text) + "' is not a valid integer value."));
        EXPECT_TRUE(form->idt1->Connected()) << text;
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
    RunConnect(QStringLiteral("127.0.0.1"), QString::number(freePort));
    ASSERT_EQ(ShownErrors().size(), 1);
    EXPECT_EQ(ShownErrors().front(), QStringLiteral("Socket Error # 111\nConnection refused."));
    EXPECT_FALSE(form->idt1->Connected());
    // The old connection was closed before the attempt.
    EXPECT_TRUE(WaitFor([&] { return open.peerClosed; }));
    // Keys after a failed connect go nowhere and the box stays usable.
    QTest::keyClicks(form->edt1, QStringLiteral("ab"));
    QTest::keyClick(form->edt1, Qt::Key_Return);
    EXPECT_EQ(form->edt1->text(), QString());
    EXPECT_EQ(ShownErrors().size(), 1);
}

TEST_F(SessionTest, DisconnectWhileNotConnectedDoesNothing) {
    form->btn2->click();
    EXPECT_FALSE(form->idt1->Connected());
    EXPECT_TRUE(ShownErrors().isEmpty());

    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    form->btn2->click();
    EXPECT_FALSE(form->idt1->Connected());
    EXPECT_TRUE(WaitFor([&] { return host.peerClosed; }));
    form->btn2->click();
    EXPECT_TRUE(ShownErrors().isEmpty());
}

TEST_F(SessionTest, HostCloseKeepsTheLastScreenAndTheNextKeyReportsIt) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send("\x1b[2J\x1b[1;1Hlast words");
    host.Close();
    ASSERT_TRUE(WaitFor([&] { return !form->idt1->Connected(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(form->screen.text[0]), 10), QByteArray("last words"));

    QTest::keyClick(form->edt1, Qt::Key_X);
    EXPECT_EQ(ShownErrors(), QStringList("Connection Closed Gracefully."));
    EXPECT_EQ(form->edt1->text(), QStringLiteral("x"));
    form->btn2->click();  // does nothing, says nothing
    EXPECT_EQ(ShownErrors().size(), 1);

    // A table key fails the same way and sends nothing.
    QTest::keyClick(form->edt1, Qt::Key_Up);
    EXPECT_EQ(ShownErrors().size(), 2);
    EXPECT_EQ(ShownErrors().back(), QStringLiteral("Connection Closed Gracefully."));

    // Once connected again, the next change sends everything the box kept.
    LoopbackHost next;
    ASSERT_TRUE(ConnectTo(next));
    QTest::keyClick(form->edt1, Qt::Key_Y);
    ASSERT_TRUE(next.WaitForEnd("xy"));
    EXPECT_EQ(next.received, QByteArray("xy"));
    EXPECT_EQ(form->edt1->text(), QString());
}

// --- a recorded board session ------------------------------------------------

QByteArray RecordedSession() {
    QDir dir(QStringLiteral(ZBBS_CORPUS_DIR "/pttbbs-session/guest"));
    QByteArray stream;
    for (const QString& name : dir.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) stream += file.readAll();
    }
    return stream;
}

QByteArray ScreenDumpOf(const QByteArray& dataBytes) {
    QTemporaryFile file;
    if (!file.open()) return {};
    file.write(dataBytes);
    file.flush();
    QProcess dump;
    dump.start(QStringLiteral(ZBBS_BUILD_DIR "/screen-dump"), {file.fileName()});
    if (!dump.waitForFinished(60000)) return {};
    return dump.readAllStandardOutput();
}

TEST_F(SessionTest, ReplayedBoardSessionEndsOnTheScreenThatScreenDumpGives) {
    const QByteArray stream = RecordedSession();
    ASSERT_FALSE(stream.isEmpty()) << "no recorded session in " ZBBS_CORPUS_DIR;

    TelnetProcessor telnet;
    telnet.SetTerminal("DEC-VT100");
    std::string data, answers;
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
