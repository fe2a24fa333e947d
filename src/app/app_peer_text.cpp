// Peer text made safe to show: no markup, no control characters, bounded.
#include "app/app_peer_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

// Copies text into a bounded string, replacing control characters, and hands it to a label or
// message box as plain text. Both SetPeerText overloads pass through PeerText first.
// BreakIntoLines neither filters nor shortens; it only adds line breaks. Lengths count UTF-16
// units, so both loops watch for surrogate pairs.
QString PeerText(const QString& text, int limit) {
    QString shown;
    shown.reserve(std::min<qsizetype>(text.size(), limit + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Reached only while input remains, so text of exactly `limit` units stays whole. With
        // limit 5, "abcdefg" becomes "abcde" and the ellipsis.
        if (shown.size() >= limit) {
            // Never between the halves of a surrogate pair.
            if (shown.back().isHighSurrogate()) shown.chop(1);
            shown += QChar(0x2026);
            break;
        }
        const QChar c = text[i];
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                             c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        shown += control && c != u'\n' ? QChar(QChar::ReplacementCharacter) : c;
    }
    return shown;
}

QString BreakIntoLines(const QString& text, const QFontMetrics& metrics, int width) {
    QString lines;
    int lineWidth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            lines += c;
            lineWidth = 0;
            continue;
        }
        const bool pair = c.isHighSurrogate() && i + 1 < text.size();
        const QString piece = pair ? text.mid(i, 2) : QString(c);
        const int advance = metrics.horizontalAdvance(piece);
        // A piece wider than `width` still gets a line, without an empty one before it. At width
        // 25 and 10 pixels each, "abcde" breaks into "ab", "cd", "e".
        if (lineWidth > 0 && lineWidth + advance > width) {
            lines += u'\n';
            lineWidth = 0;
        }
        lines += piece;
        lineWidth += advance;
        if (pair) ++i;
    }
    return lines;
}

void SetPeerText(QLabel* label, const QString& text, int limit) {
    label->setTextFormat(Qt::PlainText);
    label->setText(PeerText(text, limit));
}

void SetPeerText(QMessageBox* box, const QString& text, int limit) {
    box->setTextFormat(Qt::PlainText);
    box->setText(PeerText(text, limit));
}
