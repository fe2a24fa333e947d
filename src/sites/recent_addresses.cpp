// Reading and writing the recent addresses.
#include "sites/recent_addresses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// Puts up to Kept addresses into the list in file order, which is newest first. An address on two
// lines keeps its first one, and a file that cannot be opened leaves the list empty.
RecentAddresses::RecentAddresses(QString path) : path(std::move(path)) {
    QFile file(this->path);
    if (!file.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Splitting gives at least one field even for the empty piece after the last newline, so
        // fields[0] exists.
        const QStringList fields = QString::fromUtf8(line).split(u'\t');
        const QString address = fields[0].trimmed();
        // A field this program cannot read counts as left out.
        const std::optional<Encoding> named =
            fields.size() < 2 ? std::nullopt : Encoding::Named(fields[1].trimmed().toStdString());
        const std::optional<ScreenSizeChoice> size =
            fields.size() < 3 ? std::nullopt : ScreenSizeNamed(fields[2].trimmed());
        if (!address.isEmpty() && !list.contains(address) && list.size() < Kept) {
            list << address;
            choices.push_back({named.value_or(Encoding()), size.value_or(ScreenSizeChoice{})});
        }
    }
}

QString RecentAddresses::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zbbs/recent-addresses");
}

Encoding RecentAddresses::EncodingOf(const QString& address) const {
    const qsizetype i = list.indexOf(address.trimmed());
    return i < 0 ? Encoding() : choices[static_cast<std::size_t>(i)].encoding;
}

ScreenSizeChoice RecentAddresses::SizeOf(const QString& address) const {
    const qsizetype i = list.indexOf(address.trimmed());
    return i < 0 ? ScreenSizeChoice{} : choices[static_cast<std::size_t>(i)].size;
}

// Newline and tab separate lines and fields in the file, so an address with either is refused
// before anything changes. When only the writing fails, the list in memory keeps the new order.
bool RecentAddresses::Remember(const QString& address, const Encoding& encoding, const ScreenSizeChoice& size) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'\n') || trimmed.contains(u'\t')) return false;
    // An address known already is taken out first. Each removal and insertion is made in both list
    // and choices, as the two are matched by index.
    if (const qsizetype i = list.indexOf(trimmed); i >= 0) {
        list.removeAt(i);
        choices.erase(choices.begin() + i);
    }
    list.prepend(trimmed);
    choices.insert(choices.begin(), {encoding, size});
    while (list.size() > Kept) {
        list.removeLast();
        choices.pop_back();
    }
    return Write();
}

bool RecentAddresses::Forget(const QString& address) {
    const qsizetype i = list.indexOf(address.trimmed());
    // An address that is not listed counts as forgotten, and the file is not touched.
    if (i < 0) return true;
    list.removeAt(i);
    choices.erase(choices.begin() + i);
    return Write();
}

bool RecentAddresses::Write() const {
    QString text;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Choice& c = choices[static_cast<std::size_t>(i)];
        const QString size = ScreenSizeText(c.size);
        text += list[i];
        // The size is read as the third field, so a chosen size needs the encoding before it, even
        // Big5-UAO: address, tab, encoding, tab, "fit".
        if (c.encoding.Kind() != EncodingKind::Big5Uao || !size.isEmpty())
            text += u'\t' + QString::fromLatin1(c.encoding.Name().data(), static_cast<qsizetype>(c.encoding.Name().size()));
        if (!size.isEmpty()) text += u'\t' + size;
        text += u'\n';
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old file only at commit, so a failure before that leaves the earlier
    // history in place.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}
