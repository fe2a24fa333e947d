// The socket side of telnet over TCP. Nothing here blocks the GUI thread:
// the lookup runs on a worker thread that posts its result back, the connect
// is non-blocking and watched by a socket notifier, and a read takes at most
// one bounded chunk, and what the socket cannot take at once waits in a
// bounded queue until it turns writable. What the bytes mean is none of this
// file's business.
#include "connection/telnet_transport.h"

#include "connection/secret_wipe.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A read stops here even when more has arrived, so a flooding host cannot
// hold the GUI thread; the rest comes with the next readable event.
constexpr std::size_t MaxChunk = 256 * 1024;

// The program's own numbers for failed host lookups, which getaddrinfo
// reports without an errno: a name that does not exist is "Host not found.".
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
constexpr int NoRecovery = 11003;

std::string SocketErrorText(int code, const char* text) {
    return "Socket Error # " + std::to_string(code) + "\n" + text + ".";
}

std::string SystemErrorText(int err) {
    // The untranslated description: the message must not depend on the locale.
    const char* text = strerrordesc_np(err);
    return SocketErrorText(err, text != nullptr ? text : "Unknown error");
}

std::string LookupErrorText(int gaiError, int err) {
    switch (gaiError) {
    case EAI_SYSTEM:
        return SystemErrorText(err);
    case EAI_AGAIN:
        return SocketErrorText(TryAgain, "Temporary failure in name resolution");
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
    case EAI_FAIL:
        return SocketErrorText(HostNotFound, "Host not found");
    default:
        return SocketErrorText(NoRecovery, "Name resolution failed");
    }
}

std::mutex lookupMutex;  // guards hostLookup: set on the GUI thread, copied there too
HostLookup hostLookup;

HostLookup CurrentLookup() {
    const std::lock_guard lock(lookupMutex);
    return hostLookup ? hostLookup : HostLookup(SystemHostLookup);
}

// `address` and `port` as a socket address; its length, 0 for an unknown family.
socklen_t ToSocketAddress(const QHostAddress& address, std::uint16_t port, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        return sizeof(sockaddr_in);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof in6->sin6_addr);
        in6->sin6_scope_id = address.scopeId().toUInt();
        return sizeof(sockaddr_in6);
    }
    return 0;
}

}  // namespace

HostLookupResult SystemHostLookup(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
        return {{}, LookupErrorText(rc, errno)};
    }
    HostLookupResult result;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        result.addresses.emplace_back(a->ai_addr);
    }
    freeaddrinfo(found);
    return result;
}

void SetHostLookup(HostLookup lookup) {
    const std::lock_guard lock(lookupMutex);
    hostLookup = std::move(lookup);
}

ConnectionError SystemSocketError(int err) { return ConnectionError(SystemErrorText(err)); }

// Where the worker thread leaves its result. The transport lets go of it when
// it closes; from then on the worker's result goes nowhere.
struct TelnetTransport::LookupMailbox {
    std::mutex mutex;
    TelnetTransport* owner = nullptr;
};

TelnetTransport::TelnetTransport(std::string host, std::uint16_t port, QObject* parent)
    : Transport(parent), host(std::move(host)), port(port) {}

TelnetTransport::~TelnetTransport() { Close(); }

void TelnetTransport::Open() {
    lookup = std::make_shared<LookupMailbox>();
    lookup->owner = this;
    std::thread([mailbox = lookup, lookUp = CurrentLookup(), name = host] {
        HostLookupResult result = lookUp(name);
        const std::lock_guard lock(mailbox->mutex);
        if (TelnetTransport* owner = mailbox->owner) {
            // Queued to the transport's own thread; dropped with it if it goes first.
            QMetaObject::invokeMethod(owner, [owner, result = std::move(result)] { owner->LookedUp(result); },
                                      Qt::QueuedConnection);
        }
    }).detach();
}

void TelnetTransport::LookedUp(const HostLookupResult& result) {
    lookup.reset();
    if (!result.error.empty()) {
        Fail(QString::fromStdString(result.error));
        return;
    }
    addresses = result.addresses;
    lastError = EADDRNOTAVAIL;  // no address at all
    TryNextAddress();
}

