// Pasted text on its way to the board: converted piece by piece to the
// bytes a board reads (its encoding, CR line ends, ESC as the site wants it,
// no stray control bytes) and sent in paced pieces that the user can stop. Knows nothing of windows or the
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

// A paste longer than this (in UTF-16 units, twice as many bytes) is refused.
inline constexpr qsizetype MaxPasteChars = 16 * 1024 * 1024;

// Line breaks (CR LF, LF, CR) become one CR each, as Enter sends it; ESC
// as the site wants it. Unless the paste is `raw`, no other control
// character reaches the host as one: a tab goes as a blank, the rest of
// C0 and DEL in caret form ("^C"), C1 controls not at all.
PasteBytes PasteBytesFor(const QString& text, PasteEscape escape, bool raw = false,
                         const Encoding& encoding = Encoding());
// The same for our own colour copy, made on a page of `from`, for a board
// of `to`: in the same encoding only the line breaks and ESC change; in
// another, TranscodedBoardBytes carries the characters over first.
PasteBytes PasteBytesForBoard(std::string_view bytes, PasteEscape escape, const Encoding& from = Encoding(),
                              const Encoding& to = Encoding());
// Board bytes of `from` in the bytes of `to`: the escape sequences as they
// are, the characters between them carried over (those `to` cannot carry as
// "?", counted). A character a colour change cuts in two (a two-colour
// character of a byte-keeping board) goes whole, the change after it.
PasteBytes TranscodedBoardBytes(std::string_view bytes, const Encoding& from, const Encoding& to);

// The same, a piece at a time, so that a long text never holds the GUI
// thread: each Next() converts at most PieceChars characters, never between
// a CR and its LF nor between the halves of a surrogate pair.
class PasteConversion {
public:
    static constexpr qsizetype PieceChars = 64 * 1024;

    PasteConversion(QString text, PasteEscape escape, bool raw, const Encoding& encoding = Encoding());
    bool Done() const { return at >= text.size(); }
    PasteBytes Next();

private:
    QString text;
    PasteEscape escape;
    bool raw;
    Encoding encoding;
    qsizetype at = 0;
};

// What a paste asks before it goes: how many lines it has (a last line
// without a line break counts) and whether it holds control characters
// other than ESC, tabs and line breaks.
struct PasteShape {
    qsizetype lines = 0;
    bool controls = false;
};
PasteShape ShapeOfPaste(const QString& text);
// When a paste asks first: with more lines than `moreLinesThan` (0: never
// for its lines), or holding control characters when `controls`.
struct PasteQuestionRule {
    qsizetype moreLinesThan = 5;
    bool controls = true;
};
bool PasteNeedsQuestion(const PasteShape& shape, const PasteQuestionRule& rule);
// The question's words; with the characters the board's encoding cannot
// carry, when there are some, so that the user knows before anything goes.
QString PasteQuestionText(const PasteShape& shape, bool raw, int unmappable = 0, const Encoding& encoding = Encoding());
// The refusal of a paste past MaxPasteChars.
QString PasteTooLongText(qsizetype chars);

// Breaks every line of `text` longer than `columns` board columns (0: none)
// with a LF, never inside a character: one that does not fit begins the next
// line. A character takes the cells the board's screen gives it in
// `encoding` (on byte-keeping boards one a byte it goes as); a colour code
// (ESC [ ... letter) takes no column.
QString WrapPaste(const QString& text, int columns, const Encoding& encoding = Encoding());

// The status line's words for a paste under way (with the characters that
// go as "?", when there are some), one stopped, and those characters alone.
QString PasteProgressText(qsizetype sent, qsizetype total, int unmappable = 0, const Encoding& encoding = Encoding());
QString PasteStoppedText(qsizetype sent, qsizetype total);
// A paste cut off because its page connected anew, again or not at all.
QString PasteCutText(qsizetype sent, qsizetype total);
QString PasteUnmappableText(int count, const Encoding& encoding = Encoding());

// Sends a paste in pieces of at most ChunkBytes, one every IntervalMs, the
// first at once, so that a board keeps up with a long text. A piece never
// ends inside a character of the board's encoding, so stopping leaves none half-sent.
class PastePacer : public QObject {
    Q_OBJECT
public:
    static constexpr int ChunkBytes = 1024;
    static constexpr int IntervalMs = 50;

    explicit PastePacer(QObject* parent = nullptr);

    // Queues `bytes` after what is still waiting; their characters are cut
    // as `encoding` reads them.
    void Start(const std::string& bytes, const Encoding& encoding = Encoding());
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
    Encoding encoding;   // of the board they go to
    qsizetype sent = 0;
    QTimer timer;
};
