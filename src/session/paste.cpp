// Paste conversion and the pacer that sends a paste piece by piece.
#include "session/paste.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "render/big5.h"  // CodePoints

namespace {

// Line breaks to CR and ESC as the site wants it, in bytes already in the
// board's encoding (our own colour copy, whose lead bytes may look like C1).
template <typename Text, typename Unit>
Text BoardLineEndsAndEscapes(const Text& text, PasteEscape escape) {
    Text board;
    board.reserve(text.size());
    const auto n = text.size();
    for (decltype(text.size()) i = 0; i < n; ++i) {
        const Unit c = text[i];
        // Dropping the CR of a pair and turning the LF into CR gives one Enter: "a CR LF b LF"
        // becomes "a CR b CR". With any escape setting other than CtrlU and Esc, the ESC below is
        // left out.
        if (c == Unit('\r') && i + 1 < n && text[i + 1] == Unit('\n')) continue;  // the LF that follows says it
        if (c == Unit('\n') || c == Unit('\r')) {
            board += Unit('\r');
        } else if (c == Unit('\x1b')) {
            if (escape == PasteEscape::CtrlU) board += Unit('\x15');
            else if (escape == PasteEscape::Esc) board += c;
        } else {
            board += c;
        }
    }
    return board;
}

bool IsLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

// A control character that is neither a line break, a tab nor ESC.
bool IsStrayControl(QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x20 && !IsLineBreak(c) && u != u'\t' && u != 0x1b) || (u >= 0x7f && u <= 0x9f);
}

}  // namespace

PasteConversion::PasteConversion(QString text, PasteEscape escape, bool raw, const Encoding& encoding)
    : text(std::move(text)), escape(escape), raw(raw), encoding(encoding) {}

PasteBytes PasteConversion::Next() {
    // The end is a limit in UTF-16 units and can move on by one below. That step reads text[end -
    // 1] only while text remains after `end`, so an empty text is never indexed.
    qsizetype end = std::min(text.size(), at + PieceChars);
    // A CR and its LF, and a surrogate pair, stay in one piece.
    if (end < text.size() && (text[end - 1] == u'\r' || text[end - 1].isHighSurrogate())) ++end;
    QString board;
    board.reserve(end - at);
    for (; at < end; ++at) {
        const QChar c = text[at];
        // Looks ahead in the whole text, not just this piece, so a CR that ends a piece is still
        // joined to an LF that opens the next.
        if (c == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') continue;  // the LF that follows says it
        if (IsLineBreak(c)) {
            board += u'\r';
        } else if (c == u'\x1b') {
            if (escape == PasteEscape::CtrlU) board += u'\x15';
            else if (escape == PasteEscape::Esc) board += c;
        } else if (raw || !(IsStrayControl(c) || c == u'\t')) {
            board += c;
        } else if (c == u'\t') {
            board += u' ';
        } else if (c.unicode() < 0x20) {
            board += u'^';
            // Adding 0x40 gives the caret letter: Ctrl+C is 0x03, 0x43 is "C", so "^C" goes out as
            // two ordinary characters.
            board += QChar(c.unicode() + 0x40);
        } else if (c.unicode() == 0x7f) {
            board += QStringLiteral("^?");
        }  // C1 controls go nowhere
    }
    // Encoding happens once per piece, which is why a surrogate pair must not be split between
    // pieces: each half would be encoded alone.
    HostText host = encoding.Encode(CodePoints(board));
    return {std::move(host.bytes), host.unmappable};
}

PasteBytes PasteBytesFor(const QString& text, PasteEscape escape, bool raw, const Encoding& encoding) {
    PasteConversion conversion(text, escape, raw, encoding);
    PasteBytes all;
    // An empty text is done at once and gives no bytes. Otherwise the pieces are joined in order
    // and their unmappable counts added.
    while (!conversion.Done()) {
        PasteBytes piece = conversion.Next();
        all.bytes += piece.bytes;
        all.unmappable += piece.unmappable;
    }
    return all;
}

PasteShape ShapeOfPaste(const QString& text) {
    PasteShape shape;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        if (IsLineBreak(c)) ++shape.lines;
        if (IsStrayControl(c)) shape.controls = true;
    }
    // Counts a last line that has no break: "a LF b" gives 2, "a LF" gives 1 and an empty text 0.
    if (!text.isEmpty() && !IsLineBreak(text.back())) ++shape.lines;
    return shape;
}

