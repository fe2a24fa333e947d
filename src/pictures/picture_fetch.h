// Fetches one picture at a time for a page's preview and decodes it on a
// worker thread: https with the certificate checked, no cookies, no
// referrer, a plain user agent, redirects only to trusted hosts, a bound on
// the bytes and on the time. Keeps a small cache of decoded pictures.
// Knows nothing of widgets or of which link was hovered.
#pragma once

#include <QCache>
#include <QFutureWatcher>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSslCertificate>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "pictures/picture_decode.h"

class QNetworkAccessManager;

// At most this much is downloaded for one picture.
inline constexpr qint64 MaxPictureBytes = 10 * 1024 * 1024;

class PictureFetcher : public QObject {
    Q_OBJECT
public:
    explicit PictureFetcher(QObject* parent = nullptr);
    ~PictureFetcher() override;

    void SetTrustedHosts(const QStringList& hosts) { trustedHosts = hosts; }
    // The certificates a host's chain must lead to instead of the system's (tests).
    void SetCaCertificates(const QList<QSslCertificate>& certificates);
    // The whole fetch, headers to last byte, may take this long.
    void SetTimeout(int ms) { timeoutMs = ms; }

    // Fetches `url` (already checked as a picture link) and decodes it to
    // fit `fit`; a fetch under way for another picture is dropped. The
    // answer comes as Loaded or Failed, at once from the cache.
    void Fetch(const QUrl& url, QSize fit);
    // Drops the fetch under way, if any: no answer comes for it.
    void Cancel();
    bool Busy() const { return reply || decoding; }

    // What the cache holds now, in bytes, and its bound.
    qint64 CacheBytes() const { return cache.totalCost(); }
    static constexpr qint64 CacheLimitBytes = 24 * 1024 * 1024;

signals:
    void Loaded(const QUrl& url, std::shared_ptr<const DecodedPicture> picture);
    void Failed(const QUrl& url, const QString& why);

private:
    void ReplyFinished();
    void ReplyRead();
    void Fail(const QString& why);
    void Decoded();

    QNetworkAccessManager* network;
    QPointer<QNetworkReply> reply;
    QByteArray received;
    QUrl current;
    QSize currentFit;
    QStringList trustedHosts;
    std::optional<QList<QSslCertificate>> caCertificates;
    int timeoutMs = 20'000;
    QTimer* deadline;
    QFutureWatcher<DecodedPicture>* decoding = nullptr;
    // Decoded pictures by address and size, cost in bytes.
    QCache<QString, std::shared_ptr<const DecodedPicture>> cache;
};
