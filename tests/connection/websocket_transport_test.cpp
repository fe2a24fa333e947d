// The connection over ws:// against loopback listeners the test starts:
// the handshake's request as the host reads it, header by header, and the
// stream carried in frames both ways.
#include "connection/connection.h"
#include "connection_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One handshake to check: where to connect, the origin the user set, and the exact header value
// the listener must then read.
struct OriginCase {
    const char* name;
    const char* host;  // also where the listener listens
    const char* origin;  // what the user gave; empty: none
    const char* sent;    // the Origin header's value
};
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

const std::vector<OriginCase> OriginCases = {
    {"FromTheHost", "127.0.0.1", "", "https://127.0.0.1"},
    {"FromTheUser", "127.0.0.1", "https://bbs.example.org", "https://bbs.example.org"},
    {"Ipv6HostInBrackets", "::1", "", "https://[::1]"},
};

// The value of the request's header `name` (case ignored), or "(none)".
std::string Header(const QByteArray& request, const QByteArray& name) {
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() takes off the value.
    for (const QByteArray& line : request.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed().toStdString();
    }
    return "(none)";
}

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, HandshakeCarriesTheOrigin) {
    const OriginCase& c = GetParam();
    // A plain TCP listener leaves the request readable as raw bytes. It never answers, so the
    // handshake stays unfinished throughout this test.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QString::fromUtf8(c.host)), 0)) << "listen on " << c.host;
    Connection connection;
    connection.Origin = QString::fromUtf8(c.origin);
    Address address;
    address.kind = AddressKind::WebSocket;
    address.host = c.host;
    address.port = server.serverPort();
    address.path = "/bbs";
    connection.Connect(address);

    QTcpSocket* peer = nullptr;
    QByteArray request;
    ASSERT_TRUE(WaitUntil([&] {
        // No client may be pending yet, and the request can arrive in pieces, so each pass retries
        // the accept and appends until the blank line that ends the headers.
        if (peer == nullptr) peer = server.nextPendingConnection();
        if (peer != nullptr) request += peer->readAll();
        return request.contains("\r\n\r\n");
    })) << "wait for the handshake: " << request.toStdString();
    EXPECT_TRUE(request.startsWith("GET /bbs HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_EQ(Header(request, "Origin"), c.sent) << request.toStdString();
    EXPECT_EQ(Header(request, "Upgrade"), "websocket");
    connection.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Table, OriginTest, ::testing::ValuesIn(OriginCases),
                         [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

Address WebSocketAddress(quint16 port) {
    Address address;
    address.kind = AddressKind::WebSocket;
    address.host = "127.0.0.1";
    address.port = port;
    address.path = "/";
    return address;
}

// Text frames carry the stream as binary ones do, in order; telnet commands
// in them are answered; what the user types goes out unchanged.
TEST(WebSocketFrames, CarryTheStreamBothWays) {
    QWebSocketServer server(QStringLiteral("board"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    // Declared after the server so that it is destroyed first; the server would otherwise delete
    // the socket, its child, before this pointer does.
    std::unique_ptr<QWebSocket> peer;
    QByteArray received;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer.reset(server.nextPendingConnection());
        // Only binary messages are collected, so an answer sent as a text frame would time out
        // below.
        QObject::connect(peer.get(), &QWebSocket::binaryMessageReceived,
                         [&](const QByteArray& message) { received += message; });
    });
    Connection connection;
    std::string data;
    QObject::connect(&connection, &Connection::DataAvailable,
                     [&](const QByteArray& chunk) { data += chunk.toStdString(); });
    connection.Terminal = "DEC-VT100";
    connection.Connect(WebSocketAddress(server.serverPort()));
    ASSERT_TRUE(WaitUntil([&] { return connection.Connected() && peer != nullptr; })) << "wait for the handshake";

    peer->sendTextMessage(QStringLiteral("\x1b[1mtext "));
    // The literal is split because "\x18b" would be read as one longer hex escape.
    peer->sendBinaryMessage(QByteArray("\xFF\xFD\x18" "binary \xA4\xA4"));
    peer->sendTextMessage(QStringLiteral("end"));
    // The frames hold 9 + 9 + 3 data bytes; the three command bytes FF FD 18 are not counted.
    ASSERT_TRUE(WaitUntil([&] { return data.size() >= 21; })) << "wait for the frames: " << data;
    EXPECT_EQ(data, "\x1b[1mtext binary \xA4\xA4" "end");
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= 3; })) << "wait for the answer";
    EXPECT_EQ(received.toHex(' '), QByteArray("ff fb 18"));

    connection.Write("\xFF\r\xA7\x41");
    // Three answer bytes plus four typed ones: FF is not doubled and nothing is added after the
    // carriage return.
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= 7; })) << "wait for the typed bytes";
    EXPECT_EQ(received.toHex(' '), QByteArray("ff fb 18 ff 0d a7 41"));
    connection.Disconnect();
}

}  // namespace
