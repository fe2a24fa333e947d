// Shared by the connection tests: bounded waits, hex dumps, addresses, and
// loopback sockets that refuse or never answer.
#pragma once

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "connection/address.h"

// Runs the event loop until `done` holds or `ms` have passed; false on time-out.
template <class Pred>
bool WaitUntil(Pred done, int ms = 10000) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

inline Address TelnetAddress(const std::string& host, std::int32_t port) {
    Address address;
    address.host = host;
    address.port = port;
    return address;
}

// A loopback port nothing listens on (the probe that found it is closed).
inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// A listening socket on 127.0.0.1 with an ephemeral port; nobody accepts
// unless the test does.
struct Listener {
    explicit Listener(int backlog = 1) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, backlog) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~Listener() { ::close(fd); }
    int fd = -1;
    quint16 port = 0;
    sockaddr_in address{};
};

// A listener whose queue is full, so that a new connect is never answered;
// the queue is filled by connects of our own. `port` stays 0 when the queue
// could not be seen full.
struct SilentListener : Listener {
    SilentListener() : Listener(0) {
        for (int i = 0; i < 3 && port != 0; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            fillers.push_back(filler);
        }
        // The queue holds one connection: it is full once a filler is connected.
        if (port != 0 && !WaitUntil([&] { return AnyFillerConnected(); }, 5000)) port = 0;
    }
    ~SilentListener() {
        for (const int filler : fillers) ::close(filler);
    }
    bool AnyFillerConnected() const {
        for (const int filler : fillers) {
            pollfd p{filler, POLLOUT, 0};
            int err = 0;
            socklen_t length = sizeof err;
            if (::poll(&p, 1, 0) == 1 && ::getsockopt(filler, SOL_SOCKET, SO_ERROR, &err, &length) == 0 && err == 0)
                return true;
        }
        return false;
    }
    std::vector<int> fillers;
};
