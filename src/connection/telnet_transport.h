// Telnet over TCP: the host name looked up on a worker thread, a
// non-blocking connect to each address in turn, then reads and writes on the
// GUI thread. Carries the bytes only; telnet commands are the connection's.
#pragma once

#include <QHostAddress>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/connection_error.h"
#include "connection/secret_wipe.h"
#include "connection/transport.h"

class QSocketNotifier;

// A host name's addresses in the order to try them, or the error text.
struct HostLookupResult {
    std::vector<QHostAddress> addresses;
    std::string error;
};
using HostLookup = std::function<HostLookupResult(const std::string& host)>;

// The system's lookup (getaddrinfo, IPv4 and IPv6): "Socket Error # 11001
// Host not found." and its kin on failure. Blocks: runs on a worker thread.
HostLookupResult SystemHostLookup(const std::string& host);

// The lookup that transports opened from now on use; an empty function
// puts the system's back. Tests give a list of their own this way.
void SetHostLookup(HostLookup lookup);

// "Socket Error # <err>" and the system's untranslated description.
ConnectionError SystemSocketError(int err);

class TelnetTransport : public Transport {
    Q_OBJECT
public:
    TelnetTransport(std::string host, std::uint16_t port, QObject* parent = nullptr);
    ~TelnetTransport() override;

    void Open() override;
    void Send(std::string_view bytes) override;
    std::size_t Queued() const override { return outgoing.Size(); }
    void Close() override;
    void DropPending() override;
    bool CarriesTelnet() const override { return true; }

private:
    struct LookupMailbox;

    void LookedUp(const HostLookupResult& result);
    void TryNextAddress();
    void OnConnectOutcome();
    void OnReadable();
    void OnWritable();
    // Writes from the queue what the socket takes now; false when it failed.
    bool Flush();
    void DropNotifier();
    void Fail(const QString& message);

    std::string host;
    std::uint16_t port;
    std::vector<QHostAddress> addresses;  // still to try
    int lastError = 0;                    // errno of the last failed attempt
    int fd = -1;
    bool open = false;                    // connected, until closed
    QSocketNotifier* notifier = nullptr;  // writable while connecting, readable once open
    QSocketNotifier* writable = nullptr;  // once open, while bytes wait in `outgoing`
    SecretQueue outgoing;                 // sent by the window, not yet taken by the socket
    std::shared_ptr<LookupMailbox> lookup;
};
