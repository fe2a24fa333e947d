// Pasted text on its way to the board: converted to the bytes a board
// reads (its encoding, CR line ends, ESC as the site wants it) and sent in
// paced pieces that the user can stop. Knows nothing of windows or the
// connection: the owner writes each piece and shows the progress.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "sites/site_file.h"  // PasteEscape, a key of the site

struct PasteBytes {
    std::string bytes;
    int unmappable = 0;  // characters the encoding cannot carry, sent as "?"
};

// Line breaks (CR LF, LF, CR) become one CR each, as Enter sends it.
PasteBytes PasteBytesFor(const QString& text, PasteEscape escape, const Encoding& encoding = Encoding());
// The same for bytes already in the board's encoding (our own colour copy):
// only the line breaks and ESC change.
PasteBytes PasteBytesForBoard(std::string_view bytes, PasteEscape escape);

// Breaks every line of `text` longer than `columns` board columns (0: none)
// with a LF, never inside a double-byte character: one that does not fit
// begins the next line. A colour code (ESC [ ... letter) takes no column.
QString WrapPaste(const QString& text, int columns);

// The status line's words for a paste under way, one stopped, and the
// characters that went out as "?".
QString PasteProgressText(qsizetype sent, qsizetype total);
QString PasteStoppedText(qsizetype sent, qsizetype total);
// A paste cut off because its page connected anew, again or not at all.
QString PasteCutText(qsizetype sent, qsizetype total);
QString PasteUnmappableText(int count, const Encoding& encoding = Encoding());

// Sends a paste in pieces of at most ChunkBytes, one every IntervalMs, the
// first at once, so that a board keeps up with a long text. A piece never
// ends inside a double-byte character, so stopping leaves none half-sent.
class PastePacer : public QObject {
    Q_OBJECT
public:
    static constexpr int ChunkBytes = 1024;
    static constexpr int IntervalMs = 50;

    explicit PastePacer(QObject* parent = nullptr);

    // Queues `bytes` after what is still waiting.
    void Start(const std::string& bytes);
    // Drops what has not gone yet.
    void Stop();
    bool Running() const { return sent < pending.size(); }
    qsizetype Sent() const { return sent; }
    qsizetype Total() const { return pending.size(); }

signals:
    // The next piece to write.
    void Chunk(const QByteArray& bytes);
    // After each piece; `sent` == `total` when the paste is through.
    void Progress(qsizetype sent, qsizetype total);
    // The paste was stopped with `sent` of `total` bytes gone.
    void Stopped(qsizetype sent, qsizetype total);

private:
    void SendNext();

    QByteArray pending;  // this paste's bytes, those already sent included
    qsizetype sent = 0;
    QTimer timer;
};
