// The painter keeps shaped glyphs and finished cell pictures between
// renders; its picture must be the one drawing every cell in order gives,
// pixel for pixel. The order is drawn here the plain way, as the reference.
// Painting again only the rows the interpreter marked must end in the same
// picture as a full render.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <random>

#include "render/big5.h"
#include "render/shapes.h"
#include "render_fixture.h"
#include "terminal/interpreter.h"

namespace {

// Compares painted screens pixel by pixel over random but repeatable contents. BusyScreen fills a
// screen from a seed, and PaintCellByCell draws it with the colours LookFor works out, as the
// reference for PaintScreen. The row tests then feed terminal bytes to such a screen, repaint the
// marked rows over the earlier picture and compare that with a new full render. Their reference is
// PaintScreen itself, so they rely on the first suite for its correctness.
struct Look {
    QColor fill, glyph;
    bool shown, underline;
};

// Blinking hides the glyph but leaves the fill. Reverse turns a foreground code into a background
// one by adding 10 and the other way by subtracting it: 31 on 44 becomes fill 41 and glyph 34. A
// code out of range is passed on as 0. Brightness stays with the glyph, unless that makes it the
// same colour as the fill; then the glyph is tried again without it.
Look LookFor(const CellAttr& a, bool blinkVisible) {
    Look look{BackgroundColor(a.bg), ForegroundColor(a), !(a.blink && !blinkVisible), a.underline != 0};
    if (a.reverse) {
        look.fill = BackgroundColor(a.fg >= 30 && a.fg <= 37 ? a.fg + 10 : 0);
        look.glyph = ForegroundColor(CellAttr{a.bg >= 40 && a.bg <= 47 ? a.bg - 10 : 0, 0, a.bright});
        if (look.glyph == look.fill)
            look.glyph = ForegroundColor(CellAttr{a.bg >= 40 && a.bg <= 47 ? a.bg - 10 : 0, 0, 0});
    }
    return look;
}

QImage PaintCellByCell(const ScreenBuffer& screen, const QFont& font, bool blinkVisible, QSize area = TestArea) {
    QImage image(area, QImage::Format_RGB32);
    image.fill(Qt::black);
    const CellGeometry g = MeasureCells(font);
    const int ascent = QFontMetrics(font).ascent();
    QPainter p(&image);
    p.setFont(font);
    auto text = [&](const QString& s, int x, int y, const Look& look) {
        if (!look.shown)
            return;
        if (s.size() == 1 && s[0].unicode() >= 0x80 && IsShapeCharacter(s[0].unicode())) {
            DrawShape(p, s[0].unicode(), QRect(x, y, 2 * g.cellWidth, g.rowPitch), look.glyph);  // blocks and lines
            return;
        }
        p.setPen(look.glyph);
        p.drawText(QPoint(x, y + ascent), s);
    };
    auto underline = [&](int x, int y, const Look& look) {
        if (look.underline && look.shown)
            p.fillRect(QRect(x, y + ascent, g.cellWidth, 1), look.glyph);
    };
    for (int r = 0; r < screen.Rows(); ++r) {
        // A row shows its first rowLength cells, at most the screen's width.
        const std::string_view s(reinterpret_cast<const char*>(screen.text[r]),
                                 static_cast<std::size_t>(std::clamp(screen.rowLength[r], 0, screen.Cols())));
        const int n = static_cast<int>(s.size()), y = r * g.rowPitch;
        for (int c = 0; c < n;) {
            const int x = c * g.cellWidth;
            const Look a = LookFor(screen.attr[r][c], blinkVisible);
            p.fillRect(QRect(x, y, g.glyphWidth, g.rowPitch), a.fill);
            const auto byte = static_cast<unsigned char>(s[c]);
            if (byte >= 0x80 && c + 1 < n) {
                const Look b = LookFor(screen.attr[r][c + 1], blinkVisible);
                p.fillRect(QRect(x + g.cellWidth, y, g.glyphWidth, g.rowPitch), b.fill);
                const QString pair = Big5PairText(byte, static_cast<unsigned char>(s[c + 1]));
                if (a.glyph == b.glyph && a.shown == b.shown) {
                    text(pair, x, y, a);
                } else {
                    p.setClipRect(QRect(0, 0, x + g.cellWidth, image.height()));
                    text(pair, x, y, a);
                    p.setClipRect(QRect(x + g.cellWidth, 0, image.width(), image.height()));
                    text(pair, x, y, b);
                    p.setClipping(false);
                }
                underline(x, y, a);
                underline(x + g.cellWidth, y, b);
                c += 2;
            } else {
                text(byte < 0x80 ? QString(QChar(byte)) : QStringLiteral("?"), x, y, a);
                underline(x, y, a);
                c += 1;
            }
        }
    }
    return image;
}

// A busy screen: Big5 text, board box characters, ASCII, pairs that do not
// convert, lone lead bytes, colour changes inside pairs, all renditions and
// codes out of range, rows of every extent; spare columns filled too.
std::unique_ptr<ScreenBuffer> BusyScreen(unsigned seed, int cols = ScreenCols, int rows = ScreenRows) {
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto screen = std::make_unique<ScreenBuffer>(cols, rows);
    const int stride = cols + SpareCols;
    const std::string ascii = " AaWm_|#@?gjy.~";
    for (int r = 0; r < rows; ++r) {
        CellAttr pen = DefaultAttr;
        for (int c = 0; c < stride;) {
            if (pick(4) == 0) {
                const int codes[] = {30, 31, 32, 33, 34, 35, 36, 37, 0, 39, 99};
                pen.fg = codes[pick(11)];
                pen.bg = codes[pick(11)] + (pick(5) ? 10 : 0);
                pen.bright = pick(7) ? pick(2) : 2;
                pen.underline = pick(6) == 0;
                pen.blink = pick(6) == 0;
                pen.reverse = pick(6) == 0;
            }
            std::string bytes;
            switch (pick(6)) {
            case 0: bytes = {ascii[static_cast<size_t>(pick(static_cast<int>(ascii.size())))]}; break;
            case 1: bytes = {'\xF9', static_cast<char>(0xD6 + pick(41))}; break;
            case 2: bytes = {static_cast<char>(0x80 + pick(128)), static_cast<char>(pick(256))}; break;
            default: bytes = {static_cast<char>(0xA4 + pick(0x20)), static_cast<char>(0x40 + pick(0x3F))}; break;
            }
            for (char b : bytes) {
                if (c >= stride)
                    break;
                screen->text[r][c] = static_cast<std::uint8_t>(b);
                screen->attr[r][c] = pen;
                ++c;
                if (pick(8) == 0 && pen.fg != 0)
                    pen.fg = 30 + pick(8);  // a colour change between the two bytes of a pair
            }
        }
        const std::int32_t lengths[] = {0, 1, 2, 37, cols - 1, cols, cols + 1, cols + 40, -4};
        screen->rowLength[r] = pick(3) ? cols : lengths[pick(9)];
    }
    return screen;
}

struct EquivalenceCase {
    int pointSize;
    unsigned seed;
    bool italic = false;  // glyphs that lean out of their cells to the right
    int cols = ScreenCols;
    int rows = ScreenRows;
};

void PrintTo(const EquivalenceCase& c, std::ostream* os) {
    *os << c.pointSize << " pt, seed " << c.seed << (c.italic ? ", italic" : "") << ", " << c.cols << "x" << c.rows;
}

// The picture a screen of this size takes at this font, its last row's band whole.
QSize AreaFor(const QFont& font, int cols, int rows) {
    if (cols == ScreenCols && rows == ScreenRows) return TestArea;
    const CellGeometry g = MeasureCells(font);
    return {cols * g.cellWidth + g.glyphWidth, rows * g.rowPitch + g.rowPitch / 2};
}

class PainterEquivalenceTest : public testing::TestWithParam<EquivalenceCase> {};

TEST_P(PainterEquivalenceTest, SamePixelsAsDrawingCellByCell) {
    QFont font = ScreenFont(GetParam().pointSize);
    font.setItalic(GetParam().italic);
    const EquivalenceCase& c = GetParam();
    const auto screen = BusyScreen(c.seed, c.cols, c.rows);
    const QSize area = AreaFor(font, c.cols, c.rows);
    for (bool blinkVisible : {true, false, true}) {  // the last one from a warm cache
        QImage painted;
        PaintScreen(*screen, font, area, painted, blinkVisible);
        const QImage reference = PaintCellByCell(*screen, font, blinkVisible, area);
        ASSERT_EQ(painted.size(), reference.size());
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                ASSERT_EQ(painted.pixel(x, y), reference.pixel(x, y))
                    << "at " << x << "," << y << " (row " << y / MeasureCells(font).rowPitch << ") blink "
                    << blinkVisible;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PainterEquivalenceTest,
                         testing::Values(EquivalenceCase{18, 1}, EquivalenceCase{18, 2}, EquivalenceCase{9, 3},
                                         EquivalenceCase{12, 4}, EquivalenceCase{14, 5}, EquivalenceCase{24, 6},
                                         EquivalenceCase{28, 7}, EquivalenceCase{18, 8, true},
                                         EquivalenceCase{14, 9, true}, EquivalenceCase{9, 10, false, 200, 100},
                                         EquivalenceCase{12, 11, true, 132, 50}));

// A failed ASSERT leaves only this function, at the first differing pixel; the calling test goes
// on.
void ExpectSamePixels(const QImage& painted, const QImage& reference, const QFont& font) {
    ASSERT_EQ(painted.size(), reference.size());
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            ASSERT_EQ(painted.pixel(x, y), reference.pixel(x, y))
                << "at " << x << "," << y << " (row " << y / MeasureCells(font).rowPitch << ")";
}

// Every pixel that differs between the two pictures lies in `changed`.
void ExpectChangesWithin(const QImage& before, const QImage& after, const QRegion& changed, const QFont& font) {
    ASSERT_EQ(before.size(), after.size());
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ASSERT_TRUE(changed.contains(QPoint(x, y)))
                    << "changed pixel " << x << "," << y << " (row " << y / MeasureCells(font).rowPitch
                    << ") is not in the changed area";
            }
}

struct RowsCase {
    const char* name;
    const char* bytes;  // applied to a busy screen after its full render
    int pointSize = 18;
    bool italic = false;
    bool blinkVisible = true;
    bool everyRow = false;  // the bytes change every row
    const char* before = "";  // applied to the busy screen before its full render
    int cols = ScreenCols;
    int rows = ScreenRows;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

const RowsCase RowsCases[] = {
    {"TextInOneRow", "\x1b[5;11H\xa4\xa4\xa4\xe5 text"},
    {"ScrollOfTheWholeScreen", "\x1b[24;1H\n\xa4\xa4", 18, false, true, true},
    {"ScrollOfARegion", "\x1b[6;12r\x1b[12;1H\n\n\x1bM\x1b[r"},
    {"PartialEraseOfARow", "\x1b[8;31H\x1b[K"},
    {"EraseOfTheScreensStart", "\x1b[4;17H\x1b[1J"},
    {"EraseAndDeleteInsideRows", "\x1b[9;5H\x1b[4X\x1b[11;7H\x1b[3P\x1b[13;2H\x1b[2@"},
    // The lead byte of a pair in the last column of a changed row, its
    // trail in the first column of the unchanged row below, and the other way.
    {"PairLeadInAChangedRowAboveAnUnchangedOne", "\x1b[6;80H\xa4"},
    {"PairTrailInAChangedRowBelowAnUnchangedOne", "\x1b[15;80H\x1b[16;1H\x40"},
    {"RowsApartInAnItalicFont", "\x1b[3;1H\xa4\xa4\x1b[20;40H\x1b[1;33mab", 14, true},
    {"BlinkHidden", "\x1b[10;1H\x1b[5;31m\xa4\xa4\xa4\xa4 blink", 12, false, false},
    // A character split across the end of row 6: one half changes, and the
    // row with the other half, unchanged itself, shows another character.
    {"TrailOfASplitCharacterRewritten", "\x1b[7;1H\x41", 18, false, true, false, "\x1b[6;79Hx\xa4\x40"},
    {"LeadOfASplitCharacterRewritten", "\x1b[6;80H\xa5", 18, false, true, false, "\x1b[6;79Hx\xa4\x40"},
    // A large screen: rows past 32 and columns past 80.
    {"TextInRowsPast32", "\x1b[40;100H\xa4\xa4 text\x1b[90;190H\x1b[1;32mab", 9, false, true, false, "", 200, 100},
    {"ScrollOfALargeScreen", "\x1b[50;1H\n\xa4\xa4", 12, false, true, true, "", 132, 50},
    {"TrailOfASplitCharacterInColumn133", "\x1b[46;1H\x41", 12, false, true, false, "\x1b[45;131Hx\xa4\x40", 132, 50},
};

class PainterRowsTest : public testing::TestWithParam<RowsCase> {};

// Each change painted twice: knowing how the picture's rows met before
// (as the window paints), and without (every full row's neighbours along).
TEST_P(PainterRowsTest, MarkedRowsPaintTheSamePictureAsAFullRender) {
    const RowsCase& c = GetParam();
    QFont font = ScreenFont(c.pointSize);
    font.setItalic(c.italic);
    for (const bool keptJoins : {true, false}) {
        for (unsigned seed : {11u, 12u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (keptJoins ? ", joins kept" : ", no joins"));
            const auto screen = BusyScreen(seed, c.cols, c.rows);
            const QSize area = AreaFor(font, c.cols, c.rows);
            ParserState state;
            ParseTerminalData(*screen, state, c.before);
            QImage picture;
            RowJoins joins;
            PaintScreen(*screen, font, area, picture, c.blinkVisible, keptJoins ? &joins : nullptr);
            screen->dirty.Take(screen->Rows());
            ParseTerminalData(*screen, state, c.bytes);
            const RowSet rows = screen->dirty.Take(screen->Rows());
            ASSERT_FALSE(rows.Empty());
            ASSERT_EQ(rows == RowSet::FirstRows(c.rows), c.everyRow);
            const QImage before = picture.copy();
            QRegion changed;
            PaintScreenRows(*screen, font, area, picture, rows, c.blinkVisible, keptJoins ? &joins : nullptr, {},
                            &changed);
            QImage reference;
            PaintScreen(*screen, font, area, reference, c.blinkVisible);
            ExpectSamePixels(picture, reference, font);
            ExpectChangesWithin(before, picture, changed, font);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PainterRowsTest, testing::ValuesIn(RowsCases),
                         [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// An echo changes its own cell: the changed area is that cell's columns
// and its row's height, not the row's whole width, at any screen size in
// the fonts the window shows it in.
struct EchoCase {
    const char* name;
    const char* bytes;  // written over a busy screen
    int row, col, columns;  // the cells they change
    int cols = ScreenCols;
    int rows = ScreenRows;
    int pointSize = 12;
};
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class PainterChangedTest : public testing::TestWithParam<EchoCase> {};

TEST_P(PainterChangedTest, AnEchosChangedAreaIsItsCells) {
    const EchoCase& c = GetParam();
    const QFont font = ScreenFont(c.pointSize);
    const CellGeometry g = MeasureCells(font);
    const auto screen = BusyScreen(21, c.cols, c.rows);
    screen->rowLength[c.row] = c.cols;  // the row shows all its cells before and after
    const QSize area = AreaFor(font, c.cols, c.rows);
    QImage picture;
    RowJoins joins;
    PaintScreen(*screen, font, area, picture, true, &joins);
    screen->dirty.Take(screen->Rows());
    ParserState state;
    ParseTerminalData(*screen, state, c.bytes);
    QRegion changed;
    PaintScreenRows(*screen, font, area, picture, screen->dirty.Take(screen->Rows()), true, &joins, {}, &changed);
    const QRect cells(c.col * g.cellWidth, c.row * g.rowPitch, c.columns * g.cellWidth, g.rowPitch);
    ASSERT_FALSE(changed.isEmpty());
    // A glyph may reach a pixel or two past its cells, never a cell further.
    EXPECT_TRUE(cells.adjusted(-g.cellWidth, 0, g.cellWidth, 0).contains(changed.boundingRect()))
        << "changed " << changed.boundingRect().x() << "," << changed.boundingRect().y() << " "
        << changed.boundingRect().width() << "x" << changed.boundingRect().height();
}

const EchoCase EchoCases[] = {
    {"Letter", "\x1b[5;10H\x1b[mq", 4, 9, 1},
    {"BrightLetter", "\x1b[7;20H\x1b[1;33mZ", 6, 19, 1},
    {"ColouredSpace", "\x1b[11;60H\x1b[44m ", 10, 59, 1},
    {"Big5CharacterOverAnother", "\x1b[9;41H\x1b[32m\xa7\x41", 8, 40, 2},
    {"LetterOnALargeScreen", "\x1b[77;150H\x1b[35mk", 76, 149, 1, 200, 100, 9},
    {"LetterOnAWideScreen", "\x1b[30;120H\x1b[35mk", 29, 119, 1, 132, 50},
};
INSTANTIATE_TEST_SUITE_P(Echoes, PainterChangedTest, testing::ValuesIn(EchoCases),
                         [](const testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

TEST(PainterRows, APictureOfAnotherSizeIsRenderedWhole) {
    const QFont font = ScreenFont(18);
    const auto screen = BusyScreen(13);
    QImage picture(TestArea / 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    RowSet row3;
    row3.Add(3);
    PaintScreenRows(*screen, font, TestArea, picture, row3);
    QImage reference;
    PaintScreen(*screen, font, TestArea, reference);
    ExpectSamePixels(picture, reference, font);
}

// The joins kept from a picture of the screen before it was resized: the
// rows sit elsewhere now, so even one row asked for draws it all again.
TEST(PainterRows, AScreenResizedSinceThePictureIsRenderedWhole) {
    const QFont font = ScreenFont(12);
    const auto screen = BusyScreen(14);
    const QSize area = AreaFor(font, 100, 30);
    QImage picture;
    RowJoins joins;
    PaintScreen(*screen, font, area, picture, true, &joins);
    Resize(*screen, 100, 30);
    ParserState state;
    ParseTerminalData(*screen, state, "\x1b[28;1Hbelow the old screen");
    RowSet row3;
    row3.Add(3);
    PaintScreenRows(*screen, font, area, picture, row3, true, &joins);
    QImage reference;
    PaintScreen(*screen, font, area, reference);
    ExpectSamePixels(picture, reference, font);
    EXPECT_EQ(joins.rows, 30);
}

}  // namespace
