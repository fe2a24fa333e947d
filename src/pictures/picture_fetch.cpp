// One picture at a time: a new fetch drops the one before, every reply is
// bounded in bytes and time, and the decoding runs on Qt's thread pool so
// that a huge or slow picture never holds up the window.
#include "pictures/picture_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

#include "pictures/picture_links.h"
#include "zbbs_version.h"

namespace {

// The fit is part of the key because frames are stored already scaled: one address fetched for
// 320x240 and for 640x480 makes two entries.
QString CacheKey(const QUrl& url, QSize fit) {
    return url.toString() + QStringLiteral(" %1x%2").arg(fit.width()).arg(fit.height());
}

// The status is looked at first because Qt also sets an error for a 404, and the number tells the
// user more. Without a response the attribute reads as 0, so the error code decides.
QString HttpFailure(QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) return QString::fromUtf8("主機回應 %1").arg(status);
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QString::fromUtf8("逾時");
    case QNetworkReply::SslHandshakeFailedError:
        return QString::fromUtf8("主機的憑證無法驗證");
    case QNetworkReply::HostNotFoundError:
        return QString::fromUtf8("找不到主機");
    case QNetworkReply::ConnectionRefusedError:
        return QString::fromUtf8("主機拒絕連線");
    default:
        return QString::fromUtf8("無法下載");
    }
}

}  // namespace

PictureFetcher::PictureFetcher(QObject* parent)
    : QObject(parent), network(new QNetworkAccessManager(this)), deadline(new QTimer(this)),
      cache(CacheLimitBytes) {
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which lets Fetch
    // check the target first.
    network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    network->setStrictTransportSecurityEnabled(false);
    LimitPictureAllocation();
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] { Fail(QString::fromUtf8("逾時")); });
}

PictureFetcher::~PictureFetcher() { Cancel(); }

void PictureFetcher::SetCaCertificates(const QList<QSslCertificate>& certificates) { caCertificates = certificates; }

// Leaves the fetcher idle without emitting anything. `reply` is cleared and disconnected before
// abort(), because abort() emits finished at once and would otherwise re-enter ReplyFinished.
// `current` is left alone.
void PictureFetcher::Cancel() {
    deadline->stop();
    if (QNetworkReply* old = reply.data()) {
        reply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    if (decoding) {
        // The worker finishes on its own; its result is not waited for.
        decoding->disconnect(this);
        // A running QtConcurrent::run task can't be cancelled, so the dropped watcher deletes
        // itself once the task ends.
        connect(decoding, &QFutureWatcherBase::finished, decoding, &QObject::deleteLater);
        decoding = nullptr;
    }
    received.clear();
}

void PictureFetcher::Fetch(const QUrl& url, QSize fit) {
    // Comes before the cache lookup so that an older picture's answer can't arrive after this
    // one's.
    Cancel();
    if (const auto* cached = cache.object(CacheKey(url, fit))) {
        emit Loaded(url, *cached);
        return;
    }
    if (!PictureUrlTrusted(url, trustedHosts)) {
        // Emitted directly, since Fail would report `current`, which still names the previous
        // fetch.
        emit Failed(url, QString::fromUtf8("主機不在信任清單"));
        return;
    }
    current = url;
    currentFit = fit;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("zbbs/%1").arg(QLatin1String(ZbbsVersion)));
    // No cookie is ever sent or kept, nor anything cached: a preview is not a visit.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setMaximumRedirectsAllowed(3);
    if (caCertificates) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(*caCertificates);
        request.setSslConfiguration(tls);
    }
    reply = network->get(request);
    // Qt holds back further data until ReplyRead empties this buffer, so the size check runs as
    // the bytes come in.
    reply->setReadBufferSize(256 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, &PictureFetcher::ReplyRead);
    connect(reply, &QNetworkReply::finished, this, &PictureFetcher::ReplyFinished);
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (PictureUrlTrusted(target, trustedHosts))
            emit reply->redirectAllowed();
        else
            Fail(QString::fromUtf8("轉址到不受信任的主機 %1").arg(target.host()));
    });
    // Refuses early on the announced length; a host may leave the header out, so ReplyRead counts
    // the real bytes too.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxPictureBytes) Fail(QString::fromUtf8("圖片太大"));
    });
    deadline->start(timeoutMs);
}

void PictureFetcher::ReplyRead() {
    if (!reply) return;
    received += reply->readAll();
    if (received.size() > MaxPictureBytes) Fail(QString::fromUtf8("圖片太大"));
}

// Cancels before emitting, so a slot on Failed may start the next Fetch without having it dropped
// here.
void PictureFetcher::Fail(const QString& why) {
    const QUrl url = current;
    Cancel();
    emit Failed(url, why);
}

void PictureFetcher::ReplyFinished() {
    if (!reply) return;
    received += reply->readAll();
    // A 3xx can end here without a Qt error, for example a 304; it carries no picture and gets
    // HttpFailure's general message.
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 300) {
        Fail(HttpFailure(reply));
        return;
    }
    if (received.size() > MaxPictureBytes) {
        Fail(QString::fromUtf8("圖片太大"));
        return;
    }
    // The time limit covers the download only; decoding runs without one.
    deadline->stop();
    QNetworkReply* done = reply.data();
    reply = nullptr;
    done->deleteLater();
    decoding = new QFutureWatcher<DecodedPicture>(this);
    // Connected before setFuture so that a quick decode's finished signal isn't missed.
    connect(decoding, &QFutureWatcherBase::finished, this, &PictureFetcher::Decoded);
    // The exchange hands the bytes to the worker and leaves `received` empty for the next fetch.
    decoding->setFuture(QtConcurrent::run(DecodePicture, std::exchange(received, {}), currentFit));
}

void PictureFetcher::Decoded() {
    auto picture = std::make_shared<const DecodedPicture>(decoding->result());
    decoding->deleteLater();
    // Cleared before either signal, so Busy() is already false in the slots and they may call
    // Fetch.
    decoding = nullptr;
    if (!picture->error.isEmpty()) {
        emit Failed(current, picture->error);
        return;
    }
    // The cost is the pixel memory: a 1000x1000 still costs 4,000,000 bytes, so six fit in 24 MiB.
    // QCache deletes a larger entry at once, but `picture` keeps the frames alive for Loaded.
    cache.insert(CacheKey(current, currentFit), new std::shared_ptr<const DecodedPicture>(picture),
                 qMax<qint64>(picture->Bytes(), 1));
    emit Loaded(current, picture);
}
