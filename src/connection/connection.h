// The one connection the window talks to: connect, write, disconnect, its
// state and the data event. It owns one transport at a time, runs the telnet
// processing when the transport carries telnet, and never shows a widget.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "connection/address.h"
#include "connection/connect_prompts.h"
#include "connection/connection_error.h"
#include "telnet/telnet_processor.h"

class Transport;

enum class ConnectionState {
    Idle,        // nothing to write to: before any connection, after a failed or cancelled attempt
    Connecting,  // the attempt runs; keys are dropped
    Connected,   // open
    Closed,      // was open; the host or the user closed it
};

class Connection : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 30000;

    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;  // closes an open connection

    std::string Terminal = "dumb";
    QString Origin;

    // The window's dialogs for what a transport asks while connecting.
    void SetPrompts(ConnectPrompts* prompts) { userPrompts = prompts; }
    // How long an attempt may take before "Connection timed out.".
    void SetTimeout(int ms) { timeoutMs = ms; }
    // The time limit the running attempt was given; 0 when none runs.
    int AttemptLimitMs() const { return timeout.isActive() ? timeout.interval() : 0; }

    // Closes the current connection (also when the address is the same),
    // then starts connecting and returns at once; the outcome comes as
    // StateChanged, or ConnectFailed with the error box text. Throws
    // ConnectionError for an address refused before any network activity
    // (no host, a port outside 1..65535); the current connection then goes on.
    void Connect(const Address& address);
    // Throws the ConnectionError that Connect raises for an address it
    // refuses before any network activity; does nothing for one it would try.
    static void CheckAddress(const Address& address);
    // The address in `text`, in any form the connect dialog's host box takes;
    // throws the error box's text when it is not one.
    static ParsedAddress ReadAddress(const QString& text);
    // The same with a plain host on telnet's port 23: a link's target, an
    // address given at start, a saved site's.
    static Address BoardAddress(const QString& text);
    // The user's disconnect: ends an attempt or closes the connection; data
    // not yet delivered is dropped and nothing more arrives.
    void Disconnect();

    ConnectionState State() const { return state; }
    bool Connected() const { return state == ConnectionState::Connected; }
    bool Connecting() const { return state == ConnectionState::Connecting; }
    // The address of the current or last attempt.
    const Address& Target() const { return target; }

    // Sends the bytes unchanged while connected. Before any connection and
    // while connecting it does nothing; once closed it throws
    // ConnectionError("Connection Closed Gracefully."); a failed send throws
    // the system's error.
    void Write(std::string_view bytes);
    // Sends the terminal's answer to a host query while connected. While the
    // host leaves our bytes unread, at most one answer of each kind waits
    // for it (answers that differ only in their numbers are of one kind);
    // later ones are dropped, so a flood of queries cannot pile answers up.
    void WriteAnswer(std::string_view answer);

    // The screen's size for the host, from now on and for every later
    // connection: telnet answers DO NAWS with it (and tells a change at
    // once), SSH asks for a pty of it and sends a window change. 0 x 0, as
    // at first: none is told, and telnet refuses NAWS.
    void SetWindowSize(int cols, int rows);

    // Bytes written and not yet taken by the system: the host is behind.
    std::size_t Queued() const;

    // Whether the host's last close was an orderly end of the stream (the
    // board let the user go) rather than a reset or a timeout.
    bool ClosedOrderly() const { return closedOrderly; }

    // How many times bytes went to a transport (keys, text and answers).
    std::size_t SendCount() const { return sendCount; }

signals:
    // Data bytes of one received chunk (never empty), telnet commands taken
    // out. Everything that came before the host's close is delivered while
    // Connected() still holds; nothing after Disconnect().
    void DataAvailable(const QByteArray& data);
    void StateChanged(ConnectionState state);
    // Bytes went to the host (keys, text or answers).
    void Sent();
    // The attempt failed or timed out; the text is for the error box.
    void ConnectFailed(const QString& message);
    // The user declined a question of the attempt; it ended without an error.
    void ConnectCancelled();
    // The open connection was given up (the host stopped reading, or sent
    // more than allowed); state Closed, the text is for the error box.
    void Broken(const QString& message);

private:
    class PausingPrompts;

    void OnOpened();
    void OnReceived(const QByteArray& bytes);
    void OnClosed();
    void OnFailed(const QString& message);
    void OnCancelled();
    void OnBroken(const QString& message);
    void DropTransport();
    void SetState(ConnectionState next);
    void Send(std::string_view bytes);

    ConnectionState state = ConnectionState::Idle;
    Address target;
    Transport* transport = nullptr;
    TelnetProcessor processor;
    QTimer timeout;
    int timeoutMs = DefaultTimeoutMs;
    ConnectPrompts* userPrompts = nullptr;
    std::unique_ptr<PausingPrompts> prompts;
    std::size_t sendCount = 0;
    bool closedOrderly = true;
    std::set<std::string> pendingAnswers;  // kinds of answers waiting in the transport's queue
    int windowCols = 0;  // the size told to hosts; 0: none
    int windowRows = 0;
};
