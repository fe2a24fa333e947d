// What peers send stays data in the window: text in boxes shows as plain
// text, cut and with control characters replaced; a host that floods
// queries and never reads cannot stop the window; the user's own cancel of
// an SSH question ends the attempt quietly with a status.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <ostream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/app_error_box.h"
#include "app/app_peer_text.h"
#include "app/app_ssh_dialogs.h"
#include "gui_support.h"
#include "../ssh/ssh_servers.h"

namespace {

struct PeerTextCase {
    const char* name;
    QString text;
    QString shown;
};
void PrintTo(const PeerTextCase& c, std::ostream* os) { *os << c.name; }

const QString Long = QString(600, u'x');
const PeerTextCase PeerTextCases[] = {
    {"MarkupStaysLiteral", QStringLiteral("<a href=\"file:///etc/passwd\">x</a>"),
     QStringLiteral("<a href=\"file:///etc/passwd\">x</a>")},
    {"ControlCharactersReplaced", QStringLiteral("a\x1b[31mb\rc\td\x7f"),
     QStringLiteral("a\uFFFD[31mb\uFFFDc\uFFFDd\uFFFD")},
    {"LineBreaksKept", QStringLiteral("line one\nline two"), QStringLiteral("line one\nline two")},
    {"DirectionOverrideReplaced", QString::fromUtf8("evil\u202Egnp.exe"), QString::fromUtf8("evil\uFFFDgnp.exe")},
    {"CutWithAnEllipsis", Long, QString(PeerTextLimit, u'x') + QChar(0x2026)},
    {"ExactlyTheLimitIsNotCut", QString(PeerTextLimit, u'y'), QString(PeerTextLimit, u'y')},
    {"PairNeverSplit", QString(PeerTextLimit - 1, u'z') + QString::fromUtf8("😀😀"),
     QString(PeerTextLimit - 1, u'z') + QChar(0x2026)},
};

class PeerTextTest : public ::testing::TestWithParam<PeerTextCase> {};

TEST_P(PeerTextTest, IsPlainCutAndClean) { EXPECT_EQ(PeerText(GetParam().text), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(Texts, PeerTextTest, ::testing::ValuesIn(PeerTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A WebSocket host that refuses the handshake with markup in its reason.
class RefusingHost {
public:
    explicit RefusingHost(QByteArray reason = "<a href=\"file:///etc/passwd\">open me</a>") {
        server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this, reason] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [socket, reason] {
                if (!socket->readAll().contains("\r\n\r\n")) return;
                socket->write("HTTP/1.1 403 " + reason + "\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
    }
    QTcpServer server;
};

class ErrorBoxTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        hook = SetErrorBoxHook(nullptr);  // the real box, as the user sees it
    }
    void TearDown() override {
        SetErrorBoxHook(hook);
        GuiTest::TearDown();
    }
    ErrorBoxHook hook = nullptr;
};

TEST_F(ErrorBoxTest, RefusalWithMarkupShowsAsPlainText) {
    RefusingHost host;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    WhenModal<QMessageBox>(form, QStringLiteral("errorBox"), [&](QMessageBox& box) {
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label != nullptr) {
            shown = label->text();
            format = label->textFormat();
        }
        box.button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(ConnectAndWait(QStringLiteral("ws://127.0.0.1:%1/").arg(host.server.serverPort()), QString()));
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); })) << "waiting for the error box";
    EXPECT_TRUE(shown.contains(QStringLiteral("<a"))) << shown.toStdString();
    EXPECT_EQ(format, Qt::PlainText);
}

// The notice over the dimmed screen says the refusal the way every box does:
// no format character the host put in its reason (a soft hyphen, read as
// Latin-1) and no more than a box would show.
TEST_F(ErrorBoxTest, TheNoticeOverTheDimmedScreenIsPlainAndClean) {
    RefusingHost host("refused \xAD" + QByteArray(600, 'r'));
    WhenModal<QMessageBox>(form, QStringLiteral("errorBox"), [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    ASSERT_TRUE(ConnectAndWait(QStringLiteral("ws://127.0.0.1:%1/").arg(host.server.serverPort()), QString()));
    ASSERT_TRUE(WaitFor([&] { return !form->ts1()->Notice().isEmpty(); }));
    const QString notice = form->ts1()->Notice();
    const QString failure = form->CurrentSession()->FailedAttempt();
    ASSERT_TRUE(failure.contains(QStringLiteral("refused"))) << failure.toStdString();
    EXPECT_FALSE(notice.contains(QChar(0x00AD))) << notice.toStdString();
    EXPECT_LE(notice.size(), PeerTextLimit + 10);
    EXPECT_TRUE(notice.endsWith(PeerText(failure))) << notice.toStdString();
}

TEST(SshDialogs, ServerTextIsPlainAndCut) {
    const QString instruction = QStringLiteral("<b>bold</b>\x1b[2J") + QString(1000, u'i');
    QString shown;
    QObject context;
    WhenModal<QDialog>(&context, QStringLiteral("sshLoginDialog"), [&](QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->text().startsWith(QStringLiteral("<b>"))) continue;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            shown = label->text();
        }
        dialog.reject();
    });
    EXPECT_FALSE(AskQuestionsDialog(nullptr, QStringLiteral("Board\x1b]0;x\x07"), instruction, {{"pass:", false}}));
    EXPECT_EQ(shown, PeerText(instruction));
    EXPECT_EQ(shown.size(), PeerTextLimit + 1);
    EXPECT_FALSE(shown.contains(QChar(0x1b)));
}

// ---- a host that floods queries and never reads ---------------------------

// Writes cursor-position queries as fast as the socket takes them and never
// reads. It gives up (closes) only when the client has gone, or after a
// minute as a last resort, so that a client stuck in a blocking write fails
// this test instead of hanging it.
class FloodingHost {
public:
    FloodingHost() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        thread = std::thread([this] { Flood(); });
    }
    ~FloodingHost() {
        stop = true;
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
    quint16 port = 0;
    std::atomic<bool> gaveUp{false};  // closed by the last resort, not by the client

private:
    void Flood() {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        timeval sendLimit{1, 0};  // a blocked write comes back now and then to look at the clock
        ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        std::string queries;
        for (int i = 0; i < 4096; ++i) queries += "\x1b[6n";
        const QDeadlineTimer lastResort(60000);
        while (!stop) {
            const ssize_t n = ::send(peer, queries.data(), queries.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;  // the client is gone
            if (lastResort.hasExpired()) {
                gaveUp = true;
                break;
            }
        }
        ::close(peer);
    }

    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

using HostileHostTest = GuiTest;

TEST_F(HostileHostTest, QueryFloodNeverStopsTheWindow) {
    FloodingHost host;
    ASSERT_NE(host.port, 0);
    RunConnect(QStringLiteral("127.0.0.1"), QString::number(host.port));
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    // The host's queries have filled both sockets and the answers wait.
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Queued() > 0; }, 30000)) << "the flood filled the sockets";

