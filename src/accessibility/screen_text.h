// The screen as a screen reader reads it: its rows as the row text reads them,
// joined by line breaks, trailing blanks dropped (on the cursor's row, only
// those after the cursor), with the way between text offsets and cells, and
// between UTF-16 offsets and the characters (code points) screen readers count.
// Reads a ScreenBuffer; knows nothing of widgets or of how the text is announced.
#pragma once

#include <QAccessible>
#include <QString>
#include <optional>
#include <cstdint>
#include <vector>

#include "session/selection.h"
#include "terminal/screen_buffer.h"

// A stretch of the text: offsets from `start` up to, not including, `end`.
struct TextSpan {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// Whether a character (code point) starts at unit `unit` of `text`: the
// second unit of a surrogate pair starts none.
bool StartsCodePoint(QStringView text, qsizetype unit);
// How many characters (code points) screen readers count in `text`.
int CharacterCount(QStringView text);

// Offsets below are UTF-16 units of Text() unless they say characters.
class ScreenText {
public:
    explicit ScreenText(const ScreenBuffer& screen);

    const QString& Text() const { return text; }
    int Length() const { return static_cast<int>(text.size()); }
    // Offset of the host cursor's character (the row's end when it is past the text).
    int Caret() const { return caret; }
    CellPos Cursor() const { return cursor; }

    // The character covering a cell; a cell past the row's text gives the
    // row's end (its line break).
    int OffsetAt(CellPos cell) const;
    // The first cell of the character at `offset` and how many cells it takes
    // (0 for a line break or the end of the text).
    CellPos CellOf(int offset) const;
    int WidthOf(int offset) const;
    // Whether a character starts at `offset`: not between the units of one
    // character (a surrogate pair, a base and its combining mark, the units
    // one double-byte character decoded to). The start and end of the text
    // and line breaks are starts.
    bool StartsCharacter(int offset) const;
    // The text's rows: row `row` spans [RowStart, RowEnd), its line break at RowEnd.
    int RowStart(int row) const { return rowStart[row]; }
    int RowEnd(int row) const { return rowStart[row] + rowLength[row]; }
    QString Row(int row) const { return text.mid(rowStart[row], rowLength[row]); }
    int RowOf(int offset) const;
    // The screen's rows, each a line of the text.
    int Rows() const { return static_cast<int>(rowStart.size()); }

    // Screen readers count characters, where a character outside the basic
    // plane (an emoji, 𠮷) is two units: the text's length in characters,
    // the character a unit offset falls in, and where a character starts.
    int Characters() const { return static_cast<int>(characterStarts.size()) - 1; }
    int CharacterOf(int offset) const;
    int OffsetOfCharacter(int character) const;

    // The character, word (a run of non-blank characters, or of blanks) or
    // line (with its line break) around `offset`; sentences and paragraphs
    // are lines, NoBoundary the whole text. Empty at the end of the text,
    // except for a line: the last one.
    TextSpan SpanAt(int offset, QAccessible::TextBoundaryType boundary) const;

private:
    struct Place {
        std::int16_t row;
        std::int16_t col;
        std::int16_t width;
    };
    QString text;
    std::vector<Place> places;  // one per UTF-16 unit of `text`
    std::vector<int> rowStart;
    std::vector<int> rowLength;
    std::vector<int> characterStarts;  // the offset of each character, then the text's length
    int caret = 0;
    CellPos cursor;
};
