// Paste conversion and the pacer that sends a paste piece by piece.
#include "session/paste.h"

#include <algorithm>

#include "render/big5.h"

namespace {

// Line breaks to CR and ESC as the site wants it, for text or for bytes.
template <typename Text, typename Unit>
Text BoardLineEndsAndEscapes(const Text& text, PasteEscape escape) {
    Text board;
    board.reserve(text.size());
    const auto n = text.size();
    for (decltype(text.size()) i = 0; i < n; ++i) {
        const Unit c = text[i];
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

}  // namespace

PasteBytes PasteBytesFor(const QString& text, PasteEscape escape, const Encoding& encoding) {
    HostText host = encoding.Encode(CodePoints(BoardLineEndsAndEscapes<QString, QChar>(text, escape)));
    return {std::move(host.bytes), host.unmappable};
}

QString WrapPaste(const QString& text, int columns) {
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
        if (c == u'\x1b' && i + 1 < text.size() && text[i + 1] == u'[') {
            qsizetype end = i + 2;
            while (end < text.size() && !(text[end].unicode() >= 0x40 && text[end].unicode() <= 0x7e)) ++end;
            end = std::min(end + 1, text.size());
            wrapped += QStringView(text).sliced(i, end - i);
            i = end;
            continue;
        }
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        // A board column per byte: ASCII takes one, everything else a Big5 pair.
        const int width = c.unicode() < 0x20 ? 0 : c.unicode() < 0x80 ? 1 : 2;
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

PasteBytes PasteBytesForBoard(std::string_view bytes, PasteEscape escape) {
    return {BoardLineEndsAndEscapes<std::string, char>(std::string(bytes), escape), 0};
}

QString PasteProgressText(qsizetype sent, qsizetype total) {
    return QString::fromUtf8("貼上中 %1 / %2 位元組（Esc 停止）").arg(sent).arg(total);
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

void PastePacer::Start(const std::string& bytes) {
    if (bytes.empty()) return;
    if (!Running()) {
        pending.clear();
        sent = 0;
    }
    pending.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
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
    pending.clear();
    sent = 0;
    emit Stopped(done, total);
}

void PastePacer::SendNext() {
    if (!Running()) {
        timer.stop();
        return;
    }
    // Whole characters up to the limit, paired as the screen pairs bytes.
    const std::string_view bytes(pending.constData(), static_cast<std::size_t>(pending.size()));
    qsizetype end = sent;
    while (end < pending.size()) {
        const int width = CharWidthAt(bytes, static_cast<std::size_t>(end));
        if (end + width - sent > ChunkBytes) break;
        end += width;
    }
    const QByteArray piece = pending.mid(sent, end - sent);
    sent = end;
    if (!Running()) timer.stop();
    emit Chunk(piece);
    if (!pending.isEmpty()) emit Progress(sent, pending.size());  // unless the piece's owner stopped it
}
