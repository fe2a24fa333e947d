// Hosts that try to hold the client up: one that never reads what the client
// sends (the queue is bounded, answers to its queries do not pile up, and
// nothing waits on the GUI thread), and a WebSocket host announcing frames
// and messages larger than a screen could ever need.
#include "connection/connection.h"
#include "connection/secret_wipe.h"
#include "connection/transport.h"
#include "connection_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A telnet client on a loopback host that accepts it and reads nothing
// until the test says so.
class SilentHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(listener.port, 0);
        // The host's receive buffer keeps one size (the accepted socket takes
        // it from the listener), so that a queue once full stays full.
        const int receiveBuffer = 64 * 1024;
        ASSERT_EQ(::setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer), 0);
        connection.Connect(TelnetAddress("127.0.0.1", listener.port));
        ASSERT_TRUE(WaitUntil([&] { return connection.Connected(); }));
        peer = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        ASSERT_GE(peer, 0);
        // The client's send buffer keeps one size too; left to grow, it takes
        // megabytes more now and then, and the queue the test filled drains.
        const int client = ClientSocket();
        ASSERT_GE(client, 0) << "the client's socket was not found";
        const int sendBuffer = 64 * 1024;
        ASSERT_EQ(::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer), 0);
    }
    // The socket of this process whose address is the host's peer.
    int ClientSocket() const {
        sockaddr_in wanted{};
        socklen_t length = sizeof wanted;
        if (::getpeername(peer, reinterpret_cast<sockaddr*>(&wanted), &length) != 0) return -1;
        for (int fd = 0; fd < 1024; ++fd) {
            sockaddr_in local{};
            length = sizeof local;
            if (fd != peer && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                local.sin_family == AF_INET && local.sin_port == wanted.sin_port &&
                local.sin_addr.s_addr == wanted.sin_addr.s_addr)
                return fd;
        }
        return -1;
    }
    void TearDown() override {
        if (peer >= 0) ::close(peer);
    }

    // Writes until the host's socket and ours are full and a quarter of the
    // bound waits in the client's queue, more than a socket could still take;
    // what was written goes to `written`.
    void FillUntilQueued() {
        const std::string block(64 * 1024, 'q');
        while (connection.Connected() && connection.Queued() < MaxQueuedBytes / 4) {
            connection.Write(block);
            written += block;
            ASSERT_LT(written.size(), 512u * 1024 * 1024) << "the socket never filled";
        }
    }

    // Reads what the host has been sent until `size` bytes have come.
    std::string ReadUpTo(std::size_t size) {
        std::string got;
        char buffer[65536];
        WaitUntil([&] {
            for (;;) {
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                got.append(buffer, static_cast<std::size_t>(n));
            }
            return got.size() >= size;
        });
        return got;
    }

    // The most a host that reads nothing can make the client keep, written
    // out rather than read from the header, so that a raised bound fails here.
    static constexpr std::size_t MaxQueuedBytes = 1024 * 1024;

    Listener listener;
    Connection connection;
    int peer = -1;
    std::string written;
};

TEST_F(SilentHost, WritingNeverWaitsAndAFullQueueEndsTheConnection) {
    QSignalSpy broken(&connection, &Connection::Broken);
    const std::string block(64 * 1024, 'x');
    std::size_t total = 0;
    // Each write returns at once; the host reads nothing, so the queue
    // grows until the client gives the host up, and never past the bound.
    std::size_t mostQueued = 0;
    while (connection.Connected()) {
        connection.Write(block);
        total += block.size();
        if (connection.Connected()) mostQueued = std::max(mostQueued, connection.Queued());
        ASSERT_LT(total, 512u * 1024 * 1024) << "the client never gave up a host that reads nothing";
    }
    EXPECT_LE(mostQueued, MaxQueuedBytes);
    EXPECT_GT(mostQueued + block.size(), MaxQueuedBytes) << "given up before the queue was full";
    EXPECT_EQ(connection.State(), ConnectionState::Closed);
    EXPECT_EQ(connection.Queued(), 0u) << "nothing is kept for a host that is gone";
    ASSERT_TRUE(broken.count() == 1 || broken.wait(10000));
    EXPECT_EQ(broken.front().front().toString(), HostNotReadingMessage());
    EXPECT_THROW(connection.Write("more"), ConnectionError);
}

// How often `masked` (each byte XOR MaskByte) stands in this process's
// private writable memory. The test never holds the plain bytes in one
// piece except while it writes them, and wipes them then.
constexpr unsigned char MaskByte = 0x5A;

std::string Masked(const std::string& plain) {
    std::string masked = plain;
    for (char& c : masked) c = static_cast<char>(c ^ MaskByte);
    return masked;
}

