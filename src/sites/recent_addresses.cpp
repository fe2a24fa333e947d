// Reading and writing the recent addresses.
#include "sites/recent_addresses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// Keeps a short list of addresses in memory and on disk: construction fills it from the file,
// passing over blanks, repeats and whatever exceeds Kept, and Remember rewrites the whole file.
RecentAddresses::RecentAddresses(QString path) : path(std::move(path)) {
    QFile file(this->path);
    if (!file.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString address = QString::fromUtf8(line).trimmed();
        if (!address.isEmpty() && !list.contains(address) && list.size() < Kept) list << address;
    }
}

QString RecentAddresses::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zbbs/recent-addresses");
}

bool RecentAddresses::Remember(const QString& address) {
    const QString trimmed = address.trimmed();
    // An inner line break would be read back as two addresses.
    if (trimmed.isEmpty() || trimmed.contains(u'\n')) return false;
    // Removing before prepending moves a known address up: a, b, c with c remembered becomes c, a,
    // b.
    list.removeAll(trimmed);
    list.prepend(trimmed);
    while (list.size() > Kept) list.removeLast();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write((list.join(u'\n') + u'\n').toUtf8()) >= 0 && file.commit();
}
