// Cost of one full render of a dense coloured Big5 screen, and of the copy
// the window makes every 500 ms, at the default window's size and font.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include "render/fonts.h"
#include "render/painter.h"

namespace {

const QSize ScreenArea(983, 689);

QFont ScreenFont() {
    QFont font(QStringLiteral("細明體"));
    font.setPointSize(18);
    return font;
}

// Every row full of Big5 characters, the colours changing from one character
// to the next and from one cell to the next within some characters.
void FillDenseScreen(ScreenBuffer& screen) {
    for (int r = 0; r < ScreenRows; ++r) {
        for (int c = 0; c < ScreenCols; c += 2) {
            const int k = r * ScreenCols + c;
            screen.text[r][c] = static_cast<std::uint8_t>(0xA4 + (k / 157) % 8);
            screen.text[r][c + 1] = static_cast<std::uint8_t>(0x40 + (k % 63));
            const CellAttr a{30 + (k / 2) % 8, 40 + (k / 16) % 8, (k / 2) % 3 == 0 ? 1 : 0};
            screen.attr[r][c] = a;
            screen.attr[r][c + 1] = a;
        }
        screen.rowLength[r] = ScreenCols;
    }
}

void BM_FullRender(benchmark::State& state) {
    static ScreenBuffer screen;
    FillDenseScreen(screen);
    const QFont font = ScreenFont();
    QImage screenBitmap;
    PaintScreen(screen, font, ScreenArea, screenBitmap);  // warm the caches
    for (auto _ : state) {
        PaintScreen(screen, font, ScreenArea, screenBitmap);
        benchmark::DoNotOptimize(screenBitmap.constBits());
    }
}
BENCHMARK(BM_FullRender)->Unit(benchmark::kMicrosecond);

// The first render in a new font (after the window changed size): every
// glyph shaped and every cell picture made anew. The two sizes take turns,
// so the toolkit has rasterised the glyphs before; see NewSize for that too.
void BM_FullRenderNewFont(benchmark::State& state) {
    static ScreenBuffer screen;
    FillDenseScreen(screen);
    QFont fonts[2] = {ScreenFont(), ScreenFont()};
    fonts[1].setPointSize(17);
    QImage screenBitmap;
    int turn = 0;
    for (auto _ : state) {
        PaintScreen(screen, fonts[turn], ScreenArea, screenBitmap);
        turn = 1 - turn;
        benchmark::DoNotOptimize(screenBitmap.constBits());
    }
}
BENCHMARK(BM_FullRenderNewFont)->Unit(benchmark::kMicrosecond);

// The first render at a size never drawn before, as the first screen after
// the window changed size: every glyph rasterised, shaped and made a picture of.
void BM_FullRenderNewSize(benchmark::State& state) {
    static ScreenBuffer screen;
    FillDenseScreen(screen);
    QImage screenBitmap;
    int size = 10;
    for (auto _ : state) {
        QFont font = ScreenFont();
        font.setPixelSize(size++);
        PaintScreen(screen, font, ScreenArea, screenBitmap);
        benchmark::DoNotOptimize(screenBitmap.constBits());
    }
}
BENCHMARK(BM_FullRenderNewSize)->Unit(benchmark::kMicrosecond)->Iterations(40);

void BM_CopyOnly(benchmark::State& state) {
    static ScreenBuffer screen;
    FillDenseScreen(screen);
    QImage screenBitmap;
    PaintScreen(screen, ScreenFont(), ScreenArea, screenBitmap);
    QImage window(ScreenArea, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&window);
        p.drawImage(0, 0, screenBitmap);
        p.end();
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
