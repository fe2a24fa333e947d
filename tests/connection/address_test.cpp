// The host box's address forms as a table: each text gives a transport kind,
// host, port, path and user, or the error box's text.
#include "connection/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One row of the table. Rows use designated initializers, which C++ accepts only in declaration
// order, so a new field's place here fixes where rows may name it. Each field after `text` has a
// default, so a row states just what it is about.
struct AddressCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Handed to the parser exactly as written, outer blanks included: "  ptt.cc \t" is expected to
    // give the host "ptt.cc".
    const char* text;
    // Expected address; unset fields are not checked. An error case sets `error` only.
    std::optional<AddressKind> kind = {};
    // Null means unchecked, while "" is a real expectation: the row of blanks asks for an empty
    // host and no error.
    const char* host = nullptr;
    // 0 means unchecked, so a row cannot demand port 0. Rows that leave the port to the box set
    // `portFromBox` instead.
    int port = 0;
    const char* path = nullptr;
    const char* user = nullptr;
    std::optional<bool> secure = {};
    std::optional<bool> portFromBox = {};
    // The whole message, compared for equality, so quotes and the final full stop count. It
    // repeats the address as typed.
    const char* error = nullptr;
    // What AddressTitle must make of the parsed address, not a field of the address itself.
    const char* title = nullptr;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside AddressCase.
// Without it a failure would show the row as raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

