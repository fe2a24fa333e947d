// The socket side of the telnet connection: resolve, connect, read on the
// GUI thread, write. The telnet commands are the processor's business; what
// the window does with the data is none of this file's.
#include "telnet/telnet_connection.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A read stops here even when more has arrived, so a flooding host cannot
// hold the GUI thread; the rest comes with the next readable event.
constexpr std::size_t MaxChunk = 256 * 1024;

// The program's own numbers for failed host lookups, which getaddrinfo
// reports without an errno: a name that does not exist is "Host not found.".
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
constexpr int NoRecovery = 11003;

ConnectionError SocketError(int code, const char* text) {
    return ConnectionError("Socket Error # " + std::to_string(code) + "\n" + text + ".");
}

ConnectionError SystemError(int err) {
    // The untranslated description: the message must not depend on the locale.
    const char* text = strerrordesc_np(err);
    return SocketError(err, text != nullptr ? text : "Unknown error");
}

ConnectionError LookupError(int gaiError) {
    switch (gaiError) {
    case EAI_SYSTEM:
        return SystemError(errno);
    case EAI_AGAIN:
        return SocketError(TryAgain, "Temporary failure in name resolution");
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
    case EAI_FAIL:
        return SocketError(HostNotFound, "Host not found");
    default:
        return SocketError(NoRecovery, "Name resolution failed");
    }
}

// IPv4 addresses of `host`: a dotted address as it stands, a name by lookup.
std::vector<in_addr> Resolve(const std::string& host) {
    in_addr dotted{};
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        return {dotted};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
        throw LookupError(rc);
    }
    std::vector<in_addr> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        addresses.push_back(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
    }
    freeaddrinfo(found);
    return addresses;
}

// Blocking connect; 0 or the system's error number.
int ConnectTo(int s, in_addr address, std::uint16_t port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr = address;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return 0;
    }
    if (errno != EINTR) {
        return errno;
    }
    // Interrupted: the attempt goes on by itself; wait for its outcome.
    pollfd p{s, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    int err = 0;
    socklen_t length = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &length) != 0) {
        return errno;
    }
    return err;
}

}  // namespace

TelnetConnection::TelnetConnection(QObject* parent) : QObject(parent) {}

TelnetConnection::~TelnetConnection() { CloseSocket(); }

void TelnetConnection::Connect() {
    CloseSocket();
    wasOpen = false;  // a failed attempt leaves nothing to write to
    ++generation;

    if (Host.isEmpty()) {
        throw ConnectionError("Host is empty.");
    }
    if (Port == 0) {
        throw ConnectionError("Port is 0.");
    }
    if (Port < 0 || Port > 65535) {
        throw SystemError(EINVAL);
    }

    const std::vector<in_addr> addresses = Resolve(Host.toStdString());
    int err = EADDRNOTAVAIL;
    for (const in_addr address : addresses) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            throw SystemError(errno);
        }
        err = ConnectTo(s, address, static_cast<std::uint16_t>(Port));
        if (err == 0) {
            fd = s;
            break;
        }
        ::close(s);
    }
    if (fd < 0) {
        throw SystemError(err);
    }

    // Keystrokes go out at once; reads never block the GUI thread.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    processor.Reset();
    processor.SetTerminal(Terminal);
    wasOpen = true;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TelnetConnection::OnReadable);
}

bool TelnetConnection::Connected() const { return fd >= 0; }

void TelnetConnection::Disconnect() {
    CloseSocket();
    processor.Reset();
}

void TelnetConnection::ClearInput() {
    if (fd < 0) {
        return;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0 || (n < 0 && errno == EINTR)) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        CloseSocket();  // the host has closed; nothing left to deliver
        break;
    }
    processor.Reset();
}

void TelnetConnection::Write(std::string_view bytes) {
    if (fd < 0) {
        if (wasOpen) {
            throw ConnectionError("Connection Closed Gracefully.");
        }
        return;
    }
    if (const int err = SendAll(bytes); err != 0) {
        // The reader notices the close itself and still delivers what came before it.
        throw SystemError(err);
    }
}

void TelnetConnection::OnReadable() {
    if (fd < 0) {
        return;
    }
    std::string chunk;
    bool hostClosed = false;
    char buffer[16384];
    while (chunk.size() < MaxChunk) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            chunk.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            hostClosed = true;  // end of stream, or reset: either way the host is gone
            break;
        }
    }

    std::string data;
    std::string answers;
    processor.Process(chunk, data, answers);
    if (!answers.empty() && !hostClosed) {
        SendAll(answers);  // a failure here shows up as the host's close on the next read
    }

    // Deliver before closing: data that came before the host's close is never lost.
    const std::uint64_t current = generation;
    if (!data.empty()) {
        emit DataAvailable(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    }
    if (hostClosed && generation == current) {
        CloseSocket();
    }
}

void TelnetConnection::CloseSocket() {
    if (notifier != nullptr) {
        // Possibly inside its own signal: disable now, delete later.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int TelnetConnection::SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return errno;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) {
            return errno;
        }
    }
    return 0;
}
