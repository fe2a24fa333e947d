// TelnetConnection against scripted hosts that each test starts on
// 127.0.0.1 with an ephemeral port: negotiation answers on the wire, data
// delivery, errors, and the states after closing from either side.
#include "telnet/telnet_connection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "connection_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    std::unique_ptr<QCoreApplication> app;
};
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until `done` holds or five seconds have passed.
template <class Pred>
bool WaitUntil(Pred done) {
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

// A host on a loopback port: accepts one client, writes scripted bytes,
// collects what the client sends.
class Host {
public:
    Host() { EXPECT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)); }

    std::int32_t Port() const { return server.serverPort(); }

    bool Accept() {
        if (!server.waitForNewConnection(5000)) {
            return false;
        }
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }

    void Send(const std::string& bytes) {
        peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
        peer->flush();
    }

    // Everything the client has sent so far, once at least `count` bytes are in.
    const std::string& Received(std::size_t count) {
        WaitUntil([&] {
            received += peer->readAll().toStdString();
            return received.size() >= count;
        });
        return received;
    }

    bool WaitClosedByClient() {
        return WaitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; });
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    std::string received;
};

// The client side with everything its data event delivered.
struct Client {
    Client() {
        QObject::connect(&connection, &TelnetConnection::DataAvailable, [this](const QByteArray& chunk) {
            data += chunk.toStdString();
            ++events;
            connectedDuringEvents = connectedDuringEvents && connection.Connected();
        });
    }

    void ConnectTo(const Host& host) {
        connection.Host = QStringLiteral("127.0.0.1");
        connection.Port = host.Port();
        connection.Terminal = "DEC-VT100";
        connection.Connect();
    }

    bool WaitData(std::size_t count) {
        return WaitUntil([&] { return data.size() >= count; });
    }

    TelnetConnection connection;
    std::string data;
    int events = 0;
    bool connectedDuringEvents = true;
};

// What the host writes one piece at a time, and what the client must have
// delivered and answered once that piece is through. Each piece yields data
// or an answer, so the test knows when the client has taken it in.
struct Step {
    std::string write;
    std::string dataSoFar;
    std::string answersSoFar;
};
struct WireCase {
    const char* name;
    std::vector<Step> steps;
};

const std::string TtypeIsVt100 = "\xFF\xFA\x18\x00"s + "DEC-VT100" + "\xFF\xF0";

const std::vector<WireCase> WireCases = {
    {"BoardOpening",
     {{"\xB5n\x00"
       "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0\xFF\xFD\x1F\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"
       "\x1b[H\x1b[2J"s,
       "\xB5n\x00\x1b[H\x1b[2J"s,
       "\xFF\xFB\x18" + TtypeIsVt100 + "\xFF\xFC\x1F\xFF\xFD\x01\xFF\xFE\x03\xFF\xFE\x00\xFF\xFC\x00"s}}},
    {"AllAnswerRows",
     {{"\xFF\xFB\x01\xFF\xFB\x19\xFF\xFB\x03\xFF\xFC\x05\xFF\xFD\x18\xFF\xFD\x01\xFF\xFD\x1F\xFF\xFE\x01"
       "\xFF\xFA\x18\x01\xFF\xF0\xFF\xFA\x18\x00x\xFF\xF0\xFF\xF1\xFF\xF0"s,
       "",
       "\xFF\xFD\x01\xFF\xFD\x19\xFF\xFE\x03\xFF\xFE\x05\xFF\xFB\x18\xFF\xFB\x01\xFF\xFC\x1F\xFF\xFC\x01" +
           TtypeIsVt100}}},
    {"CommandSplitOverTwoWrites", {{"A\xFF", "A", ""}, {"\xFB\x01", "A", "\xFF\xFD\x01"}}},
    {"SubnegotiationSplitOverTwoWrites",
     {{"B\xFF\xFA\x18", "B", ""}, {"\x01\xFF\xF0" "C", "BC", TtypeIsVt100}}},
    // What was agreed is kept from one read to the next: the repeat only confirms it.
    {"SameCommandTwiceAnsweredOnce",
     {{"\xFF\xFD\x18", "", "\xFF\xFB\x18"}, {"\xFF\xFD\x18\xFF\xFE\x18", "", "\xFF\xFB\x18\xFF\xFC\x18"}}},
    {"IacIacIsData", {{"A\xFF\xFF" "B", "A\xFF" "B", ""}}},
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class WireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireTest, AnswersAndDataAreExact) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    for (const Step& step : GetParam().steps) {
        host.Send(step.write);
        client.WaitData(step.dataSoFar.size());
        EXPECT_EQ(Hex(client.data), Hex(step.dataSoFar));
        EXPECT_EQ(Hex(host.Received(step.answersSoFar.size())), Hex(step.answersSoFar));
    }
    // A last data byte: once it is in, everything before it has been handled.
    host.Send("$");
    ASSERT_TRUE(client.WaitData(GetParam().steps.back().dataSoFar.size() + 1));
    EXPECT_EQ(Hex(client.data), Hex(GetParam().steps.back().dataSoFar + "$"));
    EXPECT_EQ(Hex(host.Received(0)), Hex(GetParam().steps.back().answersSoFar));
}

