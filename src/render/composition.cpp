// The composing text over the screen's cells: layout by East Asian width,
// wrapping at the row's end, and drawing in the screen font. Knows nothing of
// windows, input-method events or the connection.
#include "render/composition.h"

#include <unicode/uchar.h>

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

int CellsOf(char32_t code) {
    const auto category = u_charType(static_cast<UChar32>(code));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
    switch (u_getIntPropertyValue(static_cast<UChar32>(code), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
    case U_EA_AMBIGUOUS:
        return 2;
    default:
        return 1;
    }
}

ComposedLayout LayOutComposition(const QString& text, int caret, int row, int col, int rows, int cols) {
    ComposedLayout layout;
    row = std::clamp(row, 0, rows - 1);
    col = std::clamp(col, 0, cols - 1);
    const int size = static_cast<int>(text.size());
    for (int i = 0; i < size;) {
        char32_t code = text[i].unicode();
        int units = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        const int cells = CellsOf(code);
        if (cells == 0 && !layout.chars.empty()) {
            // A combining mark goes with the character before it.
            layout.chars.back().length += units;
        } else {
            const int width = std::max(cells, 1);
            if (col + width > cols) {
                ++row;
                col = 0;
            }
            layout.chars.push_back({i, units, row, col, width});
            col += width;
        }
        i += units;
    }

    // The caret stands in the cell of the character it is before, or in the
    // cell after the last one.
    caret = std::clamp(caret, 0, size);
    const auto before =
        std::find_if(layout.chars.begin(), layout.chars.end(), [&](const ComposedChar& c) { return c.start + c.length > caret; });
    if (before != layout.chars.end()) {
        layout.caretRow = before->row;
        layout.caretCol = before->col;
    } else if (col >= cols) {
        layout.caretRow = row + 1;
        layout.caretCol = 0;
    } else {
        layout.caretRow = row;
        layout.caretCol = col;
    }

    // Kept on the screen: the rows past the last one move up.
    const int firstRow = layout.chars.empty() ? layout.caretRow : layout.chars.front().row;
    const int lastRow = layout.chars.empty() ? layout.caretRow : std::max(layout.chars.back().row, layout.caretRow);
    const int up = std::clamp(lastRow - (rows - 1), 0, firstRow);
    for (ComposedChar& c : layout.chars) c.row -= up;
    layout.caretRow -= up;
    return layout;
}

ComposingLook LookForComposition(const CellAttr& cursorCell) {
    const QColor text = ForegroundColor(cursorCell);
    const QColor back = BackgroundColor(cursorCell.bg);
    ComposingLook look = cursorCell.reverse ? ComposingLook{back, text} : ComposingLook{text, back};
    if (look.fill == look.glyph) look = {QColor(192, 192, 192), QColor(Qt::black)};
    return look;
}

void PaintComposition(QPainter& canvas, const QFont& font, const CellGeometry& cells, const ComposingText& composing,
                      const ComposedLayout& layout, const ComposingLook& look) {
    const int ascent = QFontMetrics(font).ascent();
    canvas.save();
    canvas.setFont(font);
    for (const ComposedChar& c : layout.chars) {
        ComposingLook charLook = look;
        for (const ComposingText::Highlight& h : composing.highlights)
            if (c.start < h.start + h.length && h.start < c.start + c.length)
                charLook = {h.fill.isValid() ? h.fill : look.glyph, h.glyph.isValid() ? h.glyph : look.fill};
        const QRect box(c.col * cells.cellWidth, c.row * cells.rowPitch, c.cells * cells.cellWidth, cells.rowPitch);
        const int baseline = box.top() + ascent;
        canvas.fillRect(box, charLook.fill);
        // A glyph wider than its cells must not reach into the next character.
        canvas.setClipRect(box);
        canvas.setPen(charLook.glyph);
        canvas.drawText(QPoint(box.left(), baseline), composing.text.mid(c.start, c.length));
        canvas.setClipping(false);
        canvas.fillRect(QRect(box.left(), baseline, box.width(), 1), charLook.glyph);
    }
    canvas.restore();
}