std::size_t CountInMemory(const std::string& masked) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return static_cast<std::size_t>(-1);
    const QList<QByteArray> lines = maps.readAll().split('\n');
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) return static_cast<std::size_t>(-1);
    std::vector<char> buffer(1 << 20);
    std::size_t found = 0;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[1] != "rw-p") continue;
        const QList<QByteArray> range = fields[0].split('-');
        const std::uint64_t begin = range[0].toULongLong(nullptr, 16), end = range[1].toULongLong(nullptr, 16);
        if (end - begin > (1ull << 30)) continue;  // a sanitizer's shadow, not the program's data
        // Overlapping reads, so that a copy across two of them is seen once.
        for (std::uint64_t at = begin; at < end;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            const ssize_t n = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
            if (n <= 0) break;
            const std::size_t got = static_cast<std::size_t>(n);
            for (std::size_t i = 0; i + masked.size() <= got; ++i) {
                std::size_t k = 0;
                while (k < masked.size() && static_cast<char>(buffer[i + k] ^ MaskByte) == masked[k]) ++k;
                if (k == masked.size()) ++found;
            }
            if (got < masked.size() || at + got >= end) break;
            at += got - masked.size() + 1;
        }
    }
    ::close(mem);
    std::fill(buffer.begin(), buffer.end(), '\0');
    return found;
}

// A password typed while the host is slow waits in the send queue, which
// grows and drains around it; once the host has it, no copy is left.
TEST_F(SilentHost, APasswordThatWaitedInTheQueueLeavesNoCopy) {
    const std::string masked = Masked("Qx7-queued-secret-2931");
    FillUntilQueued();
    ASSERT_TRUE(connection.Connected());
    const std::size_t filled = connection.Queued();
    for (int i = 0; i < 12; ++i) {
        std::string password = Masked(masked);
        connection.Write(password);
        WipeSecret(password);
        connection.Write(std::string(16 * 1024, 'q'));  // the queue grows out of its storage now and then
    }
    ASSERT_TRUE(connection.Connected());
    ASSERT_GT(connection.Queued(), filled);
    // The host reads it all; what it read is counted and wiped as it comes.
    std::size_t delivered = 0;
    std::string tail;
    char buffer[65536];
    ASSERT_TRUE(WaitUntil([&] {
        for (;;) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            // Masked where it landed: the plain bytes are copied nowhere.
            for (ssize_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(buffer[i] ^ MaskByte);
            const std::string seen = tail + std::string(buffer, static_cast<std::size_t>(n));
            for (std::size_t at = seen.find(masked); at != std::string::npos; at = seen.find(masked, at + 1)) ++delivered;
            tail = seen.substr(seen.size() - std::min(seen.size(), masked.size() - 1));
        }
        return connection.Queued() == 0 && delivered == 12;
    }));
    EXPECT_EQ(CountInMemory(masked), 0u) << "copies of the password stayed in memory";
    connection.Disconnect();
}

TEST_F(SilentHost, OneAnswerOfEachKindWaitsForTheHost) {
    FillUntilQueued();
    ASSERT_TRUE(connection.Connected());
    const std::size_t queued = connection.Queued();
    // A flood of queries: cursor reports (their numbers differ) and identities.
    for (int i = 1; i <= 200; ++i) {
        connection.WriteAnswer("\x1b[" + std::to_string(i % 24 + 1) + ";" + std::to_string(i % 80 + 1) + "R");
        connection.WriteAnswer("\x1b[?1;2c");
    }
    const std::string firstAnswers = "\x1b[2;2R\x1b[?1;2c";
    EXPECT_EQ(connection.Queued(), queued + firstAnswers.size());

    // The host reads at last: it gets everything written and one answer of each kind.
    const std::string got = ReadUpTo(written.size() + firstAnswers.size());
    EXPECT_EQ(got.size(), written.size() + firstAnswers.size());
    EXPECT_EQ(Hex(got.substr(written.size())), Hex(firstAnswers));
    ASSERT_TRUE(WaitUntil([&] { return connection.Queued() == 0; }));

    // Taken: the next answer goes out at once.
    connection.WriteAnswer("\x1b[5;5R");
    EXPECT_EQ(Hex(ReadUpTo(6)), Hex("\x1b[5;5R"));
    EXPECT_TRUE(connection.Connected());
}

// ---- WebSocket frames larger than allowed ---------------------------------

// A WebSocket host written out by hand, so that it can announce what a
// well-behaved server library would never send.
class RawWebSocketHost {
public:
    // `reads` false: after the handshake the host reads nothing more.
    explicit RawWebSocketHost(QByteArray afterHandshake, bool reads = true)
        : afterHandshake(std::move(afterHandshake)), reads(reads) {
        server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this] { OnReadable(); });
        });
    }
    // ws://127.0.0.1:port/
    ::Address Address() const {
        ::Address address;
        address.kind = AddressKind::WebSocket;
        address.host = "127.0.0.1";
        address.port = server.serverPort();
        address.path = "/";
        return address;
    }
    // The status code of the client's close frame, once one came; 0 before.
    int CloseCode() const { return closeCode; }

