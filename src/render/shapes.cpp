// Block elements, shades, corner triangles and box-drawing lines as filled
// rectangles and polygons on the pixel grid, without antialiasing.
#include "render/shapes.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <array>

namespace {

// Arms of each box-drawing character from U+2500, as "URDL" (up, right,
// down, left): 0 none, 1 light, 2 heavy, 3 double. Arcs are drawn as corners.
constexpr const char* BoxArms[0x80] = {
    "0101", "0202", "1010", "2020", "0101", "0202", "1010", "2020",  // U+2500
    "0101", "0202", "1010", "2020", "0110", "0210", "0120", "0220",  // U+2508
    "0011", "0012", "0021", "0022", "1100", "1200", "2100", "2200",  // U+2510
    "1001", "1002", "2001", "2002", "1110", "1210", "2110", "1120",  // U+2518
    "2120", "2210", "1220", "2220", "1011", "1012", "2011", "1021",  // U+2520
    "2021", "2012", "1022", "2022", "0111", "0112", "0211", "0212",  // U+2528
    "0121", "0122", "0221", "0222", "1101", "1102", "1201", "1202",  // U+2530
    "2101", "2102", "2201", "2202", "1111", "1112", "1211", "1212",  // U+2538
    "2111", "1121", "2121", "2112", "2211", "1122", "1221", "2212",  // U+2540
    "1222", "2122", "2221", "2222", "0101", "0202", "1010", "2020",  // U+2548
    "0303", "3030", "0310", "0130", "0330", "0013", "0031", "0033",  // U+2550
    "1300", "3100", "3300", "1003", "3001", "3003", "1310", "3130",  // U+2558
    "3330", "1013", "3031", "3033", "0313", "0131", "0333", "1303",  // U+2560
    "3101", "3303", "1313", "3131", "3333", "0110", "0011", "1001",  // U+2568
    "1100", "0000", "0000", "0000", "0001", "1000", "0100", "0010",  // U+2570
    "0002", "2000", "0200", "0020", "0201", "1020", "0102", "2010",  // U+2578
};

enum Weight { None = 0, Light = 1, Heavy = 2, Double = 3 };
enum Arm { Up = 0, Right = 1, Down = 2, Left = 3 };

// The pixel `eighths` / 8 of the way along [start, start + length): every
// shape splits its cells with this one rule, so halves and quarters meet.
int Edge(int start, int length, int eighths) { return start + length * eighths / 8; }

void Fill(QPainter& p, int left, int top, int right, int bottom, const QColor& colour) {
    if (right > left && bottom > top) p.fillRect(QRect(left, top, right - left, bottom - top), colour);
}

// The quadrants of U+2596..U+259F: bits 1 upper left, 2 upper right, 4 lower left, 8 lower right.
constexpr int Quadrants[10] = {4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};

bool DrawBlock(QPainter& p, char32_t c, const QRect& r, const QColor& colour) {
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const int right = x + w, bottom = y + h;
    if (c >= 0x2581 && c <= 0x2588) {  // lower one eighth .. full block
        Fill(p, x, Edge(y, h, 8 - static_cast<int>(c - 0x2580)), right, bottom, colour);
        return true;
    }
    if (c >= 0x2589 && c <= 0x258F) {  // left seven eighths .. left one eighth
        Fill(p, x, y, Edge(x, w, 8 - static_cast<int>(c - 0x2588)), bottom, colour);
        return true;
    }
    if (c >= 0x2596) {
        const int q = Quadrants[c - 0x2596];
        const int midX = Edge(x, w, 4), midY = Edge(y, h, 4);
        if (q & 1) Fill(p, x, y, midX, midY, colour);
        if (q & 2) Fill(p, midX, y, right, midY, colour);
        if (q & 4) Fill(p, x, midY, midX, bottom, colour);
        if (q & 8) Fill(p, midX, midY, right, bottom, colour);
        return true;
    }
    switch (c) {
    case 0x2580: Fill(p, x, y, right, Edge(y, h, 4), colour); return true;          // upper half
    case 0x2590: Fill(p, Edge(x, w, 4), y, right, bottom, colour); return true;     // right half
    case 0x2594: Fill(p, x, y, right, Edge(y, h, 1), colour); return true;          // upper one eighth
    case 0x2595: Fill(p, Edge(x, w, 7), y, right, bottom, colour); return true;     // right one eighth
    case 0x2591: case 0x2592: case 0x2593: {                                        // light, medium, dark shade
        QColor shade = colour;
        shade.setAlpha(64 * static_cast<int>(c - 0x2590));
        p.fillRect(r, shade);
        return true;
    }
    default: return false;
    }
}

void DrawTriangle(QPainter& p, char32_t c, const QRect& r, const QColor& colour) {
    // Corners on the pixel edges: the right angle's two sides cover whole pixel rows and columns.
    const int l = r.x(), t = r.y(), rt = r.x() + r.width(), b = r.y() + r.height();
    QPolygon corners;
    switch (c) {
    case 0x25E2: corners = QPolygon({{rt, t}, {rt, b}, {l, b}}); break;  // ◢ lower right
    case 0x25E3: corners = QPolygon({{l, t}, {rt, b}, {l, b}}); break;   // ◣ lower left
    case 0x25E4: corners = QPolygon({{l, t}, {rt, t}, {l, b}}); break;   // ◤ upper left
    default: corners = QPolygon({{l, t}, {rt, t}, {rt, b}}); break;      // ◥ upper right
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(corners);
    p.restore();
}

// One line's band across the cells: [start, start + thickness) around `centre`.
struct Band {
    int start, end;
};

Band Around(int centre, int thickness) { return {centre - thickness / 2, centre - thickness / 2 + thickness}; }

// The two lines of a double line around `centre`, a line's thickness apart.
std::array<Band, 2> DoubleAround(int centre, int t) {
    const int first = centre - (3 * t) / 2;
    return {Band{first, first + t}, Band{first + 2 * t, first + 3 * t}};
}

void DrawBox(QPainter& p, char32_t c, const QRect& r, const QColor& colour) {
    const char* arms = BoxArms[c - 0x2500];
    const auto weight = [&](Arm arm) { return static_cast<Weight>(arms[arm] - '0'); };
    const int x = r.x(), y = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
    const int light = std::max(1, (r.height() + 12) / 25);
    const int heavy = std::max(2, 2 * light);
    const auto thickness = [&](Weight w) { return w == Heavy ? heavy : light; };
    const int cx = Edge(x, r.width(), 4), cy = Edge(y, r.height(), 4);
    const std::array<Band, 2> columns = DoubleAround(cx, light), rows = DoubleAround(cy, light);

    // Where the centre's single lines run, across each way: the widest single arm's band.
    const auto singleBand = [&](int centre, Weight a, Weight b) {
        int t = 0;
        for (Weight w : {a, b})
            if (w == Light || w == Heavy) t = std::max(t, thickness(w));
        return Around(centre, t == 0 ? light : t);
    };
    const Band across = singleBand(cx, weight(Up), weight(Down));     // vertical lines' columns
    const Band along = singleBand(cy, weight(Left), weight(Right));   // horizontal lines' rows
    const bool verticalDouble = weight(Up) == Double || weight(Down) == Double;
    const bool horizontalDouble = weight(Left) == Double || weight(Right) == Double;

    // Dashed lines: 2, 3 or 4 dashes across the cells.
    int dashes = 0;
    if (c >= 0x2504 && c <= 0x2507) dashes = 3;
    if (c >= 0x2508 && c <= 0x250B) dashes = 4;
    if (c >= 0x254C && c <= 0x254F) dashes = 2;
    if (dashes) {
        const bool horizontal = weight(Left) != None;
        const int t = thickness(horizontal ? weight(Left) : weight(Up));
        const int from = horizontal ? x : y, length = horizontal ? r.width() : r.height();
        const Band band = Around(horizontal ? cy : cx, t);
        for (int i = 0; i < dashes; ++i) {
            const int a = from + length * i / dashes, b = from + length * (i + 1) / dashes;
            const int gap = std::max(1, (b - a) / 3);
            if (horizontal) Fill(p, a + gap / 2, band.start, b - (gap - gap / 2), band.end, colour);
            else Fill(p, band.start, a + gap / 2, band.end, b - (gap - gap / 2), colour);
        }
        return;
    }

    // Diagonals from corner to corner.
    if (c >= 0x2571 && c <= 0x2573) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(colour, light, Qt::SolidLine, Qt::FlatCap));
        if (c != 0x2572) p.drawLine(QPointF(right, y), QPointF(x, bottom));
        if (c != 0x2571) p.drawLine(QPointF(x, y), QPointF(right, bottom));
        p.restore();
        return;
    }

