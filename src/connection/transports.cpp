// Which transport serves which kind of address.
#include "connection/transports.h"

#include "connection/connection_error.h"
#include "connection/ssh_transport.h"
#include "connection/telnet_transport.h"
#include "connection/websocket_transport.h"

namespace {

// The WebSocket address as a URL; brackets around an IPv6 literal.
QUrl WebSocketUrl(const Address& address) {
    const QString host = QString::fromStdString(address.host);
    const QString authority = host.contains(u':') ? u'[' + host + u']' : host;
    return QUrl((address.secure ? QStringLiteral("wss://") : QStringLiteral("ws://")) + authority + u':' +
                QString::number(address.port) + QString::fromStdString(address.path));
}

}  // namespace

// The caller owns the result, which has no QObject parent and is not open yet, so its signals can
// be connected before Open() is called.
std::unique_ptr<Transport> MakeTransport(const Address& address, const TransportSettings& settings) {
    switch (address.kind) {
    case AddressKind::Telnet:
        return std::make_unique<TelnetTransport>(address.host, static_cast<std::uint16_t>(address.port));
    case AddressKind::WebSocket:
        return std::make_unique<WebSocketTransport>(WebSocketUrl(address), settings.origin);
    case AddressKind::Ssh:
        // The braces fill SshTarget by position, so the values must keep the order of its fields.
        // Columns and rows fall back separately: 0 x 50 gives a pty of 80 x 50.
        return std::make_unique<SshTransport>(
            SshTarget{QString::fromStdString(address.host), static_cast<std::uint16_t>(address.port),
                      QString::fromStdString(address.user), SshTransport::DefaultSshDir(),
                      settings.cols > 0 ? settings.cols : 80, settings.rows > 0 ? settings.rows : 24},
            settings.prompts);
    }
    throw ConnectionError("Unknown address kind.");
}

