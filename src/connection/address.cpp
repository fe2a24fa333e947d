// Taking the host box's text apart into an address, or the reason it is not
// one. No lookups, no sockets: the connection does those.
#include "connection/address.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

struct Scheme {
    std::string_view name;
    AddressKind kind;
    std::int32_t defaultPort;
    bool secure;
};

// Names are matched without regard to case. AddressTitle spells out the same default ports as
// numbers of its own, so a change here has to be made there too.
constexpr std::array<Scheme, 4> Schemes = {{
    {"telnet", AddressKind::Telnet, 23, false},
    {"ws", AddressKind::WebSocket, 80, false},
    {"wss", AddressKind::WebSocket, 443, true},
    {"ssh", AddressKind::Ssh, 22, false},
}};

constexpr std::string_view DefaultSshUser = "bbs";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower() is undefined for negative values, which bytes above 7F are where char
               // is signed; hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 80 up are let through, so UTF-8 text is not taken for control bytes.
    return b < 0x20 || b == 0x7F;
}

// Control bytes and blanks never belong inside an address.
bool HasControlOrBlank(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return IsControl(c) || c == ' '; });
}

// Some programs read a backslash as a slash, so "good.example\@evil.example"
// could name one host to the eye and another to the lookup: never taken.
bool HasBackslash(std::string_view text) { return text.find('\\') != std::string_view::npos; }

// A non-empty message marks a failure; successful results carry an empty one.
ParsedAddress Failure(std::string message) { return {{}, std::move(message)}; }

// The user's own text, as typed, in the window's quotation marks.
std::string Quoted(std::string_view text) { return "「" + std::string(text) + "」"; }

std::string InvalidAddress(std::string_view whole) { return "位址" + Quoted(whole) + "的寫法不對"; }

std::string BackslashError(std::string_view whole) {
    return "位址" + Quoted(whole) + "裡有反斜線（\\）：位址裡不能有反斜線";
}

// Decimal 1..65535, nothing else; 0 when the text is not such a port.
std::int32_t ReadPort(std::string_view digits) {
    // Five digits make at most 99999, so the sum below cannot overflow. Leading zeros count
    // towards the five: "00080" is 80, "000080" is refused.
    if (digits.empty() || digits.size() > 5) return 0;
    std::int32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

// host[:port] or [v6]:port from the authority (user already taken off).
ParsedAddress ReadHostAndPort(std::string_view authority, std::string_view whole, Address address) {
    std::string_view portText;
    // Tells "host:" from "host": the first has a port that is empty and so fails, the second keeps
    // the port it came with.
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return Failure(InvalidAddress(whole));
        // "[::1]:2323" gives the host "::1" and the rest ":2323".
        address.host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        // Brackets are only for IPv6 literals, so what they hold needs a colon, and no further
        // bracket.
        if (address.host.find(':') == std::string::npos || address.host.find_first_of("[]") != std::string::npos)
            return Failure(InvalidAddress(whole));
        if (!rest.empty()) {
            if (rest.front() != ':') return Failure(InvalidAddress(whole));
            portText = rest.substr(1);
            hasPort = true;
        }
    } else {
        // The first colon ends the host, so an IPv6 literal without brackets fails here: "fe80::1"
        // would have the port ":1".
        const std::size_t colon = authority.find(':');
        address.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            hasPort = true;
        }
        if (address.host.find_first_of("[]") != std::string::npos)
            return Failure(InvalidAddress(whole));
    }
    if (address.host.empty()) return Failure("位址" + Quoted(whole) + "裡沒有主機名稱");
    if (hasPort) {
        address.port = ReadPort(portText);
        if (address.port == 0)
            return Failure("位址" + Quoted(whole) + "裡的連接埠" + Quoted(portText) + "不是 1 到 65535 的數字");
    }
    return {std::move(address), {}};
}

}  // namespace

