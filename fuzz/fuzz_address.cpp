// Fuzzes the address parser with whatever a link or a pasted text can hold:
// a taken address names a host free of control characters, backslashes and
// brackets, a port in range and the parts its kind allows, and the address
// its title gives back is the same one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "connection/address.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool IsClean(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '\\') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedAddress parsed = ParseAddress(text);
    if (!parsed.error.empty()) {
        Require(parsed.address.host.empty(), "a refused address carries no host");
        return 0;
    }
    const Address& a = parsed.address;
    Require(IsClean(a.host) && IsClean(a.user) && IsClean(a.path), "no control character or backslash is taken");
    if (a.portFromBox) return 0;  // a plain host, passed on as typed

    Require(!a.host.empty(), "a scheme address names a host");
    Require(a.host.find_first_of("[]") == std::string::npos, "brackets are not part of the host");
    Require(a.port >= 1 && a.port <= 65535, "the port is in range");
    Require(a.kind == AddressKind::Ssh || a.user.empty(), "only SSH has a user");
    Require(a.kind == AddressKind::Ssh ? !a.user.empty() : true, "SSH always has a user");
    Require(a.kind == AddressKind::WebSocket ? !a.path.empty() && a.path.front() == '/' : a.path.empty(),
            "only WebSocket has a path, and it starts with a slash");
    Require(a.kind == AddressKind::WebSocket || !a.secure, "only wss is secure");

    // The title shows the address it opens: read back, it is the same one.
    // A telnet title is the plain host form, an IPv6 one without brackets.
    std::string title = AddressTitle(a);
    if (a.kind == AddressKind::Telnet) {
        if (a.host.find(':') != std::string::npos) return 0;
        title = "telnet://" + title;
    }
    const ParsedAddress again = ParseAddress(title);
    Require(again.error.empty(), "the title is an address");
    const Address& b = again.address;
    Require(b.kind == a.kind && b.host == a.host && b.port == a.port && b.user == a.user && b.path == a.path &&
                b.secure == a.secure,
            "the title names the same address");
    return 0;
}
