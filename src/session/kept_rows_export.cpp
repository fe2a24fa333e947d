// Writing kept rows as text, ANSI and HTML.
#include "session/kept_rows_export.h"

#include <QStringList>
#include <memory>
#include <vector>

#include "render/painter.h"
#include "session/screen_links.h"

namespace {

// A blank that shows nothing but the screen's black: dropped at a row's end.
bool ShowsNothing(const KeptCell& cell) {
    // The glyph colour, brightness and blink are not looked at because a blank draws no glyph.
    // Reverse paints the foreground colour across the cell and an underline runs under a blank
    // too, so either one keeps the cell.
    const CellAttr attr = KeptAttr(cell);
    return cell.byte == ' ' && attr.bg == DefaultAttr.bg && !attr.reverse && !attr.underline;
}

// Scans back from the last cell, so blanks between shown cells stay and a wholly blank row gives
// 0. RowsAnsi and RowsHtml both cut their rows here; RowsPlainText trims by itself and drops
// coloured blanks as well.
std::size_t ShownEnd(const KeptRow& row) {
    std::size_t end = row.cells.size();
    while (end > 0 && ShowsNothing(row.cells[end - 1])) --end;
    return end;
}

// The colours a cell is drawn in, reverse and conceal applied.
struct Look {
    QColor fg;
    QColor bg;
    bool underline = false;
    bool blink = false;
    bool operator==(const Look&) const = default;
};

Look LookOf(const CellAttr& attr) {
    Look look{ForegroundColor(attr), BackgroundColor(attr.bg), attr.underline != 0, attr.blink != 0};
    if (attr.reverse) std::swap(look.fg, look.bg);
    // Has to follow the swap: hidden text takes the background really drawn behind it, which in a
    // reversed cell is the former foreground.
    if (attr.conceal) look.fg = look.bg;
    return look;
}

QString Style(const Look& look, const QColor& rightBg) {
    QString style = QStringLiteral("color:%1;background-color:%2").arg(look.fg.name(), look.bg.name());
    // Both colour stops stand at 50%, which gives a hard edge in the middle of the character
    // instead of a fade. With equal backgrounds the plain background-color is enough.
    if (rightBg != look.bg)
        style += QStringLiteral(";background-image:linear-gradient(to right,%1 50%,%2 50%)")
                     .arg(look.bg.name(), rightBg.name());
    if (look.underline) style += QStringLiteral(";text-decoration:underline");
    return style;
}

}  // namespace

// Colours are pushed as they stand, so fg and bg must hold SGR parameter numbers. Going from
// bright to not bright while fg stays 31, with 31 not the default, gives "ESC[0;31m": the reset
// also lost the colour, so it is sent again.
std::string SgrChange(const CellAttr& now, const CellAttr& next) {
    CellAttr base = now;
    std::vector<int> codes;
    if ((now.bright && !next.bright) || (now.underline && !next.underline) || (now.blink && !next.blink) ||
        (now.reverse && !next.reverse)) {
        codes.push_back(0);
        // From here on the comparison is with what the reset leaves, not with `now`; otherwise a
        // rendition or colour that both looks share would be lost.
        base = DefaultAttr;
    }
    if (next.bright && !base.bright) codes.push_back(1);
    if (next.underline && !base.underline) codes.push_back(4);
    if (next.blink && !base.blink) codes.push_back(5);
    if (next.reverse && !base.reverse) codes.push_back(7);
    if (next.fg != base.fg) codes.push_back(next.fg);
    if (next.bg != base.bg) codes.push_back(next.bg);
    if (codes.empty()) return {};
    // A reset alone is written without its parameter, since an empty SGR means 0.
    if (codes == std::vector<int>{0}) return "\x1b[m";
    std::string sgr = "\x1b[";
    for (std::size_t i = 0; i < codes.size(); ++i) sgr += (i ? ";" : "") + std::to_string(codes[i]);
    return sgr + "m";
}

QString RowsPlainText(std::span<const KeptRow> rows) {
    QString text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::u32string characters = CharactersText(KeptRowCharacters(rows[i]));
        QString line = QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size()));
        // A row the text ran on from keeps its blanks: they are inside the line.
        const bool runsOn = i + 1 < rows.size() && rows[i + 1].continues;
        while (!runsOn && !line.isEmpty() && line.back() == u' ') line.chop(1);
        // The break is written before a row, not after it, so the text has no final line break and
        // the first row's `continues` has no effect. Rows "abc", "def" (continuing) and "g" give
        // "abcdef", a line break, then "g".
        if (i > 0 && !rows[i].continues) text += u'\n';
        text += line;
    }
    return text;
}