// Text without "://" is handled first and returns from its own branch. Otherwise the scheme is
// looked up, the rest is cut into user, authority and path, each kind checks which parts it
// allows, and ReadHostAndPort finishes.
ParsedAddress ParseAddress(std::string_view text) {
    const std::string_view whole = Trim(text);
    const std::size_t separator = whole.find("://");
    if (separator == std::string_view::npos) {
        // host:port and [v6]:port carry their port; a plain host (or a bare
        // IPv6 literal, whose colons are no port) takes the port box's, and
        // brackets around an IPv6 literal are dropped.
        if (std::any_of(whole.begin(), whole.end(), IsControl)) return Failure(InvalidAddress(whole));
        if (HasBackslash(whole)) return Failure(BackslashError(whole));
        // "[::1]:23" counts and "[::1]" does not. "[::1" counts as well, and is then refused for
        // its missing bracket.
        const bool bracketedWithPort = whole.size() >= 2 && whole.front() == '[' && whole.back() != ']';
        // One colon means host:port; two or more without brackets are taken as a bare IPv6
        // literal.
        if (bracketedWithPort || std::count(whole.begin(), whole.end(), ':') == 1) {
            // Only a host and its port: what a telnet:// address would take there.
            if (whole.find_first_of("@/?# ") != std::string_view::npos)
                return Failure(InvalidAddress(whole));
            return ReadHostAndPort(whole, whole, Address{});
        }
        Address address;
        address.host = std::string(whole);
        if (whole.size() >= 2 && whole.front() == '[' && whole.back() == ']')
            address.host = std::string(whole.substr(1, whole.size() - 2));
        // Tells the caller that the text named no port.
        address.portFromBox = true;
        return {std::move(address), {}};
    }

    const std::string_view schemeName = whole.substr(0, separator);
    const auto scheme = std::find_if(Schemes.begin(), Schemes.end(),
                                     [&](const Scheme& s) { return EqualsIgnoringCase(s.name, schemeName); });
    if (scheme == Schemes.end())
        return Failure("不認得位址開頭的" + Quoted(std::string(schemeName) + "://") + "：只能是 telnet://、ws://、wss:// 或 ssh://");
    // The ends are trimmed already, so this finds blanks inside the address.
    if (HasControlOrBlank(whole)) return Failure(InvalidAddress(whole));
    if (HasBackslash(whole)) return Failure(BackslashError(whole));

    Address address;
    address.kind = scheme->kind;
    address.port = scheme->defaultPort;
    address.secure = scheme->secure;

    std::string_view rest = whole.substr(separator + 3);
    const std::size_t pathStart = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathStart);
    std::string_view path = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    if (!path.empty() && path.front() == '#') path = {};  // a fragment never goes to the host
    if (const std::size_t fragment = path.find('#'); fragment != std::string_view::npos) path = path.substr(0, fragment);

    // Searched after the path is cut off, so an "@" in the path does not count. The last one
    // splits, so the host is what follows it. `at` is kept because an empty user differs from no
    // user.
    const std::size_t at = authority.rfind('@');
    std::string_view user;
    if (at != std::string_view::npos) {
        user = authority.substr(0, at);
        authority = authority.substr(at + 1);
    }

    switch (scheme->kind) {
    case AddressKind::Telnet:
        // A telnet address has nowhere to put a user or a path; a lone trailing slash is let pass.
        if (at != std::string_view::npos || (!path.empty() && path != "/"))
            return Failure(InvalidAddress(whole));
        break;
    case AddressKind::WebSocket:
        if (at != std::string_view::npos) return Failure(InvalidAddress(whole));
        // The path has to start with a slash: nothing becomes "/", and "?a=1" becomes "/?a=1".
        address.path = path.empty() ? "/" : path.front() == '?' ? "/" + std::string(path) : std::string(path);
        break;
    case AddressKind::Ssh:
        if ((at != std::string_view::npos && user.empty()) || (!path.empty() && path != "/"))
            return Failure(InvalidAddress(whole));
        address.user = at != std::string_view::npos ? std::string(user) : std::string(DefaultSshUser);
        break;
    }
    return ReadHostAndPort(authority, whole, std::move(address));
}

// Writes an address back as short text, leaving out the port when it is the kind's default. IPv6
// hosts get brackets so that their colons cannot be mistaken for the port's.
std::string AddressTitle(const Address& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + address.host + "]" : address.host;
    switch (address.kind) {
    case AddressKind::Telnet:
        // Without a port there is nothing to confuse, so the host stands bare: "::1", but
        // "[::1]:2323".
        return address.port == 23 ? address.host : host + ":" + std::to_string(address.port);
    case AddressKind::WebSocket: {
        const bool defaultPort = address.port == (address.secure ? 443 : 80);
        return std::string(address.secure ? "wss://" : "ws://") + host +
               (defaultPort ? "" : ":" + std::to_string(address.port)) + address.path;
    }
    case AddressKind::Ssh:
        return "ssh://" + address.user + "@" + host + (address.port == 22 ? "" : ":" + std::to_string(address.port));
    }
    // Reached only by a kind that has no case above.
    return address.host;
}
