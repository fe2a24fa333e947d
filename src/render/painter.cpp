// Draws a ScreenBuffer into an off-screen image: fills, glyphs, colours
// and renditions. Knows nothing of windows, timers or the connection.
#include "render/painter.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "encoding/row_text.h"
#include "render/shapes.h"

namespace {

constexpr std::uint8_t BlackIndex = 0;
constexpr std::uint8_t SilverIndex = 7;
constexpr QRgb Black = qRgb(0, 0, 0);  // the picture's clear colour, whatever the palette

std::uint8_t GlyphIndex(std::int32_t fg, std::int32_t bright) {
    if (fg < 30 || fg > 37 || (bright != 0 && bright != 1))
        return SilverIndex;
    return static_cast<std::uint8_t>(fg - 30 + 8 * bright);
}

std::uint8_t FillIndex(std::int32_t bg) {
    return bg < 40 || bg > 47 ? BlackIndex : static_cast<std::uint8_t>(bg - 40);
}

// How one cell looks once reverse, blink and concealing are applied.
struct CellLook {
    std::uint8_t fill = BlackIndex;   // palette index
    std::uint8_t glyph = BlackIndex;  // palette index; 0 when the glyph is hidden
    bool glyphShown = false;
    bool underline = false;
    QRgb fillRgb = Black;
    QRgb glyphRgb = Black;  // the palette's, lifted to the minimum contrast

