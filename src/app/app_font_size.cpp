// ScreenFontSize and ScreenFitGrid: the page-to-font-size and page-to-grid
// rules, and the real grid measure.
#include "app/app_font_size.h"

#include <QFont>
#include <algorithm>

#include "render/painter.h"
#include "terminal/screen_buffer.h"

// Both searches step down one point at a time and stop at the first size that fits, which is
// therefore the largest; at MinScreenFontSize they settle even if the grid does not fit.
int ScreenFontSize(QSize page, const GridMeasure& gridAt) {
    // A 1290 x 860 page starts at 860 / 43 = 20 points; a height of 300 gives 6, raised to 9, and
    // skips the loop.
    const int preferred = std::max(std::min(page.width(), page.height()) / 43, MinScreenFontSize);
    for (int points = preferred; points > MinScreenFontSize; --points) {
        const QSize grid = gridAt(points);
        if (grid.width() <= page.width() && grid.height() <= page.height()) return points;
    }
    return MinScreenFontSize;
}

QSize ScreenGridSize(const QString& family, int points, int lineSpacing, int cols, int rows) {
    QFont font(family);
    font.setPointSize(points);
    const CellGeometry cells = MeasureCells(font, lineSpacing);
    return {cols * cells.cellWidth, rows * cells.rowPitch};
}

FitGrid ScreenFitGrid(QSize page, int points, const CellMeasure& cellAt) {
    for (int size = std::clamp(points, MinScreenFontSize, MaxScreenFontSize);; --size) {
        const QSize cell = cellAt(size);
        const int cols = cell.width() > 0 ? page.width() / cell.width() : 0;
        const int rows = cell.height() > 0 ? page.height() / cell.height() : 0;
        // The size test is what ends the loop. At 9 points, 70 columns that fit are still raised
        // to 80.
        if ((cols >= ScreenCols && rows >= ScreenRows) || size <= MinScreenFontSize)
            return {std::clamp(cols, ScreenCols, MaxScreenCols), std::clamp(rows, ScreenRows, MaxScreenRows), size};
    }
}