private:
    void OnReadable() {
        received += socket->readAll();
        if (!handshakeDone) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0) return;
            QByteArray key;
            for (const QByteArray& line : received.left(end).split('\n'))
                if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                    .toBase64();
            socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
            socket->write(afterHandshake);
            received.remove(0, end + 4);
            handshakeDone = true;
            if (!reads) {
                // What the client sends from now on stays in the sockets.
                socket->setReadBufferSize(1);
                socket->disconnect();
                return;
            }
        }
        // The client's frames are masked: opcode, length, mask, payload.
        while (received.size() >= 6) {
            const int opcode = received[0] & 0x0F;
            const int length = received[1] & 0x7F;
            if (length > 125 || received.size() < 6 + length) return;
            QByteArray payload = received.mid(6, length);
            for (int i = 0; i < length; ++i) payload[i] = static_cast<char>(payload[i] ^ received[2 + i % 4]);
            if (opcode == 0x8 && payload.size() >= 2) closeCode = qFromBigEndian<quint16>(payload.constData());
            received.remove(0, 6 + length);
        }
    }

    QTcpServer server;
    QTcpSocket* socket = nullptr;
    QByteArray afterHandshake;
    bool reads = true;
    QByteArray received;
    bool handshakeDone = false;
    int closeCode = 0;
};

// A frame header from the host (unmasked) with a 64-bit length.
QByteArray FrameHeader(quint8 firstByte, quint64 length) {
    QByteArray header(10, '\0');
    header[0] = static_cast<char>(firstByte);
    header[1] = 127;
    qToBigEndian<quint64>(length, header.data() + 2);
    return header;
}

struct BigFrameCase {
    const char* name;
    QByteArray sent;  // after the handshake
};
void PrintTo(const BigFrameCase& c, std::ostream* os) { *os << c.name; }

QByteArray Fragments() {
    // Three fragments of 512 KiB: each frame is allowed, the message is not.
    const QByteArray half(512 * 1024, 'm');
    return FrameHeader(0x02, half.size()) + half + FrameHeader(0x00, half.size()) + half +
           FrameHeader(0x80, half.size()) + half;
}

const BigFrameCase BigFrameCases[] = {
    {"OneFrameOfOnePointFiveGigabytes", FrameHeader(0x82, 1'500'000'000) + QByteArray(4096, 'x')},
    {"OneFrameJustOverTheLimit", FrameHeader(0x82, Transport::MaxQueued + 1) + QByteArray(4096, 'x')},
    {"MessageInFragmentsOverTheLimit", Fragments()},
};

class BigFrameTest : public ::testing::TestWithParam<BigFrameCase> {};

TEST_P(BigFrameTest, ClosesWithTooMuchDataAndSaysSo) {
    RawWebSocketHost host(GetParam().sent);
    Connection connection;
    QSignalSpy broken(&connection, &Connection::Broken);
    QSignalSpy data(&connection, &Connection::DataAvailable);
    connection.Connect(host.Address());
    ASSERT_TRUE(WaitUntil([&] { return connection.State() == ConnectionState::Closed; }));
    ASSERT_TRUE(broken.count() == 1 || broken.wait(10000));
    EXPECT_TRUE(broken.front().front().toString().contains(QStringLiteral("1 MiB")))
        << broken.front().front().toString().toStdString();
    EXPECT_EQ(data.count(), 0);
    EXPECT_TRUE(WaitUntil([&] { return host.CloseCode() != 0; }));
    EXPECT_EQ(host.CloseCode(), 1009);
}

INSTANTIATE_TEST_SUITE_P(Frames, BigFrameTest, ::testing::ValuesIn(BigFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The WebSocket send queue has the telnet one's bound: a host that reads
// nothing is given up once a megabyte waits for it, never more.
TEST(SilentWebSocketHost, AFullQueueEndsTheConnection) {
    RawWebSocketHost host({}, /*reads=*/false);
    Connection connection;
    QSignalSpy broken(&connection, &Connection::Broken);
    connection.Connect(host.Address());
    ASSERT_TRUE(WaitUntil([&] { return connection.Connected(); }));
    const std::string block(64 * 1024, 'w');
    std::size_t total = 0, mostQueued = 0;
    while (connection.Connected()) {
        connection.Write(block);
        total += block.size();
        if (connection.Connected()) mostQueued = std::max(mostQueued, connection.Queued());
        ASSERT_LT(total, 64u * 1024 * 1024) << "the client never gave up a host that reads nothing";
    }
    EXPECT_LE(mostQueued, std::size_t{1024 * 1024});
    EXPECT_EQ(connection.State(), ConnectionState::Closed);
    EXPECT_EQ(connection.Queued(), 0u) << "nothing is kept for a host that is gone";
    ASSERT_TRUE(broken.count() == 1 || broken.wait(10000));
    EXPECT_EQ(broken.front().front().toString(), HostNotReadingMessage());
}

TEST(BigFrame, AFrameWithinTheLimitIsData) {
    const QByteArray payload(Transport::MaxQueued, 'a');
    RawWebSocketHost host(FrameHeader(0x82, payload.size()) + payload);
    Connection connection;
    QByteArray got;
    QObject::connect(&connection, &Connection::DataAvailable, [&](const QByteArray& bytes) { got += bytes; });
    connection.Connect(host.Address());
    ASSERT_TRUE(WaitUntil([&] { return got.size() == payload.size(); }));
    EXPECT_TRUE(connection.Connected());
}

}  // namespace