    QRgb FillRgb() const { return fillRgb; }
    QRgb GlyphRgb() const { return glyphRgb; }
    // What the glyph drawing depends on, so that equal codes draw equally.
    unsigned GlyphCode() const { return glyphShown ? 1u | glyphRgb << 1 : 0u; }
    // Within one style the colours follow from the indices.
    unsigned Code() const { return fill | glyph << 4 | unsigned{glyphShown} << 8 | unsigned{underline} << 9; }
};

CellLook LookOf(const CellAttr& a, bool blinkVisible, const ScreenStyle& style) {
    const PaletteColours& Palette = style.palette;
    CellLook look;
    look.fill = FillIndex(a.bg);
    look.glyph = GlyphIndex(a.fg, a.bright);
    if (a.reverse) {
        // The codes swap roles; bright still goes with the glyph.
        look.fill = FillIndex(a.fg >= 30 && a.fg <= 37 ? a.fg + 10 : 0);
        look.glyph = GlyphIndex(a.bg >= 40 && a.bg <= 47 ? a.bg - 10 : 0, a.bright);
        // In a palette whose bright black is silver, the text of reversed
        // default colours (ESC[1;7m) would vanish on its silver fill, so it
        // stays unbrightened there.
        if (Palette[look.glyph] == Palette[look.fill])
            look.glyph = GlyphIndex(a.bg >= 40 && a.bg <= 47 ? a.bg - 10 : 0, 0);
    }
    look.glyphShown = !(a.blink && !blinkVisible) && !a.conceal;
    look.underline = a.underline && look.glyphShown;
    if (!look.glyphShown)
        look.glyph = BlackIndex;
    look.fillRgb = Palette[look.fill];
    look.glyphRgb = LiftedGlyph(Palette[look.glyph], look.fillRgb, style.minimumContrast);
    return look;
}

// Which part of a pair's glyph a one-column item shows: all of a single
// byte's, or one half of a pair split across a row end.
enum class Half : std::uint8_t { Whole, Left, Right };

// What is drawn at one place of a row: a single cell or a pair.
struct RowItem {
    int col;
    int columns;
    unsigned key;  // GlyphKey of what it shows
    Half half = Half::Whole;
};

// Characters with combining marks get keys past the last code point, one
// per distinct character and marks, in the order they are first drawn;
// beyond a bound the marks are left out of the picture.
struct MarkedCharacters {
    std::mutex mutex;
    std::unordered_map<std::u32string, unsigned> keys;
    std::vector<std::u32string> texts;
};
constexpr unsigned FirstMarkedKey = 0x110000;
constexpr std::size_t MaxMarkedCharacters = 1 << 16;

MarkedCharacters& Marked() {
    static MarkedCharacters marked;
    return marked;
}

unsigned GlyphKey(const RowCharacter& c) {
    if (c.marks[0] == 0) return c.code;
    std::u32string text = CharactersText({c});
    MarkedCharacters& marked = Marked();
    const std::lock_guard lock(marked.mutex);
    if (const auto it = marked.keys.find(text); it != marked.keys.end()) return it->second;
    if (marked.texts.size() >= MaxMarkedCharacters) return c.code;
    const unsigned key = FirstMarkedKey + static_cast<unsigned>(marked.texts.size());
    marked.texts.push_back(text);
    marked.keys.emplace(std::move(text), key);
    return key;
}

QString GlyphText(unsigned key) {
    if (key < FirstMarkedKey) {
        const char32_t code = key;
        return QString::fromUcs4(&code, 1);
    }
    MarkedCharacters& marked = Marked();
    const std::lock_guard lock(marked.mutex);
    return QString::fromStdU32String(marked.texts[key - FirstMarkedKey]);
}

// The items of row `r`: its characters as the row text pairs them, a split
// pair's half at either end. A GB18030 four-byte character takes two cells
// as a pair does; four bytes that make no character, left in four cells, are
// drawn in the first two and the two after them show blanks in their own colours.
template <typename Fn>
void ForEachItem(const ScreenBuffer& screen, const PairStarts& starts, int r, Fn&& fn) {
    for (const RowCharacter& c : RowCharacters(screen, r, starts)) {
        const Half half = c.part == CharacterPart::LeftHalf ? Half::Left
                          : c.part == CharacterPart::RightHalf ? Half::Right : Half::Whole;
        const unsigned key = GlyphKey(c);
        if (c.cells <= 2) {
            fn(RowItem{c.col, c.cells, key, half});
            continue;
        }
        fn(RowItem{c.col, 2, key});
        for (int col = c.col + 2; col < c.col + c.cells; col += 2)
            fn(RowItem{col, std::min(2, c.col + c.cells - col), unsigned{U' '}});
    }
}

// One text shaped once (font fallback included), positions relative to the
// left end of the baseline, and where its ink lies.
struct GlyphEntry {
    std::vector<QGlyphRun> runs;
    char32_t shape = 0;  // a block, triangle or box line drawn as a shape instead of the runs
    QRect ink;  // the pixels it draws, relative to its cell's top-left corner; empty when none
};

// How far, in pixels, the ink of any glyph shaped so far in any font reaches
// above or below its row's band. It only grows, so that it also covers the
// glyphs of a picture drawn before its cache was made anew.
int furthestReach = 0;

}  // namespace

QFont LatinFontFor(const QFont& screenFont, const QString& family, int cellWidth) {
    QFont latin = screenFont;
    latin.setFamilies({family, screenFont.family()});
    // A face wider than the screen face's half-width cells is made smaller
    // until its letters fit: the next cell's fill would cut them otherwise.
    for (int step = 0; step < 8 && cellWidth > 0; ++step) {
        const qreal advance = QFontMetricsF(latin).horizontalAdvance(QLatin1Char('M'));
        if (advance <= cellWidth) break;
        // Scaled to the cell, and a little more where rounding leaves it over.
        const qreal scale = std::min(0.98, cellWidth / advance);
        if (latin.pixelSize() > 0)
            latin.setPixelSize(std::max(1, static_cast<int>(latin.pixelSize() * scale)));
        else
            latin.setPointSizeF(latin.pointSizeF() * scale);
    }
    return latin;
}

