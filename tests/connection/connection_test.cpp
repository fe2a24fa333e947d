// The connection over telnet against scripted hosts that each test starts on
// 127.0.0.1 with an ephemeral port: negotiation answers on the wire, data
// delivery, errors, the states after closing from either side, and attempts
// that never finish.
#include "connection/connection.h"
#include "connection/telnet_transport.h"
#include "connection_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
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

// A host on a loopback port: accepts one client, writes scripted bytes,
// collects what the client sends.
class Host {
public:
    Host() { EXPECT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)); }

    std::int32_t Port() const { return server.serverPort(); }

    bool Accept() {
        // The client's connect was already taken in while it waited for it.
        if (!server.hasPendingConnections() && !server.waitForNewConnection(5000)) {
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
        QObject::connect(&connection, &Connection::DataAvailable, [this](const QByteArray& chunk) {
            data += chunk.toStdString();
            ++events;
            connectedDuringEvents = connectedDuringEvents && connection.Connected();
        });
        QObject::connect(&connection, &Connection::ConnectFailed,
                         [this](const QString& message) { failures.append(message); });
    }

    // Starts the attempt and waits until it is connected.
    void ConnectTo(const Host& host) {
        connection.Terminal = "DEC-VT100";
        connection.Connect(TelnetAddress("127.0.0.1", host.Port()));
        EXPECT_TRUE(WaitUntil([&] { return connection.Connected(); })) << "wait for the connection";
    }

    bool WaitData(std::size_t count) {
        return WaitUntil([&] { return data.size() >= count; });
    }

    Connection connection;
    std::string data;
    int events = 0;
    bool connectedDuringEvents = true;
    QStringList failures;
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

TEST(Connection, CommandsOnlyChunkGivesNoDataEvent) {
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

TEST(Connection, WriteSendsBytesUnchanged) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    const std::string bytes = "\xFF\r\x00\n\xFF\xFF\r\xA7\x41"s;
    client.connection.Write(bytes);
    client.connection.Write("\r");
    EXPECT_EQ(Hex(host.Received(bytes.size() + 1)), Hex(bytes + "\r"));
}

TEST(Connection, WriteBeforeConnectDoesNothing) {
    Connection connection;
    EXPECT_EQ(connection.State(), ConnectionState::Idle);
    EXPECT_NO_THROW(connection.Write("abc"));
    EXPECT_NO_THROW(connection.Disconnect());
    EXPECT_NO_THROW(connection.Write("abc"));
    EXPECT_EQ(connection.SendCount(), 0u);
}

// Every chunk that arrived before the host's close is delivered, while the
// connection still says it is open; then it says closed.
TEST(Connection, HostCloseDeliversEverythingFirst) {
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
    ASSERT_TRUE(WaitUntil([&] { return client.connection.State() == ConnectionState::Closed; }));
    EXPECT_EQ(client.data.size(), expected.size());
    EXPECT_TRUE(client.data == expected);
    EXPECT_TRUE(client.connectedDuringEvents);
}

TEST(Connection, WriteAfterHostCloseThrows) {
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

TEST(Connection, DisconnectDropsLaterDataAndSendsNothing) {
    Host host;
    Client client;
    client.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    host.Send("late");  // may be on its way while the user disconnects
    client.connection.Disconnect();
    EXPECT_EQ(client.connection.State(), ConnectionState::Closed);
    ASSERT_TRUE(host.WaitClosedByClient());
    EXPECT_EQ(Hex(host.received + host.peer->readAll().toStdString()), "");
    EXPECT_THROW(client.connection.Write("x"), ConnectionError);
    // The next host's first bytes are the first the data event ever gives.
    Host next;
    client.ConnectTo(next);
    ASSERT_TRUE(next.Accept());
    next.Send("next");
    ASSERT_TRUE(client.WaitData(4));
    EXPECT_EQ(client.data, "next");
    EXPECT_EQ(client.events, 1);
}

TEST(Connection, ReconnectClosesTheOldConnection) {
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

// Each connection negotiates afresh: the next host's questions are answered
// as the first host's were, and a command the old host left unfinished
// swallows none of the next host's bytes.
TEST(Connection, ReconnectNegotiatesAfresh) {
    const std::string questions = "\xFF\xFD\x18\xFF\xFB\x01";
    const std::string answers = "\xFF\xFB\x18\xFF\xFD\x01";
    Host first;
    Host second;
    Client client;
    client.ConnectTo(first);
    ASSERT_TRUE(first.Accept());
    first.Send(questions + "A\xFF\xFA\x18");
    ASSERT_TRUE(client.WaitData(1));
    EXPECT_EQ(Hex(first.Received(answers.size())), Hex(answers));

    client.ConnectTo(second);
    ASSERT_TRUE(second.Accept());
    second.Send(questions + "B");
    ASSERT_TRUE(client.WaitData(2)) << "data: " << client.data;
    EXPECT_EQ(client.data, "AB");
    EXPECT_EQ(Hex(second.Received(answers.size())), Hex(answers));
}

// A lookup or connect failure leaves no connection and nothing to write to,
// also after an earlier successful connection, which was closed first.
struct FailedCase {
    const char* name;
    bool connectedBefore;
    const char* host;       // nullptr: 127.0.0.1 at a port nothing listens on
    const char* message;    // the whole error text, or how it begins
    bool wholeMessage;
};
void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FailedCase> FailedCases = {
    {"RefusedPort", false, nullptr, "Socket Error # 111\nConnection refused.", true},
    {"RefusedAfterAConnection", true, nullptr, "Socket Error # 111\nConnection refused.", true},
    // Without a name server the lookup fails otherwise; either way a socket error.
    {"UnknownNameAfterAConnection", true, "no-such-host.invalid", "Socket Error # ", false},
};

class FailedTest : public ::testing::TestWithParam<FailedCase> {};

TEST_P(FailedTest, LeavesNothing) {
    const FailedCase& c = GetParam();
    Host host;
    Client client;
    if (c.connectedBefore) {
        client.ConnectTo(host);
        ASSERT_TRUE(host.Accept());
    }
    client.connection.Connect(c.host != nullptr ? TelnetAddress(c.host, 23) : TelnetAddress("127.0.0.1", FreePort()));
    EXPECT_EQ(client.connection.State(), ConnectionState::Connecting);
    ASSERT_TRUE(WaitUntil([&] { return !client.failures.isEmpty(); })) << "wait for the failure";
    ASSERT_EQ(client.failures.size(), 1);
    const std::string message = client.failures.front().toStdString();
    if (c.wholeMessage) {
        EXPECT_EQ(message, c.message);
    } else {
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_EQ(message.back(), '.');
    }
    EXPECT_EQ(client.connection.State(), ConnectionState::Idle);
    EXPECT_NO_THROW(client.connection.Write("x"));
    EXPECT_EQ(client.connection.SendCount(), 0u);
    if (c.connectedBefore) {
        EXPECT_TRUE(host.WaitClosedByClient());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FailedTest, ::testing::ValuesIn(FailedCases),
                         [](const ::testing::TestParamInfo<FailedCase>& info) { return std::string(info.param.name); });

// The lookup's addresses are tried in order until one takes the connection;
// the error shown is the last address's. The host listens on 127.0.0.1 only,
// so the same port refuses on 127.0.0.2 and on ::1.
struct LookupCase {
    const char* name;
    std::vector<const char*> addresses;
    std::string lookupError;
    const char* failure;  // nullptr: connects to the host
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LookupCase> LookupCases = {
    {"FirstRefusesSecondWorks", {"127.0.0.2", "127.0.0.1"}, "", nullptr},
    {"OtherFamilyFirstThenWorks", {"::1", "127.0.0.1"}, "", nullptr},
    {"AllRefuse", {"127.0.0.2", "127.0.0.3"}, "", "Socket Error # 111\nConnection refused."},
    {"NoAddresses", {}, "", "Socket Error # 99\nCannot assign requested address."},
    {"LookupError", {}, "Socket Error # 11001\nHost not found.", "Socket Error # 11001\nHost not found."},
    // A multicast address fails inside connect() itself, before any wait.
    {"ImmediateError", {"224.0.0.1"}, "", "Socket Error # 101\nNetwork is unreachable."},
    {"ImmediateErrorThenWorks", {"224.0.0.1", "127.0.0.1"}, "", nullptr},
    {"RefusedAfterImmediateError", {"224.0.0.1", "127.0.0.2"}, "", "Socket Error # 111\nConnection refused."},
    {"ImmediateErrorAfterRefused", {"127.0.0.2", "224.0.0.1"}, "", "Socket Error # 101\nNetwork is unreachable."},
};

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, TriesEachAddressInTurn) {
    const LookupCase& c = GetParam();
    Host host;
    std::string askedFor;
    SetHostLookup([&askedFor, c](const std::string& name) {
        askedFor = name;
        HostLookupResult result;
        result.error = c.lookupError;
        for (const char* a : c.addresses) result.addresses.emplace_back(QString::fromUtf8(a));
        return result;
    });
    struct Restore {
        ~Restore() { SetHostLookup({}); }
    } restore;

    Client client;
    client.connection.Connect(TelnetAddress("board.test", host.Port()));
    if (c.failure == nullptr) {
        ASSERT_TRUE(WaitUntil([&] { return client.connection.Connected(); })) << "wait for the connection";
        ASSERT_TRUE(host.Accept());
        host.Send("ok");
        EXPECT_TRUE(client.WaitData(2));
    } else {
        ASSERT_TRUE(WaitUntil([&] { return !client.failures.isEmpty(); })) << "wait for the failure";
        EXPECT_EQ(client.failures.join(u'|').toStdString(), c.failure);
    }
    EXPECT_EQ(askedFor, "board.test");
}

INSTANTIATE_TEST_SUITE_P(Table, LookupTest, ::testing::ValuesIn(LookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

struct RefusedSetting {
    const char* name;
    const char* host;
    std::int32_t port;
    const char* message;
};

// Checked before any lookup: an unresolvable name must not change the answer.
const std::vector<RefusedSetting> RefusedSettings = {
    {"EmptyHost", "", 23, "沒有主機名稱。請填入要連線的主機名稱或位址。\nHost is empty."},
    {"PortZero", "no-such-host.invalid", 0, "連接埠不對：必須是 1 到 65535 之間的數字，例如 23。\nInvalid port 0."},
    {"PortTooLarge", "no-such-host.invalid", 65536, "連接埠不對：必須是 1 到 65535 之間的數字，例如 23。\nInvalid port 65536."},
    {"PortNegative", "no-such-host.invalid", -23, "連接埠不對：必須是 1 到 65535 之間的數字，例如 23。\nInvalid port -23."},
    {"PortHighestTaken", "", 65535, "沒有主機名稱。請填入要連線的主機名稱或位址。\nHost is empty."},
};

void PrintTo(const RefusedSetting& c, std::ostream* os) { *os << c.name; }

class RefusedSettingTest : public ::testing::TestWithParam<RefusedSetting> {};

TEST_P(RefusedSettingTest, ErrorBeforeAnyNetworkActivity) {
    Connection connection;
    try {
        connection.Connect(TelnetAddress(GetParam().host, GetParam().port));
        ADD_FAILURE() << "no error";
    } catch (const ConnectionError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_EQ(connection.State(), ConnectionState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedSettingTest, ::testing::ValuesIn(RefusedSettings),
                         [](const ::testing::TestParamInfo<RefusedSetting>& info) {
                             return std::string(info.param.name);
                         });

// --- an attempt that never finishes -------------------------------------------

// The user's disconnect ends the attempt at once and says nothing; the time
// limit ends it with "Connection timed out."; keys typed meanwhile go nowhere.
// The cancelled attempt had the shorter limit and started first: by the time
// the other one times out, its own limit would have run out too.
TEST(Connection, AttemptThatNeverFinishesIsCancelledOrTimesOut) {
    SilentListener silent;
    ASSERT_NE(silent.port, 0) << "the listener's queue never filled";
    Client cancelled;
    Client timedOut;
    cancelled.connection.SetTimeout(300);
    timedOut.connection.SetTimeout(600);
    cancelled.connection.Connect(TelnetAddress("127.0.0.1", silent.port));
    timedOut.connection.Connect(TelnetAddress("127.0.0.1", silent.port));
    for (Client* client : {&cancelled, &timedOut}) {
        EXPECT_EQ(client->connection.State(), ConnectionState::Connecting);
        EXPECT_NO_THROW(client->connection.Write("typed while connecting"));
        EXPECT_EQ(client->connection.SendCount(), 0u);
    }

    cancelled.connection.Disconnect();
    EXPECT_EQ(cancelled.connection.State(), ConnectionState::Idle);
    EXPECT_EQ(cancelled.connection.AttemptLimitMs(), 0) << "no time limit left running";

    ASSERT_TRUE(WaitUntil([&] { return !timedOut.failures.isEmpty(); })) << "wait for the time limit";
    EXPECT_EQ(timedOut.failures.join(u'|').toStdString(), "Connection timed out.");
    EXPECT_EQ(timedOut.connection.State(), ConnectionState::Idle);
    EXPECT_EQ(cancelled.failures.join(u'|').toStdString(), "");
    EXPECT_EQ(cancelled.connection.State(), ConnectionState::Idle);
    for (Client* client : {&cancelled, &timedOut}) {
        EXPECT_NO_THROW(client->connection.Write("x"));
    }
}

// An attempt gets 30 s unless told otherwise.
TEST(Connection, AttemptGetsThirtySecondsByDefault) {
    EXPECT_EQ(Connection::DefaultTimeoutMs, 30000);
    SilentListener silent;
    ASSERT_NE(silent.port, 0) << "the listener's queue never filled";
    Connection connection;
    EXPECT_EQ(connection.AttemptLimitMs(), 0);
    connection.Connect(TelnetAddress("127.0.0.1", silent.port));
    EXPECT_EQ(connection.AttemptLimitMs(), 30000);
    connection.Disconnect();
    EXPECT_EQ(connection.AttemptLimitMs(), 0);
}

// A host name lookup that goes on until the test lets it finish, and then
// finds 127.0.0.1. `Finished()` holds once the worker that ran it is gone,
// which is after it handed its result on.
class HeldLookup {
public:
    HeldLookup() {
        SetHostLookup([state = state](const std::string&) {
            {
                std::unique_lock lock(state->mutex);
                state->entered = true;
                state->released.wait(lock, [&] { return state->go; });
            }
            return HostLookupResult{{QHostAddress(QStringLiteral("127.0.0.1"))}, {}};
        });
    }
    ~HeldLookup() {
        Release();
        SetHostLookup({});
    }
    bool Entered() {
        const std::lock_guard lock(state->mutex);
        return state->entered;
    }
    void Release() {
        const std::lock_guard lock(state->mutex);
        state->go = true;
        state->released.notify_all();
    }
    // Ours and the lookup function's own copy: every worker's copy is gone.
    bool Finished() const { return state.use_count() == 2; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool entered = false;
        bool go = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

// The user cancels while the name is being looked up; the lookup then finds
// a host that takes connections. The cancelled attempt stays cancelled: a
// later attempt to the same host connects, and it is the only one the host
// ever sees.
TEST(Connection, CancelDuringLookupStaysCancelled) {
    Host host;
    Client cancelled;
    {
        HeldLookup lookup;
        cancelled.connection.Connect(TelnetAddress("board.test", host.Port()));
        ASSERT_TRUE(WaitUntil([&] { return lookup.Entered(); })) << "wait for the lookup to start";
        cancelled.connection.Disconnect();
        EXPECT_EQ(cancelled.connection.State(), ConnectionState::Idle);
        lookup.Release();
        ASSERT_TRUE(WaitUntil([&] { return lookup.Finished(); })) << "wait for the lookup to end";
    }
    // Whatever the lookup handed on was queued before this.
    bool marker = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { marker = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitUntil([&] { return marker; }));

    Client later;
    later.ConnectTo(host);
    ASSERT_TRUE(host.Accept());
    host.Send("later");
    ASSERT_TRUE(later.WaitData(5));
    EXPECT_FALSE(host.server.hasPendingConnections()) << "the cancelled attempt reached the host";
    EXPECT_EQ(cancelled.connection.State(), ConnectionState::Idle);
    EXPECT_TRUE(cancelled.failures.isEmpty());
    EXPECT_EQ(cancelled.events, 0);
}

}  // namespace
