// The addresses typed into the connect dialog lately, newest first, each
// with the encoding and screen size it was opened in, kept in
// $XDG_CONFIG_HOME/zbbs/recent-addresses (one a line: the address, then a
// tab and the encoding's name unless it is Big5-UAO and no size was chosen,
// then a tab and the size when one was). Knows nothing of widgets; a file
// that cannot be read is simply no history.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "encoding/encoding.h"
#include "sites/site_file.h"

class RecentAddresses {
public:
    static constexpr int Kept = 10;

    explicit RecentAddresses(QString path = DefaultPath());
    static QString DefaultPath();

    const QStringList& List() const { return list; }
    // The encoding and size `address` was last opened in; Big5-UAO and
    // none chosen for one not in the list.
    Encoding EncodingOf(const QString& address) const;
    ScreenSizeChoice SizeOf(const QString& address) const;
    // `address` goes first (once); the oldest beyond Kept are dropped. The file
    // is written at once; false when it could not be.
    bool Remember(const QString& address, const Encoding& encoding = Encoding(), const ScreenSizeChoice& size = {});
    // Drops `address` from the list and the file; false when the file could not be written.
    bool Forget(const QString& address);

private:
    bool Write() const;

    QString path;
    QStringList list;
    struct Choice {
        Encoding encoding;
        ScreenSizeChoice size;
    };
    std::vector<Choice> choices;  // one for each of the list
};