bool PasteNeedsQuestion(const PasteShape& shape, const PasteQuestionRule& rule) {
    // The limit itself still passes without a question: with moreLinesThan 5, five lines do not
    // ask and six do. Either condition is enough alone.
    return (rule.controls && shape.controls) || (rule.moreLinesThan > 0 && shape.lines > rule.moreLinesThan);
}

QString PasteQuestionText(const PasteShape& shape, bool raw, int unmappable, const Encoding& encoding) {
    QString text = QString::fromUtf8("要貼上這段 %1 行的文字，送給主機嗎？每一行的結尾都會像按下 Enter 一樣送出。").arg(shape.lines);
    if (shape.controls)
        text += raw ? QString::fromUtf8("\n\n其中的控制字元（例如 Ctrl+C）會原樣送出。")
                    : QString::fromUtf8("\n\n其中的控制字元（例如 Ctrl+C）會改成 ^C 這樣看得見的形式送出。");
    if (unmappable > 0) text += QStringLiteral("\n\n") + PasteUnmappableText(unmappable, encoding) + QString::fromUtf8("。");
    return text;
}

QString PasteTooLongText(qsizetype chars) {
    return QString::fromUtf8("要貼上的文字太長（%1 個字元），超過 16 MB 的上限，沒有送出。").arg(chars);
}

QString WrapPaste(const QString& text, int columns, const Encoding& encoding) {
    if (columns <= 0) return text;
    QString wrapped;
    wrapped.reserve(text.size() + text.size() / columns);
    int column = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            wrapped += c;
            column = 0;
            ++i;
            continue;
        }
        // A colour code is copied whole up to its final byte, 0x40 to 0x7e, without touching
        // `column`. If the text ends before that byte, the rest is taken as the code and the clamp
        // keeps `end` inside the text.
        if (c == u'\x1b' && i + 1 < text.size() && text[i + 1] == u'[') {
            qsizetype end = i + 2;
            while (end < text.size() && !(text[end].unicode() >= 0x40 && text[end].unicode() <= 0x7e)) ++end;
            end = std::min(end + 1, text.size());
            wrapped += QStringView(text).sliced(i, end - i);
            i = end;
            continue;
        }
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t code = length == 2 ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
        // Control characters below 0x20, such as a tab or an ESC without "[", keep width 0. On
        // byte-keeping boards the width is the encoded length, at most 2, so a four-byte character
        // counts as two cells.
        int width = 0;
        if (code >= 0x20 && code < 0x80)
            width = 1;
        else if (code >= 0x80)
            width = encoding.KeepsBytes() ? std::min(static_cast<int>(encoding.Encode(std::u32string(1, code)).bytes.size()), 2)
                                          : encoding.CellWidth(code);
        // With 80 columns, a character of width 2 at column 79 would reach 81 and moves to the
        // next line; a line of exactly 80 is not broken. The test for column > 0 avoids an empty
        // line before a character wider than the whole limit.
        if (column + width > columns && column > 0) {
            wrapped += u'\n';
            column = 0;
        }
        wrapped += QStringView(text).sliced(i, length);
        column += width;
        i += length;
    }
    return wrapped;
}

PasteBytes TranscodedBoardBytes(std::string_view bytes, const Encoding& from, const Encoding& to) {
    // The characters' bytes without the escape sequences, and where each sequence stood among them.
    std::string text;
    // Each offset counts bytes of `text`, where the sequences are already gone, so the characters
    // can be decoded unbroken and the sequences put back afterwards.
    std::vector<std::pair<std::size_t, std::string_view>> escapes;
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] != '\x1b') {
            text += bytes[i++];
            continue;
        }
        std::size_t end = i + 1;
        if (end < bytes.size() && bytes[end] == '[') {
            ++end;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        }
        // A sequence without "[" is taken as ESC and the byte after it; an ESC at the very end is
        // taken alone.
        end = std::min(end + 1, bytes.size());
        escapes.emplace_back(text.size(), bytes.substr(i, end - i));
        i = end;
    }
    PasteBytes carried;
    std::u32string run;  // characters since the last sequence
    // Must run before a sequence is written, or characters that stood before it would come out
    // after it.
    const auto flush = [&] {
        const HostText host = to.Encode(run);
        carried.bytes += host.bytes;
        carried.unmappable += host.unmappable;
        run.clear();
    };
    std::size_t next = 0;  // the next sequence
    for (std::size_t at = 0; at < text.size();) {
        // A sequence that stood inside the last character goes after it, before this one.
        for (; next < escapes.size() && escapes[next].first <= at; ++next) {
            flush();
            carried.bytes += escapes[next].second;
        }
        const std::string_view rest = std::string_view(text).substr(at);
        // The loop moves on by this length, so it relies on LengthAt giving at least 1.
        const auto length = static_cast<std::size_t>(from.LengthAt(rest));
        run += from.Decode(rest.substr(0, length));
        at += length;
    }
    flush();
    // Writes the sequences at the end of the text, and one that cut the last character, which the
    // loop had no further turn to place.
    for (; next < escapes.size(); ++next) carried.bytes += escapes[next].second;
    return carried;
}

