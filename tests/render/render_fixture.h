// Shared helpers of the painter tests: the offscreen application, the screen
// font, small screens and pixel probes. Knows nothing of any window.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <functional>
#include <memory>

#include "render/painter.h"

// The application object the painter needs for fonts; made once, on the
// offscreen platform, with the face substitutions installed.
void EnsureApplication();

// "細明體" at the given point size, as the window asks for it.
QFont ScreenFont(int pointSize = 18);

inline constexpr QSize TestArea(983, 689);

// A cleared screen (spaces in the default colours, rowLength 0).
std::unique_ptr<ScreenBuffer> BlankScreen();

// Puts bytes into a row from column `col` with one attribute and raises
// rowLength to one past the last of them.
void Put(ScreenBuffer& screen, int row, int col, std::string_view bytes, CellAttr attr = DefaultAttr);

QImage Paint(const ScreenBuffer& screen, bool blinkVisible = true, int pointSize = 18);

// Pixel probes over a rectangle of the image (clipped to it).
bool AnyPixel(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& test);
bool AllPixels(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& test);
inline auto Is(QRgb colour) {
    return [colour](QRgb p) { return qRed(p) == qRed(colour) && qGreen(p) == qGreen(colour) && qBlue(p) == qBlue(colour); };
}

// The rectangle of a cell's whole band, and of the two pixel lines under the
// glyph band that only ever show the cell's background.
QRect CellRect(const CellGeometry& g, int row, int col, int columns = 1);
QRect UnderGlyphRect(const CellGeometry& g, int row, int col, int columns = 1);
