// The screen's text for screen readers, decoded a character at a time so
// that each character keeps the cells it came from.
#include "accessibility/screen_text.h"

#include <algorithm>

#include "encoding/row_text.h"

ScreenText::ScreenText(const ScreenBuffer& screen)
    : rowStart(static_cast<std::size_t>(screen.Rows()), 0), rowLength(static_cast<std::size_t>(screen.Rows()), 0) {
    const int rows = screen.Rows(), cols = screen.Cols();
    cursor = {std::clamp<int>(screen.cursorRow, 0, rows - 1), std::clamp<int>(screen.cursorCol, 0, cols - 1)};
    text.reserve(rows * (cols + 1));
    places.reserve(static_cast<std::size_t>(rows * (cols + 1)));
    const PairStarts starts = FindPairStarts(screen);
    for (int row = 0; row < rows; ++row) {
        rowStart[row] = static_cast<int>(text.size());
        int kept = 0;    // the row's length without its trailing blanks
        int endCol = 0;  // the column after its last kept character
        for (const RowCharacter& c : RowCharacters(screen, row, starts)) {
            // A character split across the row end above was read there.
            if (c.part == CharacterPart::RightHalf) continue;
            const int width = c.cells;
            const std::size_t col = static_cast<std::size_t>(c.col + c.cells);
            QString character = QString::fromStdU32String(CharactersText({c}));
            // Control bytes the host left in cells read as blanks: a line break
            // or a NUL in the text would break its rows or its D-Bus strings.
            for (QChar& unit : character)
                if (unit.unicode() < 0x20 || unit.unicode() == 0x7F) unit = u' ';
            for (qsizetype unit = 0; unit < character.size(); ++unit)
                places.push_back({static_cast<std::int16_t>(row), static_cast<std::int16_t>(c.col),
                                  static_cast<std::int16_t>(width)});
            text += character;
            // Blanks before the cursor stay: what is typed there lands after them.
            if (character != u" " || (row == cursor.row && static_cast<int>(col) <= cursor.col)) {
                kept = static_cast<int>(text.size()) - rowStart[row];
                endCol = static_cast<int>(col);
            }
        }
        text.truncate(rowStart[row] + kept);
        places.resize(static_cast<std::size_t>(text.size()));
        rowLength[row] = kept;
        if (row + 1 < rows) {
            // The line break stands in the cell after the row's text.
            text += u'\n';
            places.push_back({static_cast<std::int16_t>(row), static_cast<std::int16_t>(std::min(endCol, cols - 1)), 0});
        }
    }
    caret = OffsetAt(cursor);
    characterStarts.reserve(text.size() + 1);
    for (qsizetype unit = 0; unit < text.size(); ++unit)
        if (StartsCodePoint(text, unit)) characterStarts.push_back(static_cast<int>(unit));
    characterStarts.push_back(static_cast<int>(text.size()));
}

bool StartsCodePoint(QStringView text, qsizetype unit) {
    return !(unit > 0 && text[unit].isLowSurrogate() && text[unit - 1].isHighSurrogate());
}

int CharacterCount(QStringView text) {
    int count = 0;
    for (qsizetype unit = 0; unit < text.size(); ++unit) count += StartsCodePoint(text, unit) ? 1 : 0;
    return count;
}

int ScreenText::CharacterOf(int offset) const {
    // The last character that starts at or before the offset.
    offset = std::clamp(offset, 0, Length());
    const auto after = std::upper_bound(characterStarts.begin(), characterStarts.end(), offset);
    return static_cast<int>(after - characterStarts.begin()) - 1;
}

int ScreenText::OffsetOfCharacter(int character) const {
    return characterStarts[static_cast<std::size_t>(std::clamp(character, 0, Characters()))];
}

int ScreenText::OffsetAt(CellPos cell) const {
    const int row = std::clamp(cell.row, 0, Rows() - 1);
    for (int offset = rowStart[row]; offset < RowEnd(row); ++offset) {
        const Place& p = places[static_cast<std::size_t>(offset)];
        if (cell.col < p.col + p.width) return offset;
    }
    return RowEnd(row);
}

int ScreenText::RowOf(int offset) const {
    offset = std::clamp(offset, 0, Length());
    // The last row whose start is at or before the offset.
    const auto after = std::upper_bound(rowStart.begin(), rowStart.end(), offset);
    return static_cast<int>(after - rowStart.begin()) - 1;
}

CellPos ScreenText::CellOf(int offset) const {
    if (offset < 0 || offset >= Length()) {
        const int last = Rows() - 1;
        return {last, rowLength[last] == 0 ? 0 : CellOf(RowEnd(last) - 1).col + WidthOf(RowEnd(last) - 1)};
    }
    const Place& p = places[static_cast<std::size_t>(offset)];
    return {p.row, p.col};
}

int ScreenText::WidthOf(int offset) const {
    return offset < 0 || offset >= Length() ? 0 : places[static_cast<std::size_t>(offset)].width;
}

bool ScreenText::StartsCharacter(int offset) const {
    if (offset <= 0 || offset >= Length()) return true;
    if (text[offset] == u'\n' || text[offset - 1] == u'\n') return true;
    // All the units of one character stand in its first cell.
    return !(CellOf(offset) == CellOf(offset - 1));
}

TextSpan ScreenText::SpanAt(int offset, QAccessible::TextBoundaryType boundary) const {
    const int length = Length();
    offset = std::clamp(offset, 0, length);
    switch (boundary) {
    case QAccessible::NoBoundary:
        return {0, length};
    case QAccessible::LineBoundary:
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary: {
        const int row = RowOf(offset);
        return {rowStart[row], row + 1 < Rows() ? rowStart[row + 1] : length};
    }
    case QAccessible::WordBoundary: {
        if (offset == length) return {offset, offset};
        // Runs of non-blank characters are words; a run of blanks stands alone.
        // A line break stands alone.
        const auto kind = [this](int i) { return text[i] == u'\n' ? 0 : text[i] == u' ' ? 1 : 2; };
        const int k = kind(offset);
        int start = offset, end = offset + 1;
        while (k != 0 && start > 0 && kind(start - 1) == k) --start;
        while (k != 0 && end < length && kind(end) == k) ++end;
        return {start, end};
    }
    case QAccessible::CharBoundary:
        break;
    }
    if (offset == length) return {offset, offset};
    int start = offset, end = offset + 1;
    while (!StartsCharacter(start)) --start;
    while (!StartsCharacter(end)) ++end;
    return {start, end};
}
