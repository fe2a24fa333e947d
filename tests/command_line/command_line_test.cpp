// The installed program's command line, run as a user runs it: `zbbs ADDRESS...`
// connects at start, a page for each, `--site NAME` opens a saved site, and a
// bad address or an unknown site shows in the window; --help and
// --version print and exit; misuse gets the usage line and status 2.
// Starts the built client as a process; knows nothing of its insides.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "command_line_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    std::unique_ptr<QCoreApplication> app;
};
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

constexpr int WaitMs = 30000;

// The client process, stopped at the end of the test whatever happened. Its
// configuration folder is its own, with `sites` as its site file.
struct Client {
    QTemporaryDir configuration;
    QProcess process;
    // `display` false: started as from a console without any window system.
    explicit Client(const QStringList& arguments, const QString& sites = {}, bool display = true) {
        QDir().mkpath(configuration.path() + "/zbbs");
        QFile file(configuration.path() + "/zbbs/sites.ini");
        if (file.open(QIODevice::WriteOnly)) file.write(sites.toUtf8());
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configuration.path());
        if (!display)
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(ZBBS_BUILD_DIR "/zbbs"));
        process.setArguments(arguments);
        process.start();
    }
    ~Client() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(WaitMs);
    }
};

// Waits for IAC WILL TERMINAL-TYPE, the answer of a telnet client asked for its terminal type.
bool ReceivesTelnetAnswer(QTcpSocket& socket) {
    QByteArray received;
    const QDeadlineTimer deadline(WaitMs);
    while (!received.contains("\xff\xfb\x18") && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(int(deadline.remainingTime()))) received += socket.readAll();
    }
    return received.contains("\xff\xfb\x18");
}

TEST(CommandLine, TelnetAddressConnectsAtStart) {
    QTcpServer host;
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost, 0));
    Client client({QStringLiteral("telnet://127.0.0.1:%1").arg(host.serverPort())});
    ASSERT_TRUE(client.process.waitForStarted(WaitMs)) << "wait for the client to start";

    ASSERT_TRUE(host.waitForNewConnection(WaitMs)) << "wait for the client to connect: "
                                                   << client.process.readAllStandardError().toStdString();
    std::unique_ptr<QTcpSocket> socket(host.nextPendingConnection());
    // A telnet client, not just a socket: it agrees to send its terminal type.
    socket->write("\xff\xfd\x18");  // IAC DO TERMINAL-TYPE
    ASSERT_TRUE(socket->waitForBytesWritten(WaitMs)) << "wait to send the option";
    EXPECT_TRUE(ReceivesTelnetAnswer(*socket)) << "wait for IAC WILL TERMINAL-TYPE";
}

TEST(CommandLine, EachAddressOpensItsOwnPage) {
    QTcpServer first, second;
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, 0));
    Client client({QStringLiteral("telnet://127.0.0.1:%1").arg(first.serverPort()),
                   QStringLiteral("telnet://127.0.0.1:%1").arg(second.serverPort())});
    ASSERT_TRUE(client.process.waitForStarted(WaitMs)) << "wait for the client to start";
    // Two connections at once: one page cannot hold both.
    for (QTcpServer* host : {&first, &second})
        ASSERT_TRUE(host->waitForNewConnection(WaitMs))
            << "wait for the client to connect to port " << host->serverPort() << ": "
            << client.process.readAllStandardError().toStdString();
    std::unique_ptr<QTcpSocket> one(first.nextPendingConnection());
    std::unique_ptr<QTcpSocket> two(second.nextPendingConnection());
    // Both are served at once: each answers the host's telnet question.
    for (QTcpSocket* socket : {one.get(), two.get()}) socket->write("\xff\xfd\x18");  // IAC DO TERMINAL-TYPE
    for (QTcpSocket* socket : {one.get(), two.get()}) {
        ASSERT_TRUE(socket->waitForBytesWritten(WaitMs)) << "wait to send the option";
        EXPECT_TRUE(ReceivesTelnetAnswer(*socket)) << "port " << socket->localPort();
    }
}

TEST(CommandLine, ASiteAndAnAddressOpenAPageEach) {
    QTcpServer site, address;
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(address.listen(QHostAddress::LocalHost, 0));
    Client client({QStringLiteral("--site"), QString::fromUtf8("我的站"),
                   QStringLiteral("telnet://127.0.0.1:%1").arg(address.serverPort())},
                  QString::fromUtf8("[其他]\naddress=127.0.0.1:1\n[我的站]\naddress=127.0.0.1:%1\n").arg(site.serverPort()));
    ASSERT_TRUE(client.process.waitForStarted(WaitMs)) << "wait for the client to start";
    for (QTcpServer* host : {&site, &address})
        ASSERT_TRUE(host->waitForNewConnection(WaitMs))
            << "wait for the client to connect to port " << host->serverPort() << ": "
            << client.process.readAllStandardError().toStdString();
}