// Texts are string literals, so the pointers stay valid when GoogleTest copies the rows. Take care
// with bytes written as \x: the escape runs on through every hex digit after it, so the next
// character must not be one, as with the "[" after \x1b.
const std::vector<AddressCase> AddressCases = {
    // A plain host: telnet, port from the port box, as the box always worked.
    {.name = "PlainName", .text = "ptt.cc", .kind = AddressKind::Telnet, .host = "ptt.cc",
     .portFromBox = true, .title = "ptt.cc"},
    {.name = "PlainNameBlanksAround", .text = "  ptt.cc \t", .host = "ptt.cc", .portFromBox = true},
    {.name = "PlainDotted", .text = "127.0.0.1", .kind = AddressKind::Telnet, .host = "127.0.0.1", .portFromBox = true},
    {.name = "PlainBracketedV6", .text = "[::1]", .kind = AddressKind::Telnet, .host = "::1", .portFromBox = true},
    {.name = "PlainBareV6", .text = "fe80::1", .kind = AddressKind::Telnet, .host = "fe80::1", .portFromBox = true},
    {.name = "PlainHostAndPort", .text = " 127.0.0.1:2323 ", .kind = AddressKind::Telnet, .host = "127.0.0.1",
     .port = 2323, .portFromBox = false, .title = "127.0.0.1:2323"},
    {.name = "PlainV6AndPort", .text = "[::1]:2323", .kind = AddressKind::Telnet, .host = "::1", .port = 2323,
     .portFromBox = false, .title = "[::1]:2323"},
    {.name = "PlainEmptyLeftToTheConnection", .text = "   ", .kind = AddressKind::Telnet, .host = "",
     .portFromBox = true},
    // telnet://
    {.name = "TelnetDefaultPort", .text = "telnet://ptt.cc", .kind = AddressKind::Telnet, .host = "ptt.cc",
     .port = 23, .portFromBox = false, .title = "ptt.cc"},
    {.name = "TelnetPort", .text = "telnet://bbs.example.org:2323", .host = "bbs.example.org", .port = 2323,
     .title = "bbs.example.org:2323"},
    {.name = "TelnetTrailingSlash", .text = "telnet://ptt.cc/", .host = "ptt.cc", .port = 23},
    {.name = "TelnetV6", .text = "telnet://[::1]:2323", .kind = AddressKind::Telnet, .host = "::1", .port = 2323,
     .title = "[::1]:2323"},
    {.name = "TelnetV6DefaultPort", .text = "telnet://[fe80::1%eth0]", .host = "fe80::1%eth0", .port = 23},
    {.name = "SchemeCaseIgnored", .text = "TELNET://ptt.cc:24", .kind = AddressKind::Telnet, .host = "ptt.cc",
     .port = 24},
    // ws:// and wss://
    {.name = "WsDefaults", .text = "ws://127.0.0.1", .kind = AddressKind::WebSocket, .host = "127.0.0.1",
     .port = 80, .path = "/", .secure = false, .title = "ws://127.0.0.1/"},
    {.name = "WssDefaults", .text = "wss://ws.ptt.cc/bbs", .kind = AddressKind::WebSocket, .host = "ws.ptt.cc",
     .port = 443, .path = "/bbs", .secure = true, .portFromBox = false, .title = "wss://ws.ptt.cc/bbs"},
    {.name = "WssPortAndPath", .text = "wss://127.0.0.1:8443/", .host = "127.0.0.1", .port = 8443, .path = "/",
     .secure = true, .title = "wss://127.0.0.1:8443/"},
    {.name = "WsQueryKeptFragmentDropped", .text = "ws://h:81/a/b?x=1#top", .host = "h", .port = 81,
     .path = "/a/b?x=1"},
    {.name = "WsQueryWithoutPath", .text = "ws://h?x=1", .host = "h", .port = 80, .path = "/?x=1"},
    {.name = "WssV6", .text = "wss://[::1]:9000/bbs", .host = "::1", .port = 9000, .path = "/bbs", .secure = true},
    // ssh://
    {.name = "SshDefaults", .text = "ssh://ptt.cc", .kind = AddressKind::Ssh, .host = "ptt.cc", .port = 22,
     .user = "bbs", .title = "ssh://bbs@ptt.cc"},
    {.name = "SshUserAndPort", .text = "ssh://guest@127.0.0.1:2222", .kind = AddressKind::Ssh, .host = "127.0.0.1",
     .port = 2222, .user = "guest", .title = "ssh://guest@127.0.0.1:2222"},
    {.name = "SshV6", .text = "ssh://new@[::1]", .host = "::1", .port = 22, .user = "new"},
    // What the client does not take.
    {.name = "UnknownScheme", .text = "ftp://ptt.cc", .error = "Unknown address scheme \"ftp\"."},
    {.name = "UnknownSchemeAsTyped", .text = " HTTPS://x ", .error = "Unknown address scheme \"HTTPS\"."},
    {.name = "EmptyScheme", .text = "://x", .error = "Unknown address scheme \"\"."},
    {.name = "NoHost", .text = "telnet://", .error = "No host in address \"telnet://\"."},
    {.name = "NoHostBeforePort", .text = "wss://:443/", .error = "No host in address \"wss://:443/\"."},
    {.name = "PortNotANumber", .text = "telnet://h:abc", .error = "Invalid port \"abc\" in address \"telnet://h:abc\"."},
    {.name = "PortEmpty", .text = "telnet://h:", .error = "Invalid port \"\" in address \"telnet://h:\"."},
    {.name = "PortZero", .text = "ws://h:0/", .error = "Invalid port \"0\" in address \"ws://h:0/\"."},
    {.name = "PortTooLarge", .text = "wss://h:65536/", .error = "Invalid port \"65536\" in address \"wss://h:65536/\"."},
    {.name = "PortSigned", .text = "telnet://h:+23", .error = "Invalid port \"+23\" in address \"telnet://h:+23\"."},
    {.name = "PlainPortNotANumber", .text = "ptt.cc:telnet", .error = "Invalid port \"telnet\" in address \"ptt.cc:telnet\"."},
    {.name = "PlainPortEmpty", .text = "ptt.cc:", .error = "Invalid port \"\" in address \"ptt.cc:\"."},
    {.name = "PlainPortWithoutHost", .text = ":23", .error = "No host in address \":23\"."},
    // host:port names a host only, as a telnet:// address would.
    {.name = "PlainPortWithUser", .text = "ssh@127.0.0.1:2222", .error = "Invalid address \"ssh@127.0.0.1:2222\"."},
    {.name = "PlainPortWithPath", .text = "h/board:23", .error = "Invalid address \"h/board:23\"."},
    {.name = "PlainPortWithBlank", .text = "a b:23", .error = "Invalid address \"a b:23\"."},
    {.name = "PlainV6JunkAfterBracket", .text = "[::1]23", .error = "Invalid address \"[::1]23\"."},
    {.name = "V6WithoutBrackets", .text = "telnet://::1", .error = "No host in address \"telnet://::1\"."},
    {.name = "V6Unclosed", .text = "telnet://[::1", .error = "Invalid address \"telnet://[::1\"."},
    {.name = "V6JunkAfterBracket", .text = "telnet://[::1]x", .error = "Invalid address \"telnet://[::1]x\"."},
    {.name = "BracketsWithoutV6", .text = "telnet://[ptt.cc]", .error = "Invalid address \"telnet://[ptt.cc]\"."},
    {.name = "TelnetPath", .text = "telnet://h/board", .error = "Invalid address \"telnet://h/board\"."},
    {.name = "TelnetUser", .text = "telnet://u@h", .error = "Invalid address \"telnet://u@h\"."},
    {.name = "WsUser", .text = "wss://u@h/", .error = "Invalid address \"wss://u@h/\"."},
    {.name = "SshEmptyUser", .text = "ssh://@h", .error = "Invalid address \"ssh://@h\"."},
    {.name = "SshPath", .text = "ssh://h/x", .error = "Invalid address \"ssh://h/x\"."},
    {.name = "BlankInside", .text = "ws://h/a b", .error = "Invalid address \"ws://h/a b\"."},
    {.name = "ControlByteInside", .text = "telnet://h\x01", .error = "Invalid address \"telnet://h\x01\"."},
    // A backslash or a control character could make the host the eye reads
    // differ from the one that is looked up.
    {.name = "BackslashBeforeAt", .text = "ssh://good.example\\@evil.example",
     .error = "Invalid address \"ssh://good.example\\@evil.example\": a backslash is not allowed in an address."},
    {.name = "BackslashInHost", .text = "telnet://good.example\\evil.example",
     .error = "Invalid address \"telnet://good.example\\evil.example\": a backslash is not allowed in an address."},
    {.name = "BackslashInWsPath", .text = "wss://good.example/\\@evil.example/",
     .error = "Invalid address \"wss://good.example/\\@evil.example/\": a backslash is not allowed in an address."},
    {.name = "PlainBackslash", .text = "good.example\\evil.example",
     .error = "Invalid address \"good.example\\evil.example\": a backslash is not allowed in an address."},
    {.name = "PlainControlByte", .text = "good.example\x1b[8m.evil.example",
     .error = "Invalid address \"good.example\x1b[8m.evil.example\"."},
    {.name = "ControlByteInUser", .text = "ssh://good.example\x7f@evil.example",
     .error = "Invalid address \"ssh://good.example\x7f@evil.example\"."},
};

