// Characters drawn as shapes rather than font glyphs: block elements and
// shades, the four corner triangles and the box-drawing lines. A font draws
// them short of the cell's edges, so board art shows seams; a shape reaches
// every edge of the cells it is given, at any size. Knows nothing of the
// screen, its encodings or where the cells stand.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// U+2500..U+257F (box drawing), U+2580..U+259F (blocks, shades,
// quadrants) and ◢◣◤◥ (U+25E2..U+25E5).
bool IsShapeCharacter(char32_t c);

// Draws the shape of `c` over `cells` (the cells the character covers, its
// fill already drawn) in `colour`. Halves and quarters split the cells at
// the same pixel whatever the character, so that neighbours meet exactly.
void DrawShape(QPainter& painter, char32_t c, const QRect& cells, const QColor& colour);
