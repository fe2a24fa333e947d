// Which links get a picture preview: the trusted image hosts, the address a
// preview fetches for a link, and where the choice is kept ([images] in
// zbbs.conf). Decides only; fetches and shows nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <string>

struct PictureSettings {
    bool preview = true;
    // Hosts whose pictures are fetched, compared whole and without case:
    // "imgur.com" does not stand for "evil.imgur.com.example".
    QStringList trustedHosts;
};

// The image hosts boards post most, trusted unless the preferences say otherwise.
QStringList DefaultTrustedHosts();
// [images] preview and trustedHosts of a preferences file; defaults where
// the file or a key is missing.
PictureSettings LoadPictureSettings(const QString& preferencesPath);
// $XDG_CONFIG_HOME/zbbs/zbbs.conf.
QString PreferencesPath();

// The picture a preview of `target` (a link's address as shown) fetches:
// always https, on a trusted host, of a picture file or an imgur page
// (fetched as its i.imgur.com picture). Nothing for every other link.
std::optional<QUrl> PictureUrl(const std::string& target, const QStringList& trustedHosts);
// Whether a preview may fetch `url` itself (a redirect's target is checked
// the same way as the link).
bool PictureUrlTrusted(const QUrl& url, const QStringList& trustedHosts);