QByteArray RowsAnsi(std::span<const KeptRow> rows) {
    QByteArray out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += '\n';
        const KeptRow& row = rows[i];
        // Each row starts from the default look because the row before it ended in a reset if it
        // had set anything. A single line can therefore be cut out and still show its own colours.
        CellAttr look = DefaultAttr;
        const std::size_t end = ShownEnd(row);
        auto lookTo = [&](std::size_t c) {
            const CellAttr next = KeptAttr(row.cells[c]);
            out += SgrChange(look, next);
            look = next;
        };
        // Goes cell by cell, so a change of look can be written between the two bytes of one
        // character.
        if (row.encoding.KeepsBytes()) {
            std::size_t next = 0;  // in row.characters
            for (std::size_t c = 0; c < end; ++c) {
                lookTo(c);
                if (!(row.cells[c].flags & KeptFlags::FourBytes)) {
                    out += static_cast<char>(row.cells[c].byte);
                } else if (next < row.characters.size()) {  // a four-byte character goes whole at its first cell
                    // `next` moves on at each flagged cell, also at those that write nothing, to
                    // keep row.characters in step with the cells. Only the entry marked
                    // FirstCellOfFour writes the character's bytes; the mark is masked off before
                    // encoding.
                    const char32_t four = row.characters[next++];
                    if (four & FirstCellOfFour) out += row.encoding.Encode(std::u32string(1, four & CodeOfFour)).bytes;
                }
            }
        } else {  // the characters in UTF-8, as the board sent them
            for (const RowCharacter& ch : KeptRowCharacters(row)) {
                if (static_cast<std::size_t>(ch.col) >= end) break;
                // The look comes from the character's first cell alone: its UTF-8 bytes belong
                // together and leave no place for a change between halves.
                lookTo(static_cast<std::size_t>(ch.col));
                out += row.encoding.Encode(CharactersText({ch})).bytes;
            }
        }
        if (!(look == DefaultAttr)) out += "\x1b[m";
    }
    return out;
}

QString RowsHtml(std::span<const KeptRow> rows, const QString& title, const QString& fontFamily) {
    std::vector<RowChars> decoded;
    decoded.reserve(rows.size());
    // All rows are decoded before the first is written, because a link may have spans on several
    // rows and FindLinks needs them together.
    for (const KeptRow& row : rows) decoded.push_back(DecodeKeptRow(row));
    const std::vector<Link> links = FindLinks(decoded);
    // The link each cell opens, if any.
    auto linkAt = [&](int row, int col) -> const Link* {
        // Spans are half open, `end` being the first column past the link. The pointer leads into
        // `links`, which stays unchanged while the page is built, so comparing pointers tells one
        // link from another.
        for (const Link& link : links)
            for (const LinkSpan& span : link.spans)
                if (span.row == row && col >= span.first && col < span.end) return &link;
        return nullptr;
    };

    // Both values are filled in by one arg() call, so a "%2" inside the title stays text. Quotes
    // are taken out of the font name because it is written between quotes, with monospace as the
    // fallback after it.
    QString html = QStringLiteral(
                       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
                       "<style>body{background:#000;color:#c0c0c0;margin:8px}"
                       "pre{font-family:%2monospace;line-height:1.2;margin:0}a{color:inherit}"
                       ".blink{animation:blink 1s steps(1) infinite}@keyframes blink{50%{opacity:0}}</style>\n"
                       "</head><body><pre>")
                       .arg(title.toHtmlEscaped(),
                            fontFamily.isEmpty() ? QString() : u'"' + QString(fontFamily).remove(u'"').toHtmlEscaped() + QStringLiteral("\","));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) html += u'\n';
        const KeptRow& row = rows[r];
        const RowChars& chars = decoded[r];
        std::vector<CellMarks> marksAt(row.cells.size());  // combining marks drawn with the character
        // Indexed by column, so a character's column must lie inside row.cells. Cells without an
        // entry keep default marks.
        if (!row.characters.empty())
            for (const RowCharacter& ch : KeptRowCharacters(row)) marksAt[static_cast<std::size_t>(ch.col)] = ch.marks;
        const std::size_t end = ShownEnd(row);
        const Link* openLink = nullptr;
        QString openStyle;  // of the span open now; empty when none is
        auto closeSpan = [&] {
            if (!openStyle.isEmpty()) html += QStringLiteral("</span>");
            openStyle.clear();
        };
        for (int i = 0; i < chars.count && static_cast<std::size_t>(chars.chars[i].col) < end; ++i) {
            const ScreenChar& ch = chars.chars[i];
            const Link* link = linkAt(static_cast<int>(r), ch.col);
            // Spans are nested inside links, so the span must close before the link's tag does.
            // Clearing openStyle also makes the next character open a new span inside the new
            // link.
            if (link != openLink) {
                closeSpan();
                if (openLink) html += QStringLiteral("</a>");
                if (link) html += QStringLiteral("<a href=\"%1\">").arg(QString::fromStdString(link->target).toHtmlEscaped());
                openLink = link;
            }
            const Look look = LookOf(KeptAttr(row.cells[ch.col]));
            // The second cell is read only if the row has one; a wide character in the last column
            // uses its own background for both halves.
            const QColor rightBg =
                ch.width == 2 && ch.col + 1u < row.cells.size() ? LookOf(KeptAttr(row.cells[ch.col + 1])).bg : look.bg;
            // The whole tag serves as the key, so a change in blink starts a new span just as a
            // colour does, while neighbours of the same look share one.
            const QString style = QStringLiteral("<span style=\"%1\"%2>")
                                      .arg(Style(look, rightBg), look.blink ? QStringLiteral(" class=\"blink\"") : QString());
            if (style != openStyle) {
                closeSpan();
                html += style;
                openStyle = style;
            }
            html += QString::fromStdU32String(CharactersText({RowCharacter{ch.col, ch.width, ch.code, marksAt[ch.col]}}))
                        .toHtmlEscaped();
        }
        // Nothing stays open across rows: a link that runs over two rows gets an anchor of its own
        // in each.
        closeSpan();
        if (openLink) html += QStringLiteral("</a>");
    }
    html += QStringLiteral("</pre></body></html>\n");
    return html;
}
