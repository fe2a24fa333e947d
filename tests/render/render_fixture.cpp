// Shared helpers of the painter tests; see render_fixture.h.
#include "render_fixture.h"

#include <QGuiApplication>
#include <algorithm>

#include "render/fonts.h"

// Builds the font, screens and images the painter tests work on, and probes the pixels that come
// out. Asking for a font first creates the one shared application, so Paint needs no separate
// setup. Put fills the buffer, Paint renders it, and the rectangles from CellRect or
// UnderGlyphRect are handed to the probes.
void EnsureApplication() {
    static std::unique_ptr<QGuiApplication> app = [] {
        // Must come before the application is constructed, which is when Qt picks its platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static, because QGuiApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "render_tests";
        static char* argv[] = {name, nullptr};
        auto created = std::make_unique<QGuiApplication>(argc, argv);
        InstallFontSubstitutions();
        return created;
    }();
}

QFont ScreenFont(int pointSize) {
    EnsureApplication();
    QFont font(QStringLiteral("細明體"));
    font.setPointSize(pointSize);
    return font;
}

std::unique_ptr<ScreenBuffer> BlankScreen() { return std::make_unique<ScreenBuffer>(); }

void Put(ScreenBuffer& screen, int row, int col, std::string_view bytes, CellAttr attr) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        screen.text[row][col + static_cast<int>(i)] = static_cast<std::uint8_t>(bytes[i]);
        screen.attr[row][col + static_cast<int>(i)] = attr;
    }
    // Only ever raises the length, so writing at column 0 after column 10 does not shorten the
    // row.
    screen.rowLength[row] = std::max(screen.rowLength[row], col + static_cast<std::int32_t>(bytes.size()));
}

QImage Paint(const ScreenBuffer& screen, bool blinkVisible, int pointSize) {
    QImage image;
    PaintScreen(screen, ScreenFont(pointSize), TestArea, image, blinkVisible);
    return image;
}

bool AnyPixel(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& test) {
    // Clipping keeps pixel() within the image and lets callers pass oversized rectangles.
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixel(x, y)))
                return true;
    return false;
}

bool AllPixels(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& test) {
    // True when no pixel fails the test, and so also true for an empty rectangle.
    return !AnyPixel(image, rect, [&test](QRgb p) { return !test(p); });
}

QRect CellRect(const CellGeometry& g, int row, int col, int columns) {
    return QRect(col * g.cellWidth, row * g.rowPitch, columns * g.cellWidth, g.rowPitch);
}

QRect UnderGlyphRect(const CellGeometry& g, int row, int col, int columns) {
    return QRect(col * g.cellWidth, row * g.rowPitch + g.glyphHeight, columns * g.cellWidth, 2);
}
