// Which links get a picture preview. The rule is strict on purpose: a
// preview contacts a host the user did not click, so only the hosts on the
// list, only over https, and only for what is plainly a picture.
#include "pictures/picture_links.h"

#include <QRegularExpression>

QStringList DefaultTrustedHosts() {
    return {
        QStringLiteral("i.imgur.com"),      // where most board pictures live
        QStringLiteral("imgur.com"),        // page links, fetched from i.imgur.com
        QStringLiteral("pbs.twimg.com"),    // pictures of posts quoted from Twitter/X
        QStringLiteral("i.meee.com.tw"),    // a Taiwanese image host boards use
    };
}

std::optional<QString> TrustedHostName(const QString& typed) {
    const QString host = typed.trimmed().toLower();
    if (host.isEmpty() || host.startsWith(QLatin1Char('.')) || host.endsWith(QLatin1Char('.')) ||
        host.contains(QStringLiteral("..")))
        return std::nullopt;
    for (const QChar c : host)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-')) return std::nullopt;
    // Qt must read it back unchanged: 0x7f.1 or 2130706433 would be mended into another name.
    QUrl url;
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host() != host) return std::nullopt;
    return host;
}

namespace {

bool HostTrusted(const QString& host, const QStringList& trustedHosts) {
    const QString lower = host.toLower();
    for (const QString& trusted : trustedHosts)
        if (lower == trusted.toLower()) return true;
    return false;
}

bool IsPicturePath(const QString& path) {
    static const QRegularExpression picture(QStringLiteral("\\.(?:jpe?g|png|gif|webp|bmp)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return picture.match(path).hasMatch();
}

}  // namespace

bool PictureUrlTrusted(const QUrl& url, const QStringList& trustedHosts) {
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
           HostTrusted(url.host(), trustedHosts);
}

std::optional<QUrl> PictureUrl(const std::string& target, const QStringList& trustedHosts) {
    const QString text = QString::fromStdString(target);
    // What the screen shows must be what is fetched: anything Qt would
    // have to mend or re-read (a backslash, a space, user info) is no picture.
    if (text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char(' '))) return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return std::nullopt;
    if (!HostTrusted(url.host(), trustedHosts)) return std::nullopt;
    // The host as written must be the host asked: 0x7f.1 is no 127.0.0.1 here.
    const qsizetype hostStart = text.indexOf(QStringLiteral("://")) + 3;
    if (text.mid(hostStart, url.host().size()).compare(url.host(), Qt::CaseInsensitive) != 0) return std::nullopt;
    // A trusted host is still never asked in the clear.
    url.setScheme(QStringLiteral("https"));
    if (url.port() == 80) url.setPort(-1);
    const QString host = url.host().toLower();
    const QString path = url.path();
    if (host == QLatin1String("imgur.com") || host == QLatin1String("m.imgur.com")) {
        // A picture's own page (imgur.com/AbCdE12), not an album or a gallery.
        static const QRegularExpression page(QStringLiteral("^/([A-Za-z0-9]{5,10})(?:\\.[A-Za-z]+)?$"));
        const QRegularExpressionMatch match = page.match(path);
        if (!match.hasMatch() || !HostTrusted(QStringLiteral("i.imgur.com"), trustedHosts)) return std::nullopt;
        QUrl picture;
        picture.setScheme(QStringLiteral("https"));
        picture.setHost(QStringLiteral("i.imgur.com"));
        picture.setPath(QLatin1Char('/') + match.captured(1) + QStringLiteral(".jpg"));
        return picture;
    }
    // Twitter's pictures name their format in the query instead.
    static const QRegularExpression formatQuery(QStringLiteral("(?:^|&)format=(?:jpe?g|png|gif|webp)(?:&|$)"));
    if (!IsPicturePath(path) && !formatQuery.match(url.query()).hasMatch()) return std::nullopt;
    url.setFragment(QString());
    return url;
}
