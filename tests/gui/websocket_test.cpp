// WebSocket through the window: websockify (started by the test on loopback)
// in front of a recording host or demo-host, over ws:// and over wss:// with
// a certificate the test makes and trusts for this process only, and with
// one it does not trust. Also an attempt whose TLS handshake never answers.
#include <QFile>
#include <QInputMethodEvent>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <memory>

#include "gui_support.h"
#include "../server_programs.h"

namespace {

constexpr const char* Websockify = "/usr/bin/websockify";
constexpr const char* Openssl = "/usr/bin/openssl";

// A self-signed certificate for 127.0.0.1 in `dir`: <name>.pem and <name>.key.
bool MakeCertificate(const QTemporaryDir& dir, const QString& name) {
    QProcess openssl;
    openssl.start(QString::fromUtf8(Openssl),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), dir.filePath(name + QStringLiteral(".key")), QStringLiteral("-out"),
                   dir.filePath(name + QStringLiteral(".pem"))});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

bool Listening(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return probe.waitForConnected(200);
}

// A process the test started, stopped when the test ends.
struct Child {
    ~Child() {
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
};

// websockify on a free port, passing to 127.0.0.1:`target`; TLS only when a
// certificate is given.
bool StartWebsockify(Child& child, quint16 port, quint16 target, const QString& certificate = {},
                     const QString& key = {}) {
    QStringList arguments;
    if (!certificate.isEmpty())
        arguments << QStringLiteral("--cert") << certificate << QStringLiteral("--key") << key
                  << QStringLiteral("--ssl-only");
    arguments << QStringLiteral("127.0.0.1:%1").arg(port) << QStringLiteral("127.0.0.1:%1").arg(target);
    child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.process.start(QString::fromUtf8(Websockify), arguments);
    return child.process.waitForStarted(10000) && WaitFor([&] { return Listening(port); }, 20000);
}

class WebSocketTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ZBBS_REQUIRE_SERVER(Websockify, "websockify");
        ZBBS_REQUIRE_SERVER(Openssl, "openssl");
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(MakeCertificate(dir, QStringLiteral("trusted")));
        ASSERT_TRUE(MakeCertificate(dir, QStringLiteral("stranger")));
        // Trusted by this test process only; the program itself never changes its trust.
        original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = original;
        trusting.addCaCertificates(QSslCertificate::fromPath(dir.filePath(QStringLiteral("trusted.pem"))));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    void TearDown() override {
        QSslConfiguration::setDefaultConfiguration(original);
        GuiTest::TearDown();
    }
    QString Pem(const char* name) const { return dir.filePath(QString::fromUtf8(name) + QStringLiteral(".pem")); }
    QString Key(const char* name) const { return dir.filePath(QString::fromUtf8(name) + QStringLiteral(".key")); }

    QTemporaryDir dir;
    QSslConfiguration original;
};

const QByteArray Negotiation = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0";
const QByteArray Answers = QByteArrayLiteral("\xff\xfd\x01\xff\xfe\x03\xff\xfb\x18\xff\xfa\x18\x00" "DEC-VT100\xff\xf0");

struct CarryCase {
    const char* name;
    bool secure;
};
void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

class CarryTest : public WebSocketTest, public ::testing::WithParamInterface<CarryCase> {};

