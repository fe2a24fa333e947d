// Appending rows to the day's log file, each written through at once.
#include "session/session_log.h"

#include <QDir>
#include <QStandardPaths>

SessionLog::SessionLog(QString siteName, QString folder) : siteName(std::move(siteName)), folder(std::move(folder)) {}

QString SessionLog::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zbbs/logs");
}

QString SessionLog::PathFor(const QDate& day) const {
    // A site's name may hold any printable character; in a file name only
    // those that cannot reach another folder or hide the file stay.
    QString name;
    for (const QChar c : siteName) name += (c == u'/' || c == u'\\' || c.isSpace() || c.category() == QChar::Other_Control) ? u'_' : c;
    while (name.startsWith(u'.')) name.replace(0, 1, u'_');
    if (name.isEmpty()) name = QStringLiteral("_");
    return folder + u'/' + name + u'-' + day.toString(Qt::ISODate) + QStringLiteral(".log");
}

bool SessionLog::WriteRow(const QString& text, const QDate& day) {
    if (!file.isOpen() || day != fileDay) {
        file.close();
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("Cannot make the folder %1").arg(folder);
            return false;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        file.setFileName(PathFor(day));
        // Unbuffered: each row reaches the file when it is written.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        fileDay = day;
    }
    const QByteArray line = text.toUtf8() + '\n';
    if (file.write(line) != line.size()) {
        error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        file.close();
        return false;
    }
    return true;
}
