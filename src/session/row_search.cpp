// Each row decoded as the screen pairs it, searched, and the match's
// characters turned back into their cells.
#include "session/row_search.h"

#include <QRegularExpression>
#include <string>

#include "session/screen_links.h"

namespace {

// Plain text is escaped, so "a.b" finds "A.B" but not "axb"; a regular expression keeps its own
// case rules and is case-sensitive unless it says otherwise.
QRegularExpression PatternFor(const QString& pattern, bool regex) {
    if (regex) return QRegularExpression(pattern);
    return QRegularExpression(QRegularExpression::escape(pattern), QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

QString SearchPatternError(const QString& pattern, bool regex) {
    const QRegularExpression expression = PatternFor(pattern, regex);
    return expression.isValid() ? QString() : expression.errorString();
}

std::vector<RowMatch> FindInRows(std::span<const KeptRow> rows, const QString& pattern, bool regex) {
    std::vector<RowMatch> matches;
    const QRegularExpression expression = PatternFor(pattern, regex);
    // An empty pattern is valid, so SearchPatternError reports nothing for it, yet it finds no
    // rows here.
    if (pattern.isEmpty() || !expression.isValid()) return matches;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RowChars chars = DecodeKeptRow(rows[r]);
        // The row's text, and for each of its UTF-16 units the character it belongs to.
        QString text;
        std::vector<int> characterOf;
        for (int i = 0; i < chars.count; ++i) {
            const QString character = QString::fromUcs4(&chars.chars[i].code, 1);
            text += character;
            // A code above U+FFFF takes two UTF-16 units, so its index goes in twice: "a", such a
            // character and "b" give 0, 1, 1, 2.
            characterOf.insert(characterOf.end(), static_cast<std::size_t>(character.size()), i);
        }
        for (auto it = expression.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // A pattern like "x*" can match nothing; at the row's start capturedEnd() - 1 would
            // then index -1.
            if (match.capturedLength() == 0) continue;
            const ScreenChar& first = chars.chars[characterOf[static_cast<std::size_t>(match.capturedStart())]];
            const ScreenChar& last = chars.chars[characterOf[static_cast<std::size_t>(match.capturedEnd() - 1)]];
            // The end is exclusive: a last character two cells wide at column 4 gives 6.
            matches.push_back({static_cast<int>(r), first.col, last.col + last.width});
        }
    }
    return matches;
}