// Options and misuse: the command-line convention, no window.
struct ExitCase {
    const char* name;
    std::vector<const char*> arguments;
    int status;
    const char* output;  // in standard output; null: it stays empty
    const char* error;   // in standard error; null: it stays empty
    bool display = true;  // false: no window system to be had
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class CommandLineExits : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CommandLineExits, WithItsStatusAndText) {
    const ExitCase& c = GetParam();
    QStringList arguments;
    for (const char* argument : c.arguments) arguments << QString::fromUtf8(argument);
    Client client(arguments, {}, c.display);
    ASSERT_TRUE(client.process.waitForFinished(WaitMs)) << "wait for the client to exit";
    EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.process.exitCode(), c.status);
    const std::string output = client.process.readAllStandardOutput().toStdString();
    const std::string error = client.process.readAllStandardError().toStdString();
    if (c.output) EXPECT_NE(output.find(c.output), std::string::npos) << output;
    else EXPECT_EQ(output, "");
    if (c.error) EXPECT_NE(error.find(c.error), std::string::npos) << error;
    else EXPECT_EQ(error, "");
}

const ExitCase Exits[] = {
    {"Help", {"--help"}, 0, "usage: zbbs [ADDRESS", nullptr},
    {"HelpShort", {"-h"}, 0, "usage: zbbs [ADDRESS", nullptr},
    {"HelpAfterAnAddress", {"telnet://127.0.0.1:1", "--help"}, 0, "usage: zbbs [ADDRESS", nullptr},
    {"Version", {"--version"}, 0, "zbbs " ZBBS_PROJECT_VERSION "\n", nullptr},
    {"UnknownOption", {"--frobnicate"}, 2, nullptr, "usage: zbbs [ADDRESS"},
    {"UnknownOptionAfterAnAddress", {"telnet://127.0.0.1:1", "-x"}, 2, nullptr, "usage: zbbs [ADDRESS"},
    {"SiteWithoutName", {"--site"}, 2, nullptr, "usage: zbbs [ADDRESS"},
    {"SiteWithABlankName", {"--site= "}, 2, nullptr, "usage: zbbs [ADDRESS"},
    {"HelpWithoutADisplay", {"--help"}, 0, "usage: zbbs [ADDRESS", nullptr, false},
    {"SiteWithoutNameWithoutADisplay", {"--site"}, 2, nullptr, "usage: zbbs [ADDRESS", false},
    {"SiteWithABlankNameWithoutADisplay", {"--site=  "}, 2, nullptr, "usage: zbbs [ADDRESS", false},
};
INSTANTIATE_TEST_SUITE_P(Options, CommandLineExits, ::testing::ValuesIn(Exits),
                         [](const auto& info) { return std::string(info.param.name); });

// A bad address (a typo, a browser's odd link) or an unknown site opens the
// window, which shows the error; it is printed too. The client runs until it
// is stopped.
struct BadAddressCase {
    const char* name;
    std::vector<const char*> arguments;
    const char* error;  // in the printed line
};

void PrintTo(const BadAddressCase& c, std::ostream* out) { *out << c.name; }

class BadAddressOpensTheWindow : public ::testing::TestWithParam<BadAddressCase> {};

TEST_P(BadAddressOpensTheWindow, AndPrintsTheError) {
    const BadAddressCase& c = GetParam();
    QStringList arguments;
    for (const char* argument : c.arguments) arguments << QString::fromUtf8(argument);
    Client client(arguments, QStringLiteral("[one]\naddress=one.invalid\n[two]\naddress=two.invalid\n"));
    client.process.setReadChannel(QProcess::StandardError);
    std::string error;
    const QDeadlineTimer deadline(WaitMs);
    while (error.find(c.error) == std::string::npos && client.process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        if (client.process.waitForReadyRead(int(deadline.remainingTime())))
            error += client.process.readAllStandardError().toStdString();
    }
    EXPECT_NE(error.find(std::string("zbbs: ")), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find("usage:"), std::string::npos) << error;
    // Still running once it has printed: stopping it now ends it by the signal.
    client.process.terminate();
    ASSERT_TRUE(client.process.waitForFinished(WaitMs)) << "wait for the client to stop";
    EXPECT_EQ(client.process.exitStatus(), QProcess::CrashExit)
        << "exited by itself with status " << client.process.exitCode();
}

const BadAddressCase BadAddresses[] = {
    {"UnknownScheme", {"ftp://127.0.0.1"}, "不認得位址開頭的「ftp://」"},
    {"PortOutOfRange", {"telnet://127.0.0.1:65536"}, "連接埠「65536」"},
    {"Empty", {""}, "沒有主機名稱"},
    {"UnknownSite", {"--site", "three"}, "one, two"},
    {"UnknownSiteAfterAnAddress", {"telnet://127.0.0.1:1", "--site=three"}, "「three」"},
};
INSTANTIATE_TEST_SUITE_P(Addresses, BadAddressOpensTheWindow, ::testing::ValuesIn(BadAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
