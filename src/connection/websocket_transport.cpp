// WebSocket glue: the handshake with the Origin header, frames to bytes and
// back, and the reasons a connect failed. The certificate is checked by Qt's
// TLS against the system's trust store; a refusal is never overridden.
#include "connection/websocket_transport.h"

#include "connection/secret_wipe.h"

#include <QNetworkRequest>
#include <QSslError>
#include <QWebSocket>
#include <algorithm>

#include "connection/connection_error.h"
#include "connection/failure_text.h"

WebSocketTransport::WebSocketTransport(QUrl url, QString origin, QObject* parent)
    : Transport(parent), url(std::move(url)), origin(std::move(origin)) {
    if (this->origin.isEmpty()) {
        const QString host = this->url.host(QUrl::FullyEncoded);
        this->origin = QStringLiteral("https://") + (host.contains(u':') ? u'[' + host + u']' : host);
    }
}

WebSocketTransport::~WebSocketTransport() { Close(); }

void WebSocketTransport::Open() {
    socket = new QWebSocket(origin, QWebSocketProtocol::VersionLatest, this);
    // A board's screen comes in small frames: a host announcing a huge one
    // is not trusted with the memory it would take.
    socket->setMaxAllowedIncomingFrameSize(MaxQueued);
    socket->setMaxAllowedIncomingMessageSize(MaxQueued);
    connect(socket, &QWebSocket::connected, this, [this] {
        open = true;
        emit Opened();
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& message) {
        if (!message.isEmpty()) emit Received(message);
    });
    // A text frame carries the same stream; its bytes are taken as they came.
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& message) {
        if (!message.isEmpty()) emit Received(message.toUtf8());
    });
    connect(socket, &QWebSocket::bytesWritten, this, [this] { requestSent = true; });
    connect(socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList reasons;
        for (const QSslError& error : errors) reasons.append(error.errorString());
        certificateProblem = QStringLiteral("The certificate of %1 was not accepted: %2")
                                 .arg(url.host(), reasons.join(QStringLiteral("; ")));
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(socket, &QWebSocket::errorOccurred, this, &WebSocketTransport::OnError);
#else
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &WebSocketTransport::OnError);
#endif
    connect(socket, &QWebSocket::disconnected, this, &WebSocketTransport::OnDisconnected);
    socket->open(QNetworkRequest(url));
}

void WebSocketTransport::OnError(QAbstractSocket::SocketError error) {
    if (socket == nullptr || open) return;  // after the handshake, a close is a close
    // Once the request is out, the server was reached: a refusal or a close
    // now is its answer to the WebSocket, not a closed port.
    const bool answered = requestSent && (error == QAbstractSocket::ConnectionRefusedError ||
                                          error == QAbstractSocket::RemoteHostClosedError ||
                                          error == QAbstractSocket::UnknownSocketError);
    const QString message = !certificateProblem.isEmpty()
                                ? FailureText(Failure::CertificateRefused, certificateProblem)
                                : FailureText(answered ? Failure::WebSocketRefused : SocketFailure(error),
                                              socket->errorString());
    Close();
    emit Failed(message);
}

void WebSocketTransport::OnDisconnected() {
    if (socket == nullptr) return;
    if (!open) {
        // A refused handshake closes before it reports its error: the
        // reason comes just after, so the failure is told once it is in.
        QMetaObject::invokeMethod(
            this, [this] { OnError(socket != nullptr ? socket->error() : QAbstractSocket::UnknownSocketError); },
            Qt::QueuedConnection);
        return;
    }
    // Every frame before the close was emitted already.
    const bool tooBig = socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
    Close();
    if (tooBig) {
        emit Broken(QString::fromUtf8("主機送來的訊息超過 1 MiB，已斷線"));
    } else {
        emit Closed();
    }
}

void WebSocketTransport::Send(std::string_view bytes) {
    if (socket == nullptr || !open) throw ConnectionError("Connection Closed Gracefully.");
    QByteArray frame(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const qint64 sent = socket->sendBinaryMessage(frame);
    WipeMemory(frame.data(), static_cast<std::size_t>(frame.size()));  // the bytes may be a password
    if (sent != frame.size()) throw ConnectionError(socket->errorString().toStdString());
    if (Queued() > MaxQueued) {
        // The host has left a full queue unread: it is not coming back for it.
        Close();
        emit Broken(HostNotReadingMessage());
    }
}

std::size_t WebSocketTransport::Queued() const {
    return socket != nullptr ? static_cast<std::size_t>(std::max<qint64>(0, socket->bytesToWrite())) : 0;
}

void WebSocketTransport::Close() {
    open = false;
    if (socket == nullptr) return;
    QWebSocket* going = socket;
    socket = nullptr;
    going->disconnect(this);
    going->abort();
    going->deleteLater();
}
