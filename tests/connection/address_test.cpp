// The host box's address forms as a table: each text gives a transport kind,
// host, port, path and user, or the error box's text.
#include "connection/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs ParseAddress over a table of typed texts and checks what comes back, one test for each row.
// A row carries its input and its expectations together, and the test body takes one of two ways
// through it: a row with an error text compares that text and stops, while any other row must
// parse without error and then has its filled-in fields compared. AddressTitle is checked on the
// same parsed address, so a title expectation covers parsing and formatting together. Rows share
// nothing that changes, so their order has no effect on the results.
struct AddressCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores; gtest stops the whole program on a duplicate or an invalid
    // name.
    const char* name;
    // Handed to ParseAddress exactly as written, surrounding blanks included, so trimming is part
    // of what is tested.
    const char* text;
    // Expected address; unset fields are not checked. An error case sets `error` only.
    std::optional<AddressKind> kind = {};
    // Null means unchecked, whereas "" is a real expectation: a text of blanks only must parse to
    // an empty host.
    const char* host = nullptr;
    // 0 stands for unchecked, so a row cannot expect port 0. The rows that expect `portFromBox` to
    // be true leave it at 0, and the port value is then not compared.
    int port = 0;
    const char* path = nullptr;
    const char* user = nullptr;
    std::optional<bool> secure = {};
    std::optional<bool> portFromBox = {};
    const char* error = nullptr;
    const char* title = nullptr;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as the
