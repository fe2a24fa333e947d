// One way of carrying the board's byte stream (telnet over TCP, WebSocket,
// SSH). The connection owns one transport at a time and is the only one that
// talks to it; the window never sees a transport. A transport knows nothing
// of telnet commands, the screen or the widgets.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstddef>
#include <string_view>

class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Transport() override = default;

    // Starts connecting and returns at once; the outcome arrives as Opened()
    // or Failed(). Never blocks the GUI thread.
    virtual void Open() = 0;

    // Sends the bytes unchanged (only after Opened()) and returns at once:
    // what the host is not ready to take waits in the transport's queue.
    // Throws ConnectionError with the text for the error box when the send
    // fails. A host that leaves more than MaxQueued bytes unread is given up
    // (Broken).
    virtual void Send(std::string_view bytes) = 0;
    // Bytes taken by Send and not yet handed to the system.
    virtual std::size_t Queued() const = 0;
    static constexpr std::size_t MaxQueued = 1024 * 1024;

    // The user's own close: stops at once; no signal is emitted afterwards.
    virtual void Close() = 0;

    // Drops received bytes not yet delivered.
    virtual void DropPending() {}

    // The screen is now `cols` x `rows`: a transport with a terminal of its
    // own (SSH's pty) tells the host; the others leave it to telnet.
    virtual void SetWindowSize(int /*cols*/, int /*rows*/) {}

    // True when the stream carries telnet commands, which the connection then
    // takes out and answers; SSH carries the terminal's bytes only.
    virtual bool CarriesTelnet() const = 0;

    // Whether the host's last close was an orderly end of the stream rather
    // than a reset or a timeout; a transport that cannot tell says orderly.
    bool ClosedOrderly() const { return closedOrderly; }

signals:
    void Opened();
    // Bytes as they came off the wire (never empty).
    void Received(const QByteArray& bytes);
    // The host closed or reset the connection; everything it sent before
    // was emitted as Received first.
    void Closed();
    // The attempt failed before Opened(); the message goes to the error box.
    void Failed(const QString& message);
    // The user declined one of the attempt's questions (a password, a host
    // key): it ended before Opened() and there is nothing to tell.
    void Cancelled();
    // The transport gave up an open connection (the host stopped reading,
    // or sent more than a frame may hold); the message goes to the error box.
    void Broken(const QString& message);

protected:
    bool closedOrderly = true;
};

// Why a host that stopped reading was left.
inline QString HostNotReadingMessage() { return QString::fromUtf8("主機未讀取資料，已斷線"); }
