// The addresses typed into the connect dialog lately, newest first, kept in
// $XDG_CONFIG_HOME/zbbs/recent-addresses (one a line). Knows nothing of
// widgets; a file that cannot be read is simply no history.
#pragma once

#include <QString>
#include <QStringList>

class RecentAddresses {
public:
    static constexpr int Kept = 10;

    explicit RecentAddresses(QString path = DefaultPath());
    static QString DefaultPath();

    const QStringList& List() const { return list; }
    // `address` goes first (once); the oldest beyond Kept are dropped. The file
    // is written at once; false when it could not be.
    bool Remember(const QString& address);

private:
    QString path;
    QStringList list;
};