// The telnet stream goes through the WebSocket unchanged both ways.
TEST_P(CarryTest, NegotiationAnsweredByteExactAndBig5Arrives) {
    LoopbackHost host;
    Child websockify;
    const quint16 port = FreePort();
    ASSERT_TRUE(GetParam().secure ? StartWebsockify(websockify, port, host.Port(), Pem("trusted"), Key("trusted"))
                                  : StartWebsockify(websockify, port, host.Port()))
        << "wait for websockify";
    const QString scheme = GetParam().secure ? QStringLiteral("wss") : QStringLiteral("ws");
    RunConnect(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(port), QStringLiteral("not used"));
    ASSERT_TRUE(host.WaitForClient()) << "wait for websockify to reach the host";
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); })) << ShownErrors().join(u'\n').toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("%1://127.0.0.1:%2/ - Zezudoz's BBS Client").arg(scheme).arg(port));

    host.Send(Negotiation + "\xc5\x77\xaa\xef");  // 歡迎
    ASSERT_TRUE(host.WaitForEnd(Answers)) << host.received.toHex(' ').toStdString();
    EXPECT_EQ(host.received.toHex(' '), Answers.toHex(' '));
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[0] == 4; })) << "wait for the welcome";
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(form->screen().text[0]), 4), QByteArray("\xc5\x77\xaa\xef"));

    host.Forget();
    QInputMethodEvent commit;  // Chinese comes from the input method, not from keys
    commit.setCommitString(QString::fromUtf8("中文"));
    QCoreApplication::sendEvent(form->edt1(), &commit);
    ASSERT_TRUE(host.WaitForEnd("\xa4\xa4\xa4\xe5")) << host.received.toHex(' ').toStdString();
    EXPECT_EQ(host.received.toHex(' '), QByteArray("a4 a4 a4 e5"));

    // The host's last words before its close are shown; then the next key says so.
    host.Send("\x1b[2;1Hbye");
    host.Close();
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->State() == ConnectionState::Closed; })) << "wait for the close";
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(form->screen().text[1]), 3), QByteArray("bye"));
    QTest::keyClick(form->edt1(), Qt::Key_X);
    EXPECT_EQ(ShownErrors(), QStringList(QStringLiteral("Connection Closed Gracefully.")));
}

INSTANTIATE_TEST_SUITE_P(WebSocket, CarryTest, ::testing::Values(CarryCase{"Plain", false}, CarryCase{"Tls", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebSocketTest, DemoHostWelcomeArrivesThroughWss) {
    const quint16 demoPort = FreePort();
    Child demo;
    demo.process.start(QStringLiteral(ZBBS_BUILD_DIR "/demo-host"), {QString::number(demoPort)});
    ASSERT_TRUE(demo.process.waitForStarted(10000) && WaitFor([&] { return Listening(demoPort); })) << "wait for demo-host";
    Child websockify;
    const quint16 port = FreePort();
    ASSERT_TRUE(StartWebsockify(websockify, port, demoPort, Pem("trusted"), Key("trusted"))) << "wait for websockify";
    RunConnect(QStringLiteral("wss://127.0.0.1:%1/").arg(port), QStringLiteral("23"));
    // 歡迎光臨 zbbs 示範站 somewhere on the screen.
    EXPECT_TRUE(WaitFor([&] { return ScreenDump().contains("\xC5\x77\xAA\xEF\xA5\xFA\xC1\x7B zbbs"); }))
        << ScreenDump().toStdString() << ShownErrors().join(u'\n').toStdString();
    EXPECT_TRUE(ShownErrors().isEmpty());
}

TEST_F(WebSocketTest, UntrustedCertificateIsAnErrorThatNamesTheProblem) {
    LoopbackHost host;
    Child websockify;
    const quint16 port = FreePort();
    ASSERT_TRUE(StartWebsockify(websockify, port, host.Port(), Pem("stranger"), Key("stranger")))
        << "wait for websockify";
    ASSERT_TRUE(ConnectAndWait(QStringLiteral("wss://127.0.0.1:%1/").arg(port), QStringLiteral("23")));
    EXPECT_EQ(form->idt1()->State(), ConnectionState::Idle);
    ASSERT_EQ(ShownErrors().size(), 1);
    // What happened in the window's words, the library's reasons below.
    EXPECT_TRUE(ShownErrors().front().startsWith(QString::fromUtf8("主機的憑證沒有通過檢查")))
        << ShownErrors().front().toStdString();
    EXPECT_TRUE(ShownErrors().front().section(u'\n', 1).startsWith(
        QStringLiteral("The certificate of 127.0.0.1 was not accepted: ")))
        << ShownErrors().front().toStdString();
    EXPECT_TRUE(ShownErrors().front().contains(QStringLiteral("self signed"), Qt::CaseInsensitive) ||
                ShownErrors().front().contains(QStringLiteral("self-signed"), Qt::CaseInsensitive))
        << ShownErrors().front().toStdString();
    EXPECT_EQ(host.accepted, 0);
}

// A web server that will not open a WebSocket, and a port where nothing
// listens: each failure in its own words, the server's answer below.
struct RefusalCase {
    const char* name;
    const char* answer;    // the server's answer to the handshake; null: nothing listens
    const char* headline;  // the first line of the error box
    const char* detail;    // in the second line
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public GuiTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, SaysWhatHappenedAndWhy) {
    const RefusalCase& c = GetParam();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = server.serverPort();
    if (c.answer == nullptr) {
        server.close();
    } else {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, answer = c.answer] {
                if (peer->readAll().contains("\r\n\r\n")) peer->write(answer);
            });
        });
    }
    ASSERT_TRUE(ConnectAndWait(QStringLiteral("ws://127.0.0.1:%1/bbs").arg(port), QStringLiteral("23")));
    EXPECT_EQ(form->idt1()->State(), ConnectionState::Idle);
    ASSERT_EQ(ShownErrors().size(), 1);
    const QString shown = ShownErrors().front();
    EXPECT_EQ(shown.section(u'\n', 0, 0), QString::fromUtf8(c.headline)) << shown.toStdString();
    EXPECT_TRUE(shown.section(u'\n', 1).contains(QString::fromUtf8(c.detail))) << shown.toStdString();
}