    // Horizontal arms. A double arm's two lines stop where the lines across
    // them are, so that corners close and crossings stay open.
    for (Arm arm : {Left, Right}) {
        const Weight w = weight(arm);
        if (w == None) continue;
        const bool toRight = arm == Right;
        const Weight opposite = weight(toRight ? Left : Right);
        if (w != Double) {
            const Band band = Around(cy, thickness(w));
            // Meets a double line across only at its near line, unless it runs on through.
            int inner = toRight ? across.start : across.end;
            if (verticalDouble && opposite == None) inner = toRight ? columns[0].start : columns[1].end;
            if (toRight) Fill(p, inner, band.start, right, band.end, colour);
            else Fill(p, x, band.start, inner, band.end, colour);
            continue;
        }
        for (int line = 0; line < 2; ++line) {
            const Weight near = weight(line == 0 ? Up : Down), far = weight(line == 0 ? Down : Up);
            int inner;
            if (near == Double) inner = toRight ? columns[1].start : columns[0].end;
            else if (near != None) inner = toRight ? across.start : across.end;
            else if (far == Double) inner = toRight ? columns[0].start : columns[1].end;
            else if (far != None) inner = toRight ? across.start : across.end;
            else inner = toRight ? columns[0].start : columns[1].end;
            if (toRight) Fill(p, inner, rows[line].start, right, rows[line].end, colour);
            else Fill(p, x, rows[line].start, inner, rows[line].end, colour);
        }
    }
    // Vertical arms, the same way.
    for (Arm arm : {Up, Down}) {
        const Weight w = weight(arm);
        if (w == None) continue;
        const bool downward = arm == Down;
        const Weight opposite = weight(downward ? Up : Down);
        if (w != Double) {
            const Band band = Around(cx, thickness(w));
            int inner = downward ? along.start : along.end;
            if (horizontalDouble && opposite == None) inner = downward ? rows[0].start : rows[1].end;
            if (downward) Fill(p, band.start, inner, band.end, bottom, colour);
            else Fill(p, band.start, y, band.end, inner, colour);
            continue;
        }
        for (int line = 0; line < 2; ++line) {
            const Weight near = weight(line == 0 ? Left : Right), far = weight(line == 0 ? Right : Left);
            int inner;
            if (near == Double) inner = downward ? rows[1].start : rows[0].end;
            else if (near != None) inner = downward ? along.start : along.end;
            else if (far == Double) inner = downward ? rows[0].start : rows[1].end;
            else if (far != None) inner = downward ? along.start : along.end;
            else inner = downward ? rows[0].start : rows[1].end;
            if (downward) Fill(p, columns[line].start, inner, columns[line].end, bottom, colour);
            else Fill(p, columns[line].start, y, columns[line].end, inner, colour);
        }
    }
}

}  // namespace

bool IsShapeCharacter(char32_t c) { return (c >= 0x2500 && c <= 0x259F) || (c >= 0x25E2 && c <= 0x25E5); }

void DrawShape(QPainter& painter, char32_t c, const QRect& cells, const QColor& colour) {
    if (cells.isEmpty() || !IsShapeCharacter(c)) return;
    if (c >= 0x25E2) {
        DrawTriangle(painter, c, cells, colour);
        return;
    }
    if (c >= 0x2580) {
        DrawBlock(painter, c, cells, colour);
        return;
    }
    DrawBox(painter, c, cells, colour);
}