    bool fired = false;
    QTimer::singleShot(0, form, [&] { fired = true; });
    EXPECT_TRUE(WaitFor([&] { return fired; })) << "a queued timer fires";
    EXPECT_FALSE(host.gaveUp) << "the window ran only once the host gave up";
    EXPECT_LT(form->idt1()->Queued(), std::size_t{64}) << "one answer of each kind waits, no more";

    form->btn2->click();  // 斷線
    EXPECT_TRUE(WaitFor([&] { return form->idt1()->State() == ConnectionState::Closed; }));
    EXPECT_FALSE(host.gaveUp) << "the disconnect completed while the host still flooded";
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join(u'|').toStdString();
}

// ---- cancelling an SSH question -----------------------------------------

struct CancelCase {
    const char* name;
    bool knownHost;     // false: the host-key question comes first
    const char* dialog;  // the one cancelled
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

const CancelCase CancelCases[] = {
    {"HostKeyQuestion", false, "sshHostKeyDialog"},
    {"PasswordQuestion", true, "sshLoginDialog"},
};

class CancelTest : public GuiTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());  // the user's ~/.ssh is the test's
    }
    void TearDown() override {
        qputenv("HOME", oldHome);
        GuiTest::TearDown();
    }
    QTemporaryDir home;
    QByteArray oldHome;
};

TEST_P(CancelTest, EndsQuietlyWithAStatus) {
    const CancelCase& c = GetParam();
    LoginServer::Settings settings;
    settings.password = true;
    LoginServer server(settings);
    ASSERT_FALSE(server.KnownHostsLine().empty());
    if (c.knownHost) {
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".ssh"))));
        QFile file(home.filePath(QStringLiteral(".ssh/known_hosts")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(server.KnownHostsLine() + "\n"));
    }
    bool asked = false;
    WhenModal<QDialog>(form, QString::fromLatin1(c.dialog), [&](QDialog& dialog) {
        asked = true;
        dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    ASSERT_TRUE(ConnectAndWait(QStringLiteral("ssh://bbs@127.0.0.1:%1").arg(server.Port()), QString()));
    EXPECT_TRUE(asked);
    EXPECT_EQ(form->idt1()->State(), ConnectionState::Idle);
    EXPECT_TRUE(ShownErrors().isEmpty()) << "no error box: " << ShownErrors().join(u'|').toStdString();
    EXPECT_EQ(form->Status(), QString::fromUtf8("已取消"));
    EXPECT_TRUE(form->statusLine->isVisible());
    EXPECT_EQ(form->statusLine->text(), QString::fromUtf8("已取消"));
}

INSTANTIATE_TEST_SUITE_P(Questions, CancelTest, ::testing::ValuesIn(CancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