void TelnetTransport::TryNextAddress() {
    while (!addresses.empty()) {
        const QHostAddress address = addresses.front();
        addresses.erase(addresses.begin());
        sockaddr_storage target{};
        const socklen_t length = ToSocketAddress(address, port, target);
        if (length == 0) continue;
        const int s = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(s, reinterpret_cast<const sockaddr*>(&target), length) == 0 || errno == EINPROGRESS ||
            errno == EINTR) {
            // The outcome shows as the socket turning writable (at once when already made).
            fd = s;
            notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(notifier, &QSocketNotifier::activated, this, &TelnetTransport::OnConnectOutcome);
            return;
        }
        lastError = errno;
        ::close(s);
    }
    Fail(QString::fromStdString(SystemErrorText(lastError)));
}

void TelnetTransport::OnConnectOutcome() {
    int err = 0;
    socklen_t length = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0) err = errno;
    DropNotifier();
    if (err != 0) {
        ::close(fd);
        fd = -1;
        lastError = err;
        TryNextAddress();
        return;
    }
    // Keystrokes go out at once.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    open = true;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TelnetTransport::OnReadable);
    writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    writable->setEnabled(false);
    connect(writable, &QSocketNotifier::activated, this, &TelnetTransport::OnWritable);
    emit Opened();
}

void TelnetTransport::Fail(const QString& message) {
    Close();
    emit Failed(message);
}

void TelnetTransport::Send(std::string_view bytes) {
    if (fd < 0 || !open) throw ConnectionError("Connection Closed Gracefully.");
    outgoing.Append(bytes);
    // The reader notices the host's close itself and still delivers what came before it.
    if (!Flush()) throw SystemSocketError(errno);
    if (outgoing.Size() > MaxQueued) {
        // The host has left a full queue unread: it is not coming back for it.
        Close();
        emit Broken(HostNotReadingMessage());
    }
}

bool TelnetTransport::Flush() {
    bool ok = true;
    while (!outgoing.Empty()) {
        const ssize_t n = ::send(fd, outgoing.Data(), outgoing.Size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            // What the user typed may be a password: nothing sent stays behind.
            outgoing.Consume(static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            ok = errno == EAGAIN || errno == EWOULDBLOCK;
            break;
        }
    }
    const int err = errno;
    if (!ok || outgoing.Empty()) outgoing.Wipe();
    if (writable != nullptr) writable->setEnabled(!outgoing.Empty());
    errno = err;
    return ok;
}

void TelnetTransport::OnWritable() {
    if (fd < 0) return;
    Flush();  // a failed write shows as the host's close to the reader
}

void TelnetTransport::DropPending() {
    if (fd < 0 || !open) return;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break;  // drained, or the host has closed: nothing left to deliver either way
    }
}

void TelnetTransport::OnReadable() {
    if (fd < 0) return;
    // Read straight into the buffer that is handed on: no copy on the way up.
    QByteArray chunk(static_cast<qsizetype>(MaxChunk), Qt::Uninitialized);
    std::size_t size = 0;
    bool hostClosed = false;
    while (size < MaxChunk) {
        const ssize_t n = ::recv(fd, chunk.data() + size, MaxChunk - size, MSG_DONTWAIT);
        if (n > 0) {
            size += static_cast<std::size_t>(n);
            // Less than there was room for: nothing more waits now. What comes
            // next, the host's close too, shows as the next readable event.
            if (size < MaxChunk) break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            hostClosed = true;  // end of stream, or reset: either way the host is gone
            closedOrderly = n == 0;
            break;
        }
    }
    // Deliver before closing: data that came before the host's close is never lost.
    if (size > 0) {
        chunk.truncate(static_cast<qsizetype>(size));
        emit Received(chunk);
        if (fd < 0) return;  // closed by whoever took the data
    }
    if (hostClosed) {
        Close();
        emit Closed();
    }
}

void TelnetTransport::Close() {
    if (lookup) {
        const std::lock_guard lock(lookup->mutex);
        lookup->owner = nullptr;
    }
    lookup.reset();
    addresses.clear();
    open = false;
    DropNotifier();
    if (writable != nullptr) {
        writable->setEnabled(false);
        writable->deleteLater();
        writable = nullptr;
    }
    outgoing.Wipe();
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void TelnetTransport::DropNotifier() {
    if (notifier != nullptr) {
        // Possibly inside its own signal: disable now, delete later.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
}
