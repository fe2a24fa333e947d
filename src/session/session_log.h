// The session log of a saved site: the text of every row that leaves the
// screen and of every screen the host clears, one file per site per day
// under $XDG_DATA_HOME/zbbs/logs/. Each row is written through to the file
// on its own, so that a crash loses at most the row being written. Knows
// nothing of the screen or the window.
#pragma once

#include <QDate>
#include <QFile>
#include <QString>

class SessionLog {
public:
    explicit SessionLog(QString siteName, QString folder = DefaultFolder());

    // $XDG_DATA_HOME/zbbs/logs (~/.local/share when the variable is unset).
    static QString DefaultFolder();

    // The file for `day`: the site's name, made safe for a file name, and the date.
    QString PathFor(const QDate& day) const;

    // Appends one row as a line of UTF-8 to the day's file, starting a new
    // file when the day changed. False, with Error() set, when it cannot.
    bool WriteRow(const QString& text, const QDate& day = QDate::currentDate());
    const QString& Error() const { return error; }

private:
    QString siteName;
    QString folder;
    QFile file;
    QDate fileDay;
    QString error;
};
