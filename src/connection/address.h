// The address the user typed in the connect dialog's host box, taken apart:
// which transport, host, port, path and user. Pure text work: knows nothing
// of sockets, widgets or the port box's own text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class AddressKind { Telnet, WebSocket, Ssh };

struct Address {
    AddressKind kind = AddressKind::Telnet;
    std::string host;         // without brackets for an IPv6 literal
    std::int32_t port = 23;
    std::string path;         // WebSocket only: starts with "/"
    std::string user;         // SSH only
    bool secure = false;      // wss: TLS under the WebSocket
    bool portFromBox = false; // a plain host: the port box gives the port
};

// The parse's outcome: `error` is empty when `address` holds the address,
// otherwise what is wrong with it in the window's words (UTF-8), with the
// text as the user typed it; the window says first what that means.
struct ParsedAddress {
    Address address;
    std::string error;
};

// Reads the host box (surrounding blanks ignored):
//   host, 1.2.3.4, [::1], ::1     telnet, port from the port box
//   host:port, [::1]:port         telnet
//   telnet://host[:port]          port 23 by default
//   ws://host[:port][/path]       port 80, path "/" by default
//   wss://host[:port][/path]      port 443
//   ssh://[user@]host[:port]      user "bbs", port 22
// The scheme is matched without regard to case. A plain host is passed on as
// it stands, even empty: the connection judges it as it always has. Control
// characters and backslashes are refused in every form.
ParsedAddress ParseAddress(std::string_view text);

// The address as the window's title shows it.
std::string AddressTitle(const Address& address);
