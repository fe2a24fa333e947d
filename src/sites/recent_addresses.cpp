// Reading and writing the recent addresses.
#include "sites/recent_addresses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

RecentAddresses::RecentAddresses(QString path) : path(std::move(path)) {
    QFile file(this->path);
    if (!file.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        const qsizetype tab = text.indexOf(u'\t');
        const QString address = text.left(tab).trimmed();
        const std::optional<Encoding> named =
            tab < 0 ? std::nullopt : Encoding::Named(text.mid(tab + 1).trimmed().toStdString());
        if (!address.isEmpty() && !list.contains(address) && list.size() < Kept) {
            list << address;
            encodings.push_back(named.value_or(Encoding()));
        }
    }
}

QString RecentAddresses::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zbbs/recent-addresses");
}

Encoding RecentAddresses::EncodingOf(const QString& address) const {
    const qsizetype i = list.indexOf(address.trimmed());
    return i < 0 ? Encoding() : encodings[static_cast<std::size_t>(i)];
}

bool RecentAddresses::Remember(const QString& address, const Encoding& encoding) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'\n') || trimmed.contains(u'\t')) return false;
    if (const qsizetype i = list.indexOf(trimmed); i >= 0) {
        list.removeAt(i);
        encodings.erase(encodings.begin() + i);
    }
    list.prepend(trimmed);
    encodings.insert(encodings.begin(), encoding);
    while (list.size() > Kept) {
        list.removeLast();
        encodings.pop_back();
    }
    return Write();
}

bool RecentAddresses::Forget(const QString& address) {
    const qsizetype i = list.indexOf(address.trimmed());
    if (i < 0) return true;
    list.removeAt(i);
    encodings.erase(encodings.begin() + i);
    return Write();
}

bool RecentAddresses::Write() const {
    QString text;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Encoding& e = encodings[static_cast<std::size_t>(i)];
        text += list[i];
        if (e.Kind() != EncodingKind::Big5Uao) text += u'\t' + QString::fromLatin1(e.Name().data(), static_cast<qsizetype>(e.Name().size()));
        text += u'\n';
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}