// Carries the row and nothing else; each row runs with a fresh fixture object.
class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, Parses) {
    const AddressCase& c = GetParam();
    const ParsedAddress parsed = ParseAddress(c.text);
    // An error row ends here. Anything else it set, such as a title or a port, would go unchecked
    // without notice.
    if (c.error != nullptr) {
        EXPECT_EQ(parsed.error, c.error);
        return;
    }
    // Stops the test when a good address is refused, so the failure shows the parser's message
    // rather than a run of mismatched fields.
    ASSERT_EQ(parsed.error, "");
    const Address& a = parsed.address;
    // Asks whether the row holds a kind, not which one, so it works whatever value the enumerator
    // has.
    if (c.kind) {
        EXPECT_EQ(a.kind, *c.kind);
    }
    // Tests the pointer, not the text, so an expected "" is still compared.
    if (c.host) {
        EXPECT_EQ(a.host, c.host);
    }
    if (c.port != 0) {
        EXPECT_EQ(a.port, c.port);
    }
    if (c.path) {
        EXPECT_EQ(a.path, c.path);
    }
    if (c.user) {
        EXPECT_EQ(a.user, c.user);
    }
    // True for an optional that holds false as well; the value itself is compared only through the
    // dereference.
    if (c.secure) {
        EXPECT_EQ(a.secure, *c.secure);
    }
    if (c.portFromBox) {
        EXPECT_EQ(a.portFromBox, *c.portFromBox);
    }
    if (c.title) {
        EXPECT_EQ(AddressTitle(a), c.title);
    }
}

// Makes one test per row, so a new row needs no other change. The lambda names it after the row,
// for example Forms/AddressTest.Parses/WssV6, where GoogleTest would otherwise use the row's index
// and names would shift as rows are inserted.
INSTANTIATE_TEST_SUITE_P(Forms, AddressTest, ::testing::ValuesIn(AddressCases),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

}  // namespace
