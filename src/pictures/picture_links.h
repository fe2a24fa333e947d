// Which links get a picture preview: the trusted image hosts and the address
// a preview fetches for a link. Decides only; fetches and shows nothing, and
// leaves keeping the choice to the preferences.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <string>

// The image hosts boards post most, trusted unless the preferences say otherwise.
QStringList DefaultTrustedHosts();

struct PictureSettings {
    bool preview = true;
    // Hosts whose pictures are fetched, compared whole and without case:
    // "imgur.com" does not stand for "evil.imgur.com.example".
    QStringList trustedHosts = DefaultTrustedHosts();
    bool operator==(const PictureSettings&) const = default;
};

// A host as the trusted list keeps it (trimmed, lower case), or nothing when
// `typed` is not one exact host name: no scheme, port, path, user or wildcard,
// and a number only as four plain decimals.
std::optional<QString> TrustedHostName(const QString& typed);

// The picture a preview of `target` (a link's address as shown) fetches:
// always https, on a trusted host, of a picture file or an imgur page
// (fetched as its i.imgur.com picture). Nothing for every other link.
std::optional<QUrl> PictureUrl(const std::string& target, const QStringList& trustedHosts);
// Whether a preview may fetch `url` itself (a redirect's target is checked
// the same way as the link).
bool PictureUrlTrusted(const QUrl& url, const QStringList& trustedHosts);