namespace {

// What stays the same from one render to the next for one font: the
// geometry, every text shaped, and finished cell pictures keyed by text,
// looks and width. A render then mostly copies pixels.
class GlyphCache {
public:
    GlyphCache(const QFont& font, const ScreenStyle& style)
        : font_(font), latinFont_(font), style_(style), geometry_(MeasureCells(font, style.lineSpacing)),
          ascent_(QFontMetrics(font).ascent()), entries_(0x10000) {
        if (!style.latinFamily.isEmpty()) latinFont_ = LatinFontFor(font, style.latinFamily, geometry_.cellWidth);
    }

    const QFont& font() const { return font_; }
    const ScreenStyle& style() const { return style_; }
    const CellGeometry& geometry() const { return geometry_; }
    int ascent() const { return ascent_; }

    const GlyphEntry& Entry(unsigned key) {
        std::unique_ptr<GlyphEntry>& slot = key < entries_.size() ? entries_[key] : others_[key];
        if (!slot)
            slot = Shape(key);
        return *slot;
    }

    // The picture of an item's cells as drawing it leaves them, `width`
    // pixels wide from the item's left edge.
    const QImage& Tile(const RowItem& item, const CellLook& first, const CellLook& second, int width);

private:
    std::unique_ptr<GlyphEntry> Shape(unsigned key);

