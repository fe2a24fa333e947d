// WebSocket (ws://, and wss:// with TLS verified against the system's trust
// store): each binary or text frame's payload is a received chunk, and bytes
// go out as binary frames. A frame or message over MaxQueued bytes is refused
// (close code 1009). Qt WebSockets does the protocol; this is the glue.
#pragma once

#include <QAbstractSocket>
#include <QString>
#include <QUrl>

#include "connection/transport.h"

class QWebSocket;

class WebSocketTransport : public Transport {
    Q_OBJECT
public:
    // `origin` empty: "https://" + the host, as a browser on the board's page would send.
    WebSocketTransport(QUrl url, QString origin, QObject* parent = nullptr);
    ~WebSocketTransport() override;

    void Open() override;
    void Send(std::string_view bytes) override;
    std::size_t Queued() const override;
    void Close() override;
    bool CarriesTelnet() const override { return true; }

private:
    void OnDisconnected();
    void OnError(QAbstractSocket::SocketError error);

    QUrl url;
    QString origin;
    QWebSocket* socket = nullptr;
    bool open = false;
    QString certificateProblem;  // why the host's certificate was refused, when it was
    bool requestSent = false;    // the handshake request reached the server
};
