// The installed program's command line, run as a user runs it: `zbbs ADDRESS`
// connects at start, anything else is refused with the usage line and status 2.
// Starts the built client as a process; knows nothing of its insides.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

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

// The client process, stopped at the end of the test whatever happened.
struct Client {
    QProcess process;
    explicit Client(const QStringList& arguments) {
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
    QByteArray received;
    const QDeadlineTimer deadline(WaitMs);
    while (!received.contains("\xff\xfb\x18") && !deadline.hasExpired()) {
        if (socket->waitForReadyRead(int(deadline.remainingTime()))) received += socket->readAll();
    }
    EXPECT_TRUE(received.contains("\xff\xfb\x18"))
        << "wait for IAC WILL TERMINAL-TYPE; received " << received.toHex(' ').toStdString();
}

struct BadArguments {
    const char* name;
    std::vector<const char*> arguments;
};

void PrintTo(const BadArguments& arguments, std::ostream* out) { *out << arguments.name; }

class CommandLineRefuses : public ::testing::TestWithParam<BadArguments> {};

TEST_P(CommandLineRefuses, WithTheUsageLineAndStatus2) {
    QStringList arguments;
    for (const char* argument : GetParam().arguments) arguments << QString::fromUtf8(argument);
    Client client(arguments);
    ASSERT_TRUE(client.process.waitForFinished(WaitMs)) << "wait for the client to exit";
    EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.process.exitCode(), 2);
    const std::string error = client.process.readAllStandardError().toStdString();
    EXPECT_NE(error.find("usage: zbbs [ADDRESS]"), std::string::npos) << error;
    EXPECT_TRUE(client.process.readAllStandardOutput().isEmpty());
}

const BadArguments Refused[] = {
    {"TwoAddresses", {"telnet://127.0.0.1:1", "telnet://127.0.0.1:2"}},
    {"Option", {"--help"}},
    {"UnknownScheme", {"ftp://127.0.0.1"}},
    {"PortOutOfRange", {"telnet://127.0.0.1:65536"}},
    {"Empty", {""}},
};
INSTANTIATE_TEST_SUITE_P(BadArguments, CommandLineRefuses, ::testing::ValuesIn(Refused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