    QFont font_;
    QFont latinFont_;  // single-byte glyphs
    ScreenStyle style_;
    CellGeometry geometry_;
    int ascent_;
    std::vector<std::unique_ptr<GlyphEntry>> entries_;             // the basic plane
    std::unordered_map<unsigned, std::unique_ptr<GlyphEntry>> others_;  // the rest, marked characters among them
    std::unordered_map<std::uint64_t, QImage> tiles_;
    qint64 tileBytes_ = 0;
    // Drawing surfaces kept open for making entries and tiles (the painter
    // is declared after its image, so it ends first).
    QImage probe_;
    std::unique_ptr<QPainter> probePainter_;
    QImage scratch_;
    std::unique_ptr<QPainter> scratchPainter_;
};

// Draws one item exactly as the cell-by-cell order does at that point: the
// item's fills, its glyph over them (each half of a pair in its own cell's
// colour when the two differ), then its underlines. `clip`, when given, is
// the painter's clip and stays so.
void DrawItem(QPainter& p, GlyphCache& cache, const RowItem& item, int x, int y, const CellLook& first,
              const CellLook& second, const QRect* clip = nullptr) {
    const CellGeometry& g = cache.geometry();
    const int baseline = y + cache.ascent();
    const GlyphEntry& glyph = cache.Entry(item.key);
    // The glyph with its left edge at `glyphX`: a shape fills the character's
    // cells (a narrow one on a UTF-8 screen one cell, else two).
    const int shapeWidth = (item.columns == 1 && item.half == Half::Whole ? 1 : 2) * g.cellWidth;
    auto drawInk = [&](const CellLook& look, int glyphX) {
        if (glyph.shape != 0) {
            DrawShape(p, glyph.shape, QRect(glyphX, y, shapeWidth, g.rowPitch), QColor(look.GlyphRgb()));
            return;
        }
        p.setPen(QColor(look.GlyphRgb()));
        for (const QGlyphRun& run : glyph.runs)
            p.drawGlyphRun(QPointF(glyphX, baseline), run);
    };
    auto drawGlyph = [&](const CellLook& look) {
        if (!look.glyphShown || glyph.ink.isEmpty())
            return;
        drawInk(look, x);
    };
    auto drawUnderline = [&](int cellX, const CellLook& look) {
        if (look.underline)
            p.fillRect(QRect(cellX, baseline, g.cellWidth, 1), QColor(look.GlyphRgb()));
    };

    p.fillRect(QRect(x, y, g.glyphWidth, g.rowPitch), QColor(first.FillRgb()));
    if (item.half != Half::Whole) {
        // The pair's glyph placed as if both cells were here, seen through this one.
        const QRect bounds = clip ? *clip : QRect(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
        p.setClipRect(QRect(x, bounds.top(), g.cellWidth, bounds.height()) & bounds);
        const int glyphX = item.half == Half::Right ? x - g.cellWidth : x;
        if (first.glyphShown && !glyph.ink.isEmpty())
            drawInk(first, glyphX);
        if (clip)
            p.setClipRect(*clip);
        else
            p.setClipping(false);
        drawUnderline(x, first);
        return;
    }
    if (item.columns == 1) {
        drawGlyph(first);
        drawUnderline(x, first);
        return;
    }
    p.fillRect(QRect(x + g.cellWidth, y, g.glyphWidth, g.rowPitch), QColor(second.FillRgb()));
    if (first.GlyphCode() == second.GlyphCode()) {
        drawGlyph(first);
    } else {
        // The device (or the clip) split at the boundary between the two cells.
        const QRect bounds = clip ? *clip : QRect(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
        const int split = x + g.cellWidth;
        p.setClipRect(QRect(bounds.left(), bounds.top(), split - bounds.left(), bounds.height()));
        drawGlyph(first);
        p.setClipRect(QRect(split, bounds.top(), bounds.right() + 1 - split, bounds.height()));
        drawGlyph(second);
        if (clip)
            p.setClipRect(*clip);
        else
            p.setClipping(false);
    }
    drawUnderline(x, first);
    drawUnderline(x + g.cellWidth, second);
}

std::unique_ptr<GlyphEntry> GlyphCache::Shape(unsigned key) {
    const QString text = GlyphText(key);
    auto entry = std::make_unique<GlyphEntry>();
    if (key >= 0x100 && text.size() == 1 && IsShapeCharacter(text[0].unicode())) {
        // Drawn to the edges of its two cells, whatever the font would do.
        entry->shape = text[0].unicode();
        entry->ink = QRect(0, 0, 2 * geometry_.cellWidth, geometry_.rowPitch);
        return entry;
    }
    QTextLayout layout(text, key < 0x80 ? latinFont_ : font_);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QPointF origin(0, line.ascent());
    for (QGlyphRun run : layout.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p -= origin;
        run.setPositions(positions);
        entry->runs.push_back(run);
    }

    // Drawn once in white on black with a margin all round, to see which
    // pixels it touches. Glyphs are always drawn at whole pixels, so they
    // touch the same pixels relative to the cell wherever the cell stands.
    const int marginX = geometry_.cellWidth + 2, marginY = geometry_.rowPitch / 2 + 2;
    if (!probePainter_) {
        probe_ = QImage(2 * geometry_.cellWidth + 2 * marginX, geometry_.rowPitch + 2 * marginY, QImage::Format_RGB32);
        probePainter_ = std::make_unique<QPainter>(&probe_);
        probePainter_->setPen(Qt::white);
    }
    probePainter_->fillRect(probe_.rect(), Qt::black);
    for (const QGlyphRun& run : entry->runs)
        probePainter_->drawGlyphRun(QPointF(marginX, marginY + ascent_), run);
    const int width = probe_.width(), height = probe_.height();
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(probe_.constScanLine(y));
        int first = 0;
        while (first < width && (pixels[first] & 0xFFFFFF) == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while ((pixels[last] & 0xFFFFFF) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right >= 0)
        entry->ink = QRect(QPoint(left - marginX, top - marginY), QPoint(right - marginX, bottom - marginY));
    // A glyph that reaches the edge of the probe may reach further still.
    if (!entry->ink.isEmpty() && !probe_.rect().adjusted(1, 1, -1, -1).contains(entry->ink.translated(marginX, marginY)))
        entry->ink = QRect(-marginX, -marginY, probe_.width() * 4, probe_.height() * 4);
    if (!entry->ink.isEmpty())
        furthestReach = std::max({furthestReach, -entry->ink.top(), entry->ink.bottom() + 1 - geometry_.rowPitch});
    return entry;
}

const QImage& GlyphCache::Tile(const RowItem& item, const CellLook& first, const CellLook& second, int width) {
    // 22 bits of glyph key, 10 of each look, the width above them.
    const std::uint64_t key = std::uint64_t{item.key} | std::uint64_t{first.Code()} << 22 |
                              std::uint64_t{item.columns == 2 ? second.Code() : 0u} << 32 |
                              std::uint64_t(width) << 42;
    const auto found = tiles_.find(key);
    if (found != tiles_.end())
        return found->second;
    // Screens of ever new colours and text would otherwise grow this forever.
    constexpr qint64 MaxTileBytes = 64 << 20;
    if (tileBytes_ > MaxTileBytes) {
        tiles_.clear();
        tileBytes_ = 0;
    }
    if (!scratchPainter_) {
        // The widest tile: a pair in the last columns of a row.
        scratch_ = QImage(geometry_.cellWidth + geometry_.glyphWidth, geometry_.rowPitch, QImage::Format_RGB32);
        scratchPainter_ = std::make_unique<QPainter>(&scratch_);
        scratchPainter_->setFont(font_);
    }
    // The item's fills cover the whole tile, so the scratch needs no clearing.
    DrawItem(*scratchPainter_, *this, item, 0, 0, first, second);
    QImage tile = scratch_.copy(0, 0, width, geometry_.rowPitch);
    tileBytes_ += tile.sizeInBytes();
    return tiles_.emplace(key, std::move(tile)).first->second;
}

// The cache of the last font and style drawn with; another font (the window
// resized) or style (the preferences changed) starts a new one. Drawing
// happens on the GUI thread only.
GlyphCache& CacheFor(const QFont& font, const ScreenStyle& style) {
    static std::unique_ptr<GlyphCache> cache;
    if (!cache || cache->font() != font || cache->font().resolveMask() != font.resolveMask() ||
        cache->style() != style)
        cache = std::make_unique<GlyphCache>(font, style);
    return *cache;
}

// Copies `source` into `target` at (x, y), both Format_RGB32, clipped to `target`.
void CopyPixels(uchar* target, qsizetype targetStride, const QSize& targetSize, const QImage& source, int x, int y) {
    const QRect area = QRect(x, y, source.width(), source.height()) & QRect(QPoint(0, 0), targetSize);
    if (area.isEmpty())
        return;
    const auto bytes = static_cast<size_t>(area.width()) * sizeof(QRgb);
    const uchar* from = source.constBits() + (area.top() - y) * source.bytesPerLine() +
                        (area.left() - x) * qsizetype{sizeof(QRgb)};
    uchar* to = target + area.top() * targetStride + area.left() * qsizetype{sizeof(QRgb)};
    for (int row = area.top(); row <= area.bottom(); ++row, from += source.bytesPerLine(), to += targetStride)
        std::memcpy(to, from, bytes);
}

}  // namespace

const NamedPalette* PaletteNamed(std::string_view name) {
    for (const NamedPalette& palette : Palettes)
        if (palette.name == name) return &palette;
    return nullptr;
}

namespace {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double Luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double ContrastRatio(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `colour` moved a `share` (0..1) of the way to `target`.
QRgb Towards(QRgb colour, QRgb target, double share) {
    const auto mix = [share](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * share)); };
    return qRgb(mix(qRed(colour), qRed(target)), mix(qGreen(colour), qGreen(target)), mix(qBlue(colour), qBlue(target)));
}

}  // namespace

QRgb LiftedGlyph(QRgb glyph, QRgb fill, double ratio) {
    if (ratio <= 1.0 || glyph == fill || ContrastRatio(glyph, fill) >= ratio) return glyph;
    // Towards white on a dark fill, towards black on a light one; the
    // other way when that side cannot reach the ratio at all.
    QRgb target = Luminance(fill) < 0.5 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    if (ContrastRatio(target, fill) < ratio) target = target == qRgb(0, 0, 0) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    if (ContrastRatio(target, fill) < ratio) return target;  // as far as it goes
    double low = 0, high = 1;  // the least move that reaches the ratio
    for (int step = 0; step < 16; ++step) {
        const double middle = (low + high) / 2;
        (ContrastRatio(Towards(glyph, target, middle), fill) >= ratio ? high : low) = middle;
    }
    return Towards(glyph, target, high);
}

bool GlyphVisible(const CellAttr& attr, const PaletteColours& palette) {
    ScreenStyle style;
    style.palette = palette;
    const CellLook look = LookOf(attr, true, style);
    return look.glyphShown && look.GlyphRgb() != look.FillRgb();
}

CellGeometry MeasureCells(const QFont& font, int lineSpacing) {
    // "國" stands for every double-width glyph; height() (ascent + descent)
    // rather than its ink box, so that every glyph of the font fits the band.
    const QFontMetrics metrics(font);
    CellGeometry g;
    g.glyphWidth = metrics.horizontalAdvance(QStringLiteral("國"));
    g.glyphHeight = metrics.height();
    g.cellWidth = g.glyphWidth / 2;
    g.rowPitch = g.glyphHeight + 2 + std::max(0, lineSpacing);
    return g;
}

QColor ForegroundColor(const CellAttr& attr, const PaletteColours& palette) {
    return QColor(palette[GlyphIndex(attr.fg, attr.bright)]);
}

QColor BackgroundColor(std::int32_t bg, const PaletteColours& palette) { return QColor(palette[FillIndex(bg)]); }

RowJoins FindRowJoins(const ScreenBuffer& screen) {
    RowJoins joins;
    joins.starts = FindPairStarts(screen);
    const int rows = screen.Rows();
    for (int r = 0; r < rows; ++r) {
        if (joins.starts[r] == 1) joins.carriedLead[r] = screen.text[r - 1][screen.Cols() - 1];
        if (r + 1 < rows && joins.starts[r + 1] == 1) joins.splitTrail[r] = screen.text[r + 1][0];
    }
    joins.rows = rows;
    joins.known = true;
    return joins;
}

namespace {

// The picture being drawn: its pixels for copying tiles, and a painter on it
// for the items that cannot be copied, opened only when one comes (an echo's
// row is mostly copies), clipped as the caller says.
class Canvas {
public:
    explicit Canvas(QImage& image)
        : pixels(image.bits()), stride(image.bytesPerLine()), size(image.size()), image(image) {}

    QPainter& Painter() {
        if (!painter) {
            painter.emplace(&image);
            if (clip) painter->setClipRect(*clip);
        }
        return *painter;
    }
    // The band being drawn, to which the painter is clipped; none: the whole picture.
    const QRect* Clip() const { return clip ? &*clip : nullptr; }
    void SetClip(std::optional<QRect> rect) {
        clip = rect;
        if (!painter) return;
        if (clip)
            painter->setClipRect(*clip);
        else
            painter->setClipping(false);
    }

    uchar* const pixels;
    const qsizetype stride;
    const QSize size;

private:
    QImage& image;
    std::optional<QPainter> painter;
    std::optional<QRect> clip;
};

// The items of row `r` as ForEachItem gives them, with the halves of a
// character split across the row's ends.
template <typename Fn>
void ForEachRowItem(const ScreenBuffer& screen, const RowJoins& joins, int r, Fn&& fn) {
    ForEachItem(screen, joins.starts, r, std::forward<Fn>(fn));
}

// Draws the items of row `r` (its band black before) in the full render's
// order. `own` false draws only the items whose glyphs leave the band: the
// row lies outside the clip and only its ink that reaches in counts.
void PaintRow(Canvas& canvas, GlyphCache& cache, const ScreenBuffer& screen, const RowJoins& joins, int r,
              bool blinkVisible, bool own) {
    const ScreenStyle& style = cache.style();
    const CellGeometry& g = cache.geometry();
    const std::string_view s = RowText(screen, r);
    const int y = r * g.rowPitch;
    // Where the row's fills end: glyphWidth from the last cell's left edge.
    const int rowEnd = (static_cast<int>(s.size()) - 1) * g.cellWidth + g.glyphWidth;
    ForEachRowItem(screen, joins, r, [&](const RowItem& item) {
        const CellLook first = LookOf(screen.attr[r][item.col], blinkVisible, style);
        const CellLook second = item.columns == 2 ? LookOf(screen.attr[r][item.col + 1], blinkVisible, style) : CellLook{};
        const int x = item.col * g.cellWidth;
        const QRect& ink = cache.Entry(item.key).ink;
        const bool last = item.col + item.columns == static_cast<int>(s.size());
        const int width = last ? rowEnd - x : item.columns * g.cellWidth;
        // The fills after an item cover everything to its right up to
        // rowEnd in its band: a glyph that reaches no further, nor up,
        // down or left, leaves its cells as a finished picture to copy.
        if (item.half == Half::Whole &&
            (ink.isEmpty() || (ink.left() >= 0 && ink.top() >= 0 && ink.bottom() < g.rowPitch && x + ink.right() < rowEnd))) {
            if (own)
                CopyPixels(canvas.pixels, canvas.stride, canvas.size, cache.Tile(item, first, second, width), x, y);
        } else {
            DrawItem(canvas.Painter(), cache, item, x, y, first, second, canvas.Clip());
        }
    });
}

// Paints of at most this many rows, and this many bytes of picture, work
// out the pixels they changed. Copying and comparing the rows costs about
// what sending them whole to the display does: for more, or for rows in a
// large font, the rows go whole.
constexpr int ComparedRows = 4;
constexpr qsizetype ComparedBytes = 384 * 1024;

// The part of `lines` (a band of `picture`) that differs from `before`, a
// copy of the band starting at its line `beforeTop`: from the first to the
// last changed column, the band's height; empty when nothing differs.
QRect ChangedColumns(const QImage& before, int beforeTop, const QImage& picture, const QRect& lines) {
    const int width = lines.width();
    int left = width, right = -1;
    for (int y = lines.top(); y <= lines.bottom(); ++y) {
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y - lines.top() + beforeTop));
        const auto* now = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        if (std::equal(was, was + width, now)) continue;
        int x = 0;
        while (x < left && was[x] == now[x]) ++x;
        left = x;
        int end = width - 1;
        while (end > right && was[end] == now[end]) --end;
        right = end;
    }
    return right < left ? QRect() : QRect(left, lines.top(), right - left + 1, lines.height());
}

// Makes screenBitmap a picture of `size` to draw on; true when it was one already.
bool KeepPicture(QImage& screenBitmap, QSize size) {
    // One image pixel per screen pixel: cell pictures are copied byte for byte.
    if (screenBitmap.size() == size && screenBitmap.format() == QImage::Format_RGB32 &&
        screenBitmap.devicePixelRatio() == 1.0)
        return true;
    screenBitmap = QImage(size, QImage::Format_RGB32);
    return false;
}

}  // namespace

