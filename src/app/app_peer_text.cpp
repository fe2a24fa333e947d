// Peer text made safe to show: no markup, no control characters, bounded.
#include "app/app_peer_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

// Walks the text once, adding up the width of the current line; a newline already in the text
// starts the sum again.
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
        // A surrogate pair is measured and copied as one piece, so no break splits it.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size();
        const QString piece = pair ? text.mid(i, 2) : QString(c);
        const int advance = metrics.horizontalAdvance(piece);
        // A piece wider than the whole width still gets a line of its own, without an empty one
        // before it.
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
    // Set before the text, so markup in it is never interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setText(PeerText(text, limit));
}

void SetPeerText(QMessageBox* box, const QString& text, int limit) {
    box->setTextFormat(Qt::PlainText);
    box->setText(PeerText(text, limit));
}
