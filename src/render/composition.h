// The input method's composing text laid over the screen's cells and drawn
// there: which cells each character takes, where the caret stands, colours.
// Knows nothing of windows, input-method events or the screen model's bytes.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <vector>

#include "render/painter.h"
#include "terminal/screen_buffer.h"

class QPainter;

// Cells a character takes on the screen: 2 for East Asian wide, fullwidth
// and ambiguous characters (the board shows every character of its
// double-byte code over two cells), 0 for combining marks, 1 otherwise.
int CellsOf(char32_t code);

// What the input method is composing, in the terms the overlay needs.
struct ComposingText {
    // A segment the input method marks (its selected part). An invalid
    // colour means "not given": the composition's own one of the other role
    // is used, so a segment marked without colours still stands out.
    struct Highlight {
        int start = 0;   // index into text
        int length = 0;
        QColor fill;
        QColor glyph;
    };

    QString text;
    int caret = 0;  // index into text
    bool caretVisible = true;
    std::vector<Highlight> highlights;
};

// One character of the composition on the screen.
struct ComposedChar {
    int start = 0;   // index into the text
    int length = 0;  // its code units, combining marks included
    int row = 0;
    int col = 0;
    int cells = 1;
};

struct ComposedLayout {
    std::vector<ComposedChar> chars;
    int caretRow = 0;  // the cell the caret stands in
    int caretCol = 0;
};

// Lays `text` out from (row, col) on: a character that does not fit in the
// rest of the row starts the next one; a composition that would run past
// the last row moves up as far as needed (never above row 0). The screen
// is `rows` x `cols`.
ComposedLayout LayOutComposition(const QString& text, int caret, int row, int col, int rows = ScreenRows,
                                 int cols = ScreenCols);

// The composition's colours: the cursor cell's own, reversed; where those
// would be one colour, silver with black text.
struct ComposingLook {
    QColor fill;
    QColor glyph;
};
ComposingLook LookForComposition(const CellAttr& cursorCell);

// Draws the laid-out composition in `font`, every cell filled and underlined.
void PaintComposition(QPainter& canvas, const QFont& font, const CellGeometry& cells, const ComposingText& composing,
                      const ComposedLayout& layout, const ComposingLook& look);