void PaintScreen(const ScreenBuffer& screen, const QFont& font, QSize size, QImage& screenBitmap,
                 bool blinkVisible, RowJoins* joins, const ScreenStyle& style) {
    KeepPicture(screenBitmap, size);
    if (joins) *joins = RowJoins{};
    if (screenBitmap.isNull())
        return;
    screenBitmap.fill(Black);
    GlyphCache& cache = CacheFor(font, style);
    Canvas canvas(screenBitmap);
    const RowJoins now = FindRowJoins(screen);
    for (int r = 0; r < screen.Rows(); ++r)
        PaintRow(canvas, cache, screen, now, r, blinkVisible, true);
    if (joins) *joins = now;
}

void PaintScreenRows(const ScreenBuffer& screen, const QFont& font, QSize size, QImage& screenBitmap,
                     RowSet rows, bool blinkVisible, RowJoins* joins, const ScreenStyle& style, QRegion* changed) {
    const int screenRows = screen.Rows();
    if (changed) *changed = QRegion();
    // The picture of a screen of another size has its rows elsewhere: all of it again.
    if (!KeepPicture(screenBitmap, size) || (joins && joins->known && joins->rows != screenRows)) {
        PaintScreen(screen, font, size, screenBitmap, blinkVisible, joins, style);
        if (changed) *changed = QRegion(screenBitmap.rect());
        return;
    }
    rows &= RowSet::FirstRows(screenRows);
    GlyphCache& cache = CacheFor(font, style);
    const CellGeometry& g = cache.geometry();
    if (screenBitmap.isNull() || g.rowPitch <= 0)
        return;
    // A character split across a row end has a half on either row: a row
    // whose halves are other ones now is drawn again. Without the joins
    // drawn before, a row whose text reaches the end takes its neighbour
    // across it along.
    const RowJoins now = FindRowJoins(screen);
    if (joins && joins->known) {
        for (int r = 0; r < screenRows; ++r)
            if (now.starts[r] != joins->starts[r] || now.carriedLead[r] != joins->carriedLead[r] ||
                now.splitTrail[r] != joins->splitTrail[r])
                rows.Add(r);
    } else {
        const RowSet changed = rows;
        for (int r = 0; r < screenRows; ++r) {
            if (!changed.Has(r)) continue;
            if (r > 0 && screen.rowLength[r - 1] >= screen.Cols()) rows.Add(r - 1);
            if (r + 1 < screenRows && screen.rowLength[r] >= screen.Cols()) rows.Add(r + 1);
        }
    }
    if (joins) *joins = now;
    if (rows.Empty())
        return;
    // The new glyphs of these rows are shaped first, so that the reach knows them.
    for (int r = 0; r < screenRows; ++r)
        if (rows.Has(r))
            ForEachRowItem(screen, now, r, [&](const RowItem& item) { cache.Entry(item.key); });
    // A row's old or new ink may reach this many rows away: those are painted too.
    const int reach = (furthestReach + g.rowPitch - 1) / g.rowPitch;
    RowSet area = rows;
    for (int k = 1; k <= std::min(reach, screenRows); ++k)
        area |= rows.Moved(k) | rows.Moved(-k);
    area &= RowSet::FirstRows(screenRows);

    Canvas canvas(screenBitmap);
    const bool compared = changed && area.Count() <= ComparedRows &&
                          qsizetype{area.Count()} * g.rowPitch * screenBitmap.bytesPerLine() <= ComparedBytes;
    for (int first = 0; first < screenRows;) {
        if (!area.Has(first)) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < screenRows && area.Has(last + 1))
            ++last;
        // Each run of rows again from black, as the full render draws it:
        // its own rows whole, and the ink of rows nearby that reaches in.
        const int bottom = last == screenRows - 1 ? size.height() : (last + 1) * g.rowPitch;
        const QRect band = QRect(0, first * g.rowPitch, size.width(), bottom - first * g.rowPitch) & screenBitmap.rect();
        if (!band.isEmpty()) {
            const QImage before = compared ? screenBitmap.copy(band) : QImage();
            for (int y = band.top(); y <= band.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(canvas.pixels + y * canvas.stride), size.width(), Black);
            canvas.SetClip(band);
            for (int r = std::max(0, first - reach); r <= std::min(screenRows - 1, last + reach); ++r)
                PaintRow(canvas, cache, screen, now, r, blinkVisible, r >= first && r <= last);
            canvas.SetClip(std::nullopt);
            if (compared) {
                // Row by row, so that an echo's change is its own cells and the cursor's.
                for (int r = first; r <= last; ++r) {
                    const int top = r * g.rowPitch;
                    const int end = r == last ? band.bottom() + 1 : top + g.rowPitch;
                    *changed += ChangedColumns(before, top - band.top(), screenBitmap,
                                               QRect(0, top, band.width(), end - top) & band);
                }
            } else if (changed) {
                *changed += band;
            }
        }
        first = last + 1;
    }
}
