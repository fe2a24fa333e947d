// What the window answers when a host asks about the terminal (cursor
// position, identity, status), through a real connection to a loopback host,
// that nothing is answered once the user has disconnected, and connecting by
// a name.
#include <ostream>
#include <string>
#include <vector>

#include "connection/telnet_transport.h"
#include "gui_support.h"

namespace {

struct QueryCase {
    const char* name;
    std::vector<QByteArray> chunks;  // what the host sends, each written on its own
    QByteArray answers;              // everything the host must receive, in order
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.name; }

const QueryCase QueryCases[] = {
    {"CursorPosition", {"\x1b[5;10H\x1b[6n"}, "\x1b[5;10R"},
    {"CursorAfterText", {"\x1b[2J\x1b[HAB\r\nxyz\x1b[6n"}, "\x1b[2;4R"},
    {"CursorAfterBig5", {"\x1b[24;1H\xa4\xa4\xa4\xe5\x1b[6n"}, "\x1b[24;5R"},
    {"CursorClampedToTheScreen", {"\x1b[99;200H\x1b[6n"}, "\x1b[24;80R"},
    {"Identity", {"\x1b[c"}, "\x1b[?1;2c"},
    {"IdentityWithZero", {"\x1b[0c"}, "\x1b[?1;2c"},
    {"Status", {"\x1b[5n"}, "\x1b[0n"},
    // Requests the terminal does not know go unanswered; the next one shows it.
    {"UnknownRequestsThenPosition", {"\x1b[1c\x1b[7n\x1b[3;3H\x1b[6n"}, "\x1b[3;3R"},
    {"BothInOneChunk", {"\x1b[6n\x1b[c"}, "\x1b[1;1R\x1b[?1;2c"},
    {"QuerySplitOverWrites", {"\x1b[4;7H\x1b", "[", "6", "n"}, "\x1b[4;7R"},
    {"QueryAfterTelnetCommand", {"\x1b[\xff\xf1" "6n"}, "\x1b[1;1R"},  // IAC NOP inside the sequence
};

class HostQueryTest : public GuiTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(HostQueryTest, GetsTheExactAnswer) {
    const QueryCase& c = GetParam();
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Forget();
    for (const QByteArray& chunk : c.chunks) host.Send(chunk);
    EXPECT_TRUE(host.WaitForEnd(c.answers)) << host.received.toHex(' ').toStdString();
    // Nothing more follows: the answer to one more query comes right after.
    host.Send("\x1b[6n");
    const qsizetype answered = c.answers.count('\x1b');
    ASSERT_TRUE(WaitFor([&] { return host.received.count('\x1b') > answered && host.received.endsWith('R'); }))
        << host.received.toHex(' ').toStdString();
    EXPECT_EQ(host.received.left(c.answers.size()).toHex(' '), c.answers.toHex(' '));
    EXPECT_EQ(host.received.count('\x1b'), answered + 1) << host.received.toHex(' ').toStdString();
    EXPECT_TRUE(ShownErrors().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Queries, HostQueryTest, ::testing::ValuesIn(QueryCases),
                         [](const auto& info) { return std::string(info.param.name); });

using HostQueryAfterDisconnectTest = GuiTest;

// Queries still waiting in the socket when the user disconnects, and those
// the host sends afterwards, get no answer and raise no error.
TEST_F(HostQueryAfterDisconnectTest, NothingIsAnswered) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send("\x1b[6n");
    ASSERT_TRUE(host.WaitForEnd("\x1b[1;1R"));
    host.Forget();

    // The query is on its way; the window has not read it yet.
    host.Send("\x1b[c\x1b[6n");
    form->btn2->click();
    EXPECT_FALSE(form->idt1()->Connected());
    ASSERT_TRUE(WaitFor([&] { return host.peerClosed; }));
    host.Send("\x1b[c\x1b[6n");  // to a client that is gone
    // The close came after anything the client sent before it.
    EXPECT_EQ(host.received.toHex(' '), QByteArray());
    // The next host gets a marker key as the first bytes ever, and no box showed.
    LoopbackHost next;
    ASSERT_TRUE(ConnectTo(next));
    EXPECT_EQ(SentBy(next, form->edt1(), [] {}), QByteArray());
    EXPECT_TRUE(ShownErrors().isEmpty());
}

using ConnectByNameTest = GuiTest;

// The dialog's default is a name, not an address: "localhost" connects.
TEST_F(ConnectByNameTest, Localhost) {
    LoopbackHost host;
    RunConnect(QStringLiteral("localhost"), QString::number(host.Port()));
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    host.Send("by name\x1b[6n");
    EXPECT_TRUE(host.WaitForEnd("\x1b[1;8R"));
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join(u'\n').toStdString();
}

// The name's first address has nothing listening (as when a name gives an
// IPv6 address first and the board listens on IPv4 only): the next is tried.
TEST_F(ConnectByNameTest, FirstAddressRefusesAndTheNextOneConnects) {
    LoopbackHost host;  // on 127.0.0.1 only
    std::vector<std::string> askedFor;
    SetHostLookup([&askedFor](const std::string& name) {
        askedFor.push_back(name);
        return HostLookupResult{{QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost)}, {}};
    });
    struct Restore {
        ~Restore() { SetHostLookup({}); }
    } restore;
    RunConnect(QStringLiteral("board.example"), QString::number(host.Port()));
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    EXPECT_EQ(askedFor, std::vector<std::string>{"board.example"});
    host.Send("second\x1b[6n");
    EXPECT_TRUE(host.WaitForEnd("\x1b[1;7R"));
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join(u'\n').toStdString();
}

}  // namespace
