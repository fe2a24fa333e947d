// An HTTPS server of the tests' own on 127.0.0.1: a certificate from a CA
// made for the test run (trusted by nothing but the test's fetcher), and
// answers by path: a picture, an error, a redirect, a stream that never
// ends, or silence. It records every request it got.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>

struct HttpsAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "image/png";
    QByteArray location;         // a redirect's target
    bool silent = false;         // takes the request and never answers
    qint64 streamBytes = 0;      // sends this many zero bytes after the headers, as fast as read
    bool declareLength = true;   // Content-Length with the body or the stream
};

inline HttpsAnswer Picture(const QByteArray& body) { return HttpsAnswer{200, body, "image/png", {}, false, 0, true}; }
inline HttpsAnswer Page(int status, const QByteArray& body, const QByteArray& type = "text/plain") {
    return HttpsAnswer{status, body, type, {}, false, 0, true};
}
inline HttpsAnswer Redirect(const QByteArray& location) { return HttpsAnswer{302, {}, "text/plain", location, false, 0, true}; }
inline HttpsAnswer Silence() { return HttpsAnswer{200, {}, "image/png", {}, true, 0, true}; }
inline HttpsAnswer Stream(qint64 bytes, bool declareLength) {
    return HttpsAnswer{200, {}, "image/png", {}, false, bytes, declareLength};
}

struct HttpsRequest {
    QByteArray path;
    QByteArray headers;  // as received, request line included
};

// The test run's CA and a certificate for 127.0.0.1 and localhost signed by it.
struct TestCertificates {
    TestCertificates();
    QTemporaryDir folder;
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey key;
    bool ok = false;
};
const TestCertificates& Certificates();

class HttpsHost : public QTcpServer {
public:
    HttpsHost();
    quint16 Port() const { return serverPort(); }
    QByteArray Url(const QByteArray& path, const char* host = "127.0.0.1") const;

    QMap<QByteArray, HttpsAnswer> answers;
    QList<HttpsRequest> requests;
    qint64 streamed = 0;  // stream bytes written so far

protected:
    void incomingConnection(qintptr descriptor) override;
};