INSTANTIATE_TEST_SUITE_P(Table, WireTest, ::testing::ValuesIn(WireCases),
                         [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

TEST(TelnetConnection, CommandsOnlyChunkGivesNoDataEvent) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    host.Send("\xFF\xFD\x18\xFF\xFB\x01");
    EXPECT_EQ(Hex(host.Received(6)), Hex("\xFF\xFB\x18\xFF\xFD\x01"));
    host.Send("z");
    ASSERT_TRUE(client.WaitData(1));
    EXPECT_EQ(client.events, 1);
    EXPECT_EQ(client.data, "z");
}

TEST(TelnetConnection, WriteSendsBytesUnchanged) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    const std::string bytes = "\xFF\r\x00\n\xFF\xFF\r\xA7\x41"s;
    client.connection.Write(bytes);
    client.connection.Write("\r");
    EXPECT_EQ(Hex(host.Received(bytes.size() + 1)), Hex(bytes + "\r"));
}

TEST(TelnetConnection, WriteBeforeConnectDoesNothing) {
    TelnetConnection connection;
    EXPECT_FALSE(connection.Connected());
    EXPECT_NO_THROW(connection.Write("abc"));
    EXPECT_NO_THROW(connection.Disconnect());
    EXPECT_NO_THROW(connection.Write("abc"));
}

// Every chunk that arrived before the host's close is delivered, while the
// connection still says it is open; then it says closed.
TEST(TelnetConnection, HostCloseDeliversEverythingFirst) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    std::string sent;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        const char c = static_cast<char>('0' + i % 64);
        sent += c;
        expected += c;
        if (i % 997 == 0) {
            sent += "\xFF\xFF";
            expected += '\xFF';
        }
    }
    host.Send(sent);
    host.peer->disconnectFromHost();  // right after the data, without waiting for the client
    ASSERT_TRUE(WaitUntil([&] { return !client.connection.Connected(); }));
    EXPECT_EQ(client.data.size(), expected.size());
    EXPECT_TRUE(client.data == expected);
    EXPECT_TRUE(client.connectedDuringEvents);
}

TEST(TelnetConnection, WriteAfterHostCloseThrows) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    host.peer->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return !client.connection.Connected(); }));
    try {
        client.connection.Write("x");
        ADD_FAILURE() << "no error";
    } catch (const ConnectionError& e) {
        EXPECT_STREQ(e.what(), "Connection Closed Gracefully.");
    }
}

TEST(TelnetConnection, DisconnectDropsLaterDataAndSendsNothing) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    host.Send("late");  // may be on its way while the user disconnects
    client.connection.Disconnect();
    EXPECT_FALSE(client.connection.Connected());
    ASSERT_TRUE(host.WaitClosedByClient());
    QCoreApplication::processEvents();
    EXPECT_EQ(client.events, 0);
    EXPECT_EQ(Hex(host.received + host.peer->readAll().toStdString()), "");
    EXPECT_THROW(client.connection.Write("x"), ConnectionError);
}

TEST(TelnetConnection, ReconnectClosesTheOldConnection) {
    Host first;
    Host second;
    Client client;
    client.ConnectTo(first);
    ASSERT_TRUE(first.Accept());
    client.ConnectTo(second);
    ASSERT_TRUE(second.Accept());
    EXPECT_TRUE(first.WaitClosedByClient());
    second.Send("2");
    ASSERT_TRUE(client.WaitData(1));
    EXPECT_EQ(client.data, "2");
}

// A lookup or connect failure leaves no connection and nothing to write to,
// even after an earlier successful connection.
TEST(TelnetConnection, FailedConnectLeavesNothing) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    client.connection.Host = QStringLiteral("no-such-host.invalid");
    try {
        client.connection.Connect();
        ADD_FAILURE() << "no error";
    } catch (const ConnectionError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Socket Error # ", 0), 0u) << e.what();
        EXPECT_EQ(std::string(e.what()).back(), '.');
    }
    EXPECT_FALSE(client.connection.Connected());
    EXPECT_NO_THROW(client.connection.Write("x"));
    EXPECT_TRUE(host.WaitClosedByClient());
}

TEST(TelnetConnection, RefusedPort) {
    std::int32_t port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        port = probe.serverPort();
    }
    TelnetConnection connection;
    connection.Host = QStringLiteral("127.0.0.1");
    connection.Port = port;
    try {
        connection.Connect();
        ADD_FAILURE() << "no error";
    } catch (const ConnectionError& e) {
        EXPECT_STREQ(e.what(), "Socket Error # 111\nConnection refused.");
    }
    EXPECT_FALSE(connection.Connected());
    EXPECT_NO_THROW(connection.Write("x"));
}

struct RefusedSetting {
    const char* name;
    const char* host;
    std::int32_t port;
    const char* message;
};

// Checked before any lookup: an unresolvable name must not change the answer.
const std::vector<RefusedSetting> RefusedSettings = {
    {"EmptyHost", "", 23, "Host is empty."},
    {"PortZero", "no-such-host.invalid", 0, "Port is 0."},
    {"PortTooLarge", "no-such-host.invalid", 65536, "Socket Error # 22\nInvalid argument."},
    {"PortNegative", "no-such-host.invalid", -23, "Socket Error # 22\nInvalid argument."},
};

void PrintTo(const RefusedSetting& c, std::ostream* os) { *os << c.name; }

class RefusedSettingTest : public ::testing::TestWithParam<RefusedSetting> {};

TEST_P(RefusedSettingTest, ErrorBeforeAnyNetworkActivity) {
    TelnetConnection connection;
    connection.Host = QString::fromUtf8(GetParam().host);
    connection.Port = GetParam().port;
    try {
        connection.Connect();
        ADD_FAILURE() << "no error";
    } catch (const ConnectionError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_FALSE(connection.Connected());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedSettingTest, ::testing::ValuesIn(RefusedSettings),
                         [](const ::testing::TestParamInfo<RefusedSetting>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
