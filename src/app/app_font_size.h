// The rules that size the screen font to the page that shows the screen,
// and the screen to the page when the screen follows the window. Pure: the
// caller supplies how big the cell grid is at a given size.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

#include "terminal/screen_buffer.h"

inline constexpr int MinScreenFontSize = 9;  // points; never smaller
inline constexpr int MaxScreenFontSize = 72;  // points the preferences may fix

// The screen's face (and the window's): the Ming face boards are drawn in.
inline const QString ScreenFontFamily = QString::fromUtf8("細明體");

// Pixel size of the screen's cell grid when the screen font has `points`.
using GridMeasure = std::function<QSize(int points)>;

// min(page width, page height) / 43, at least 9, when the grid fits the page
// at that size; otherwise the largest smaller size at which it fits, and 9
// when none does.
int ScreenFontSize(QSize page, const GridMeasure& gridAt);

// The size of a grid of `cols` x `rows` cells for the screen font `family`
// at `points`, from the cell geometry the painter uses, with `lineSpacing`
// pixels added to every row.
QSize ScreenGridSize(const QString& family, int points, int lineSpacing = 0, int cols = ScreenCols,
                     int rows = ScreenRows);

// The screen when it follows the window: as many whole cells as fit in the
// page, from 80 x 24 to 200 x 100, in the font size that gives them.
struct FitGrid {
    int cols = ScreenCols;
    int rows = ScreenRows;
    int points = MinScreenFontSize;
    friend bool operator==(const FitGrid&, const FitGrid&) = default;
};

// Pixel size of one cell (its width and row pitch) at `points`.
using CellMeasure = std::function<QSize(int points)>;

// The cells of `page` at `points`; a page too small for 80 x 24 of them
// takes the largest smaller size at which 80 x 24 fit (9 at the least, where
// the grid may be cut); more than 200 x 100 of them stay 200 x 100.
FitGrid ScreenFitGrid(QSize page, int points, const CellMeasure& cellAt);
