// The rule that sizes the screen font to the page that shows the screen.
// Pure: the caller supplies how big the cell grid is at a given size.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

#include "terminal/screen_buffer.h"

inline constexpr int MinScreenFontSize = 9;  // points; never smaller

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
