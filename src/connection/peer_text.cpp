// Peer text made safe to show: no control or format characters, bounded.
#include "connection/peer_text.h"

#include <algorithm>

// `limit` counts UTF-16 units and leaves out the ellipsis, so a cut text can be limit + 1 long.
// One of exactly `limit` units ends the loop first and stays whole.
QString PeerText(const QString& text, int limit) {
    QString shown;
    shown.reserve(std::min<qsizetype>(text.size(), limit + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (shown.size() >= limit) {
            // Never between the halves of a surrogate pair.
            if (shown.back().isHighSurrogate()) shown.chop(1);
            shown += QChar(0x2026);
            break;
        }
        const QChar c = text[i];
        // Format characters include the bidirectional overrides, which could make text read in
        // another order than it was sent.
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                             c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        shown += control && c != u'\n' ? QChar(QChar::ReplacementCharacter) : c;
    }
    return shown;
}

QString PeerLine(const QString& text, int limit) {
    QString line = text;
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    // Tabs and breaks are blanks by now, else PeerText would keep "\n" and show the others as
    // U+FFFD. Trimming first keeps outer blanks from using up the limit.
    return PeerText(line.trimmed(), limit);
}
