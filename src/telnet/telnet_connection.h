// The telnet connection: resolves and connects with the system's calls,
// then reads on the GUI thread, runs the telnet processing and hands the
// data bytes on. Write sends bytes unchanged.
#pragma once

#include <QObject>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class QSocketNotifier;

#include "connection/connection_error.h"
#include "telnet/telnet_processor.h"


class TelnetConnection : public QObject {
    Q_OBJECT
public:
    explicit TelnetConnection(QObject* parent = nullptr);
    ~TelnetConnection() override;  // closes an open connection

    QString Host;
    std::int32_t Port = 23;
    std::string Terminal = "dumb";

    // Resolves Host to IPv4 and connects (blocking). Throws ConnectionError
    // ("Socket Error # 111\nConnection refused." style) and leaves no
    // connection behind on failure.
    void Connect();
    bool Connected() const;
    // Stops reading and closes the socket; later data is dropped.
    void Disconnect();
    // Drops received bytes not yet delivered.
    void ClearInput();
    // Sends the bytes unchanged. Does nothing before a first connection or
    // after a failed one; throws ConnectionError("Connection Closed Gracefully.")
    // once a connection was open and is closed; a failed send throws the
    // system's error ("Socket Error # 104\nConnection reset by peer.").
    void Write(std::string_view bytes);

signals:
    // Data bytes of one received chunk (never empty). Chunks that arrive
    // before the host closes are all delivered, while Connected() is still
    // true; nothing is delivered after Disconnect().
    void DataAvailable(const QByteArray& data);

private:
    void OnReadable();
    void CloseSocket();
    int SendAll(std::string_view bytes);  // 0 or the system's error number

    int fd = -1;                          // the open socket, -1 when closed
    bool wasOpen = false;                 // a connection was made and not since failed
    std::uint64_t generation = 0;         // counts connections, to notice a reconnect from a handler
    QSocketNotifier* notifier = nullptr;  // readable events of `fd`
    TelnetProcessor processor;
};
