// The tests' HTTPS server (see https_host.h).
#include "https_host.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>

namespace {

// Runs an HTTPS server inside the test process, with certificates that the openssl command makes
// on first use. The constructor of TestCertificates runs openssl in a temporary folder and loads
// the results; Certificates() keeps that one object for the whole run. A host listens on a
// loopback port, wraps an accepted connection in a TLS socket, gathers bytes up to the blank line
// that ends the headers, records the request and looks its path up in the answers. An answer must
// therefore be in the map before the client asks for it.
bool Run(const QString& folder, const QStringList& arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(QStringLiteral("openssl"), arguments);
    // False also when openssl cannot be started or needs over 60 seconds. The exit code means
    // something only after a normal exit, so that is checked first.
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// A file that cannot be opened gives empty bytes, which the constructor below notices as a null
// certificate or key.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TestCertificates::TestCertificates() {
    const QString dir = folder.path();
    QFile extensions(dir + QStringLiteral("/server.ext"));
    extensions.open(QIODevice::WriteOnly);
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    // Closing flushes the text to disk, where the third openssl run reads it.
    extensions.close();
    // -nodes leaves the keys unencrypted, so openssl asks for no pass phrase and QSslKey needs
    // none.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the last run signs server.csr with ca.pem and ca.key, which the first two
    // runs write. The first failure skips the rest.
    ok = Run(dir, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=zbbs test CA"),
                                  QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                  QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign")}) &&
         Run(dir, QStringList{QStringLiteral("req")} + ec +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                  QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
         Run(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                   QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                   QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
    if (!ok) return;
    ca = QSslCertificate(Read(dir + QStringLiteral("/ca.pem")));
    server = QSslCertificate(Read(dir + QStringLiteral("/server.pem")));
    key = QSslKey(Read(dir + QStringLiteral("/server.key")), QSsl::Ec);
    ok = !ca.isNull() && !server.isNull() && !key.isNull();
}

const TestCertificates& Certificates() {
    static const TestCertificates certificates;
    return certificates;
}

// Port 0 lets the system pick a free port, so several hosts can run side by side.
HttpsHost::HttpsHost() { listen(QHostAddress(QHostAddress::LocalHost), 0); }

QByteArray HttpsHost::Url(const QByteArray& path, const char* host) const {
    return "https://" + QByteArray(host) + ":" + QByteArray::number(Port()) + path;
}

void HttpsHost::incomingConnection(qintptr descriptor) {
    // As a child of the host the socket can be found with findChildren, which tests use to see
    // whether clients have left.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(Certificates().server);
    socket->setPrivateKey(Certificates().key);
    // Headers may arrive in several reads, so the bytes outlive one call of the handler and go
    // with the socket.
    auto* pending = new QByteArray;
    connect(socket, &QObject::destroyed, [pending] { delete pending; });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, pending] {
        *pending += socket->readAll();
        const qsizetype end = pending->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = pending->left(end + 4);
        pending->remove(0, end + 4);
        // "GET /red.png HTTP/1.1" gives "/red.png"; a query would stay part of the path.
        const QByteArray path = head.split(' ').value(1);
        requests.append({path, head});
        const HttpsAnswer answer = answers.value(path, Page(404, "not here"));
        if (answer.silent) return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: " +
                           answer.contentType + "\r\nConnection: close\r\n";
        if (!answer.location.isEmpty()) reply += "Location: " + answer.location + "\r\n";
        const qint64 length = answer.streamBytes > 0 ? answer.streamBytes : answer.body.size();
        if (answer.declareLength) reply += "Content-Length: " + QByteArray::number(length) + "\r\n";
        socket->write(reply + "\r\n" + answer.body);
        if (answer.streamBytes <= 0) {
            // Closes after the bytes already written have gone out.
            socket->disconnectFromHost();
            return;
        }
        // The stream goes on as fast as the client reads it, until the client stops.
        auto left = std::make_shared<qint64>(answer.streamBytes);
        const auto more = [this, socket, left] {
            // Waits while more than 256 KiB are queued, so a slow client does not make the whole
            // stream pile up in memory.
            if (socket->bytesToWrite() > 256 * 1024) return;
            // The last piece may be shorter: 100 KiB go out as 64 and then 36.
            const qint64 piece = std::min<qint64>(*left, 64 * 1024);
            if (piece <= 0) return;
            socket->write(QByteArray(piece, '\0'));
            *left -= piece;
            streamed += piece;
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, this, more);
        // The first piece starts the chain; the signal for written bytes asks for the next ones.
        more();
    });
    socket->startServerEncryption();
}