const RefusalCase RefusalCases[] = {
    {"Forbidden", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
     "伺服器不接受 WebSocket 連線。請檢查位址中的路徑與連接埠是否正確。", "403 (Forbidden)"},
    {"NotFound", "HTTP/1.1 404 <b>No board here</b>\r\nContent-Length: 0\r\n\r\n",
     "伺服器不接受 WebSocket 連線。請檢查位址中的路徑與連接埠是否正確。", "404 (<b>No board here</b>)"},
    {"NothingListens", nullptr, "主機拒絕連線：這個連接埠上沒有服務。請檢查連接埠是否正確，或稍後再試。",
     "Connection refused"},
};
INSTANTIATE_TEST_SUITE_P(WebSocket, RefusalTest, ::testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that takes the TCP connection and then says nothing: the TLS
// handshake never ends; 斷線 cancels it, the time limit ends it.
TEST_F(WebSocketTest, SilentServerIsCancelledOrTimesOut) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(QHostAddress::LocalHost), 0));
    for (const bool cancel : {true, false}) {
        ShownErrors().clear();
        form->idt1()->SetTimeout(cancel ? 60000 : 1000);
        RunConnect(QStringLiteral("wss://127.0.0.1:%1/bbs").arg(silent.serverPort()), QStringLiteral("23"));
        ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); })) << "wait for the TCP connection";
        std::unique_ptr<QTcpSocket> peer(silent.nextPendingConnection());
        EXPECT_TRUE(form->idt1()->Connecting());
        if (cancel) {
            form->btn2->click();
            EXPECT_EQ(form->idt1()->State(), ConnectionState::Idle);
            EXPECT_EQ(form->idt1()->AttemptLimitMs(), 0) << "no time limit left running";
        } else {
            ASSERT_TRUE(WaitFor([&] { return !form->idt1()->Connecting(); })) << "wait for the time limit";
        }
        // The client let go of the TCP connection; nothing else came of the attempt.
        ASSERT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }))
            << "wait for the client to close";
        EXPECT_EQ(ShownErrors(), cancel ? QStringList() : QStringList(QStringLiteral("Connection timed out.")));
    }
}

}  // namespace