// struct. Without it a failure would show the row as raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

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
    {.name = "UnknownScheme", .text = "ftp://ptt.cc", .error = "不認得位址開頭的「ftp://」：只能是 telnet://、ws://、wss:// 或 ssh://"},
    {.name = "UnknownSchemeAsTyped", .text = " HTTPS://x ", .error = "不認得位址開頭的「HTTPS://」：只能是 telnet://、ws://、wss:// 或 ssh://"},
    {.name = "EmptyScheme", .text = "://x", .error = "不認得位址開頭的「://」：只能是 telnet://、ws://、wss:// 或 ssh://"},
    {.name = "NoHost", .text = "telnet://", .error = "位址「telnet://」裡沒有主機名稱"},
    {.name = "NoHostBeforePort", .text = "wss://:443/", .error = "位址「wss://:443/」裡沒有主機名稱"},
    {.name = "PortNotANumber", .text = "telnet://h:abc", .error = "位址「telnet://h:abc」裡的連接埠「abc」不是 1 到 65535 的數字"},
    {.name = "PortEmpty", .text = "telnet://h:", .error = "位址「telnet://h:」裡的連接埠「」不是 1 到 65535 的數字"},
    {.name = "PortZero", .text = "ws://h:0/", .error = "位址「ws://h:0/」裡的連接埠「0」不是 1 到 65535 的數字"},
    {.name = "PortTooLarge", .text = "wss://h:65536/", .error = "位址「wss://h:65536/」裡的連接埠「65536」不是 1 到 65535 的數字"},
    {.name = "PortSigned", .text = "telnet://h:+23", .error = "位址「telnet://h:+23」裡的連接埠「+23」不是 1 到 65535 的數字"},
    {.name = "PlainPortNotANumber", .text = "ptt.cc:telnet", .error = "位址「ptt.cc:telnet」裡的連接埠「telnet」不是 1 到 65535 的數字"},
    {.name = "PlainPortEmpty", .text = "ptt.cc:", .error = "位址「ptt.cc:」裡的連接埠「」不是 1 到 65535 的數字"},
    {.name = "PlainPortWithoutHost", .text = ":23", .error = "位址「:23」裡沒有主機名稱"},
    // host:port names a host only, as a telnet:// address would.
    {.name = "PlainPortWithUser", .text = "ssh@127.0.0.1:2222", .error = "位址「ssh@127.0.0.1:2222」的寫法不對"},
    {.name = "PlainPortWithPath", .text = "h/board:23", .error = "位址「h/board:23」的寫法不對"},
    {.name = "PlainPortWithBlank", .text = "a b:23", .error = "位址「a b:23」的寫法不對"},
    {.name = "PlainV6JunkAfterBracket", .text = "[::1]23", .error = "位址「[::1]23」的寫法不對"},
    {.name = "V6WithoutBrackets", .text = "telnet://::1", .error = "位址「telnet://::1」裡沒有主機名稱"},
    {.name = "V6Unclosed", .text = "telnet://[::1", .error = "位址「telnet://[::1」的寫法不對"},
    {.name = "V6JunkAfterBracket", .text = "telnet://[::1]x", .error = "位址「telnet://[::1]x」的寫法不對"},
    {.name = "BracketsWithoutV6", .text = "telnet://[ptt.cc]", .error = "位址「telnet://[ptt.cc]」的寫法不對"},
    {.name = "TelnetPath", .text = "telnet://h/board", .error = "位址「telnet://h/board」的寫法不對"},
    {.name = "TelnetUser", .text = "telnet://u@h", .error = "位址「telnet://u@h」的寫法不對"},
    {.name = "WsUser", .text = "wss://u@h/", .error = "位址「wss://u@h/」的寫法不對"},
    {.name = "SshEmptyUser", .text = "ssh://@h", .error = "位址「ssh://@h」的寫法不對"},
    {.name = "SshPath", .text = "ssh://h/x", .error = "位址「ssh://h/x」的寫法不對"},
    {.name = "BlankInside", .text = "ws://h/a b", .error = "位址「ws://h/a b」的寫法不對"},
    {.name = "ControlByteInside", .text = "telnet://h\x01", .error = "位址「telnet://h\x01」的寫法不對"},
    // A backslash or a control character could make the host the eye reads
    // differ from the one that is looked up.
    {.name = "BackslashBeforeAt", .text = "ssh://good.example\\@evil.example",
     .error = "位址「ssh://good.example\\@evil.example」裡有反斜線（\\）：位址裡不能有反斜線"},
    {.name = "BackslashInHost", .text = "telnet://good.example\\evil.example",
     .error = "位址「telnet://good.example\\evil.example」裡有反斜線（\\）：位址裡不能有反斜線"},
    {.name = "BackslashInWsPath", .text = "wss://good.example/\\@evil.example/",
     .error = "位址「wss://good.example/\\@evil.example/」裡有反斜線（\\）：位址裡不能有反斜線"},
    {.name = "PlainBackslash", .text = "good.example\\evil.example",
     .error = "位址「good.example\\evil.example」裡有反斜線（\\）：位址裡不能有反斜線"},
    {.name = "PlainControlByte", .text = "good.example\x1b[8m.evil.example",
     .error = "位址「good.example\x1b[8m.evil.example」的寫法不對"},
    {.name = "ControlByteInUser", .text = "ssh://good.example\x7f@evil.example",
     .error = "位址「ssh://good.example\x7f@evil.example」的寫法不對"},
};

// Needs no members: it only ties the tests to the row type, and gtest builds a fresh object for
// each row.
class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, Parses) {
    const AddressCase& c = GetParam();
    const ParsedAddress parsed = ParseAddress(c.text);
    // The presence of an error text alone decides the branch; other expectations in such a row
    // would be silently ignored.
    if (c.error != nullptr) {
        EXPECT_EQ(parsed.error, c.error);
        return;
    }
    // ASSERT rather than EXPECT: after an unexpected error the field checks would only add
    // misleading mismatches, so the test ends with the error text shown.
    ASSERT_EQ(parsed.error, "");
    const Address& a = parsed.address;
    if (c.kind) {
        EXPECT_EQ(a.kind, *c.kind);
    }
    // Tests the pointer, not the content, so an expected empty host is still compared.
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

// The lambda names tests after their rows, giving for example Forms/AddressTest.Parses/PlainName.
// With gtest's default numbering, a row inserted in the middle would rename every test after it
// and upset filters that pick tests by name.
INSTANTIATE_TEST_SUITE_P(Forms, AddressTest, ::testing::ValuesIn(AddressCases),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

}  // namespace