PasteBytes PasteBytesForBoard(std::string_view bytes, PasteEscape escape, const Encoding& from, const Encoding& to) {
    PasteBytes carried = from.Kind() == to.Kind() ? PasteBytes{std::string(bytes), 0} : TranscodedBoardBytes(bytes, from, to);
    // ESC is changed last because TranscodedBoardBytes finds the colour sequences by it; replaced
    // earlier, they would be converted as text.
    carried.bytes = BoardLineEndsAndEscapes<std::string, char>(carried.bytes, escape);
    return carried;
}

QString PasteProgressText(qsizetype sent, qsizetype total, int unmappable, const Encoding& encoding) {
    QString text = QString::fromUtf8("貼上中 %1 / %2 位元組（Esc 停止）").arg(sent).arg(total);
    if (unmappable > 0) text += QString::fromUtf8("；") + PasteUnmappableText(unmappable, encoding);
    return text;
}

QString PasteStoppedText(qsizetype sent, qsizetype total) {
    return QString::fromUtf8("貼上已停止：送出 %1 / %2 位元組").arg(sent).arg(total);
}

QString PasteCutText(qsizetype sent, qsizetype total) {
    return QString::fromUtf8("連線已更換或中斷，貼上已停止：送出 %1 / %2 位元組").arg(sent).arg(total);
}

QString PasteUnmappableText(int count, const Encoding& encoding) {
    const std::string_view label = encoding.Label();
    return QString::fromUtf8("有 %1 個字元沒有 %2 碼，以 ? 送出")
        .arg(count)
        .arg(QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())));
}

PastePacer::PastePacer(QObject* parent) : QObject(parent) {
    timer.setInterval(IntervalMs);
    connect(&timer, &QTimer::timeout, this, &PastePacer::SendNext);
}

void PastePacer::Start(const std::string& bytes, const Encoding& boardEncoding) {
    if (bytes.empty()) return;
    // A finished paste leaves its bytes and count in place, so Sent() and Total() still tell the
    // result; they are cleared only here. While a paste is under way the new bytes join it and the
    // total grows.
    if (!Running()) {
        pending.clear();
        sent = 0;
    }
    // Applies to all bytes not yet sent, so a paste added to a running one should be in the same
    // encoding.
    encoding = boardEncoding;
    pending.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The timer starts before the first piece because SendNext stops it again when that piece is
    // also the last. If it already runs, the next tick takes the new bytes and the pace is kept.
    if (!timer.isActive()) {
        timer.start();
        SendNext();
    }
}

void PastePacer::Stop() {
    timer.stop();
    if (!Running()) return;
    const qsizetype total = pending.size();
    const qsizetype done = sent;
    // State is cleared before the signal, so a slot finds the pacer idle and may start another
    // paste; the counts were copied for that reason. With nothing waiting, no signal goes out.
    pending.clear();
    sent = 0;
    emit Stopped(done, total);
}

void PastePacer::SendNext() {
    if (!Running()) {
        timer.stop();
        return;
    }
    // Whole characters up to the limit, cut as the board reads them.
    const std::string_view bytes(pending.constData(), static_cast<std::size_t>(pending.size()));
    qsizetype end = sent;
    while (end < pending.size()) {
        const int width = encoding.LengthAt(bytes.substr(static_cast<std::size_t>(end)));
        // With 1023 bytes taken, a two-byte character would make 1025, so the piece ends at 1023
        // and the character opens the next one.
        if (end + width - sent > ChunkBytes) break;
        end += width;
    }
    // The piece is a value of its own, so it stays valid if a slot empties `pending`.
    const QByteArray piece = pending.mid(sent, end - sent);
    sent = end;
    // Position and timer are settled before Chunk goes out, because its slot may call Stop or
    // Start. Stopping the timer afterwards could halt a paste that the slot had just begun.
    if (!Running()) timer.stop();
    emit Chunk(piece);
    if (!pending.isEmpty()) emit Progress(sent, pending.size());  // unless the piece's owner stopped it
}
