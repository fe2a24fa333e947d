// Painting what changed: the picture the window keeps up to date row by row
// stays what a full render of the screen draws, and an echo repaints its
// own row and the cursor mark's cells, not the whole screen widget.
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <ostream>

#include "gui_support.h"
#include "render/painter.h"

namespace {

// Collects the areas the screen widget is asked to paint.
class PaintedAreas : public QObject {
public:
    QRegion area;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            area += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

class FramePaintTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
        host.Send("\x1b[2J\x1b[1;1H\x1b[1;33;44m\xa4\xa4\xa4\xe5 banner\x1b[m\r\n"
                  "row two http://example.com/a\r\n\x1b[5mblink\x1b[m\x1b[10;1H> ");
        ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorRow == 9 && form->screen().cursorCol == 2; }));
    }
    // The session's picture against a full render of its screen as it is now.
    void ExpectPictureIsAFullRender(const char* after) {
        Session* session = form->CurrentSession();
        QImage full;
        PaintScreen(session->screen, session->ScreenFont(), session->PictureSize(), full,
                    session->BlinkTextVisible());
        EXPECT_TRUE(full == session->screenBitmap) << "after " << after;
    }
    LoopbackHost host;
};

struct Change {
    const char* name;
    QByteArray bytes;
    int cursorRow, cursorCol;  // where the host leaves the cursor
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

class FramePaintChangeTest : public FramePaintTest, public ::testing::WithParamInterface<Change> {};

TEST_P(FramePaintChangeTest, LeavesThePictureAFullRenderWouldDraw) {
    const Change& c = GetParam();
    host.Send(c.bytes);
    ASSERT_TRUE(WaitForScreen(
        [&] { return form->screen().cursorRow == c.cursorRow && form->screen().cursorCol == c.cursorCol; }));
    ExpectPictureIsAFullRender(c.name);
}

const Change Changes[] = {
    {"Echo", "x", 9, 3},
    {"ScrollOfTheWholeScreen", "\x1b[24;1H\n\n\x1b[10;3H", 9, 2},
    {"PartialErase", "\x1b[1;5H\x1b[K\x1b[10;3H", 9, 2},
    {"ColourChangeOfARow", "\x1b[2;1H\x1b[41mrow\x1b[m\x1b[10;3H", 9, 2},
    {"DoubleByteOverAnotherRow", "\x1b[2;1H\xa4\xa4\x1b[3;1H\xa4\xe5\x1b[10;3H", 9, 2},
    {"ManyChunksInOneFrame", QByteArray("\x1b[12;1H") + QByteArray("\xa4\xa4", 2).repeated(30) + "\r\n\x1b[10;3H",
     9, 2},
};
// What the picture changed reaches the display: every pixel that differs
// from the picture before lies in what the screen widget was asked to paint.
TEST_P(FramePaintChangeTest, PaintsEveryPixelThePictureChanged) {
    const Change& c = GetParam();
    Session* session = form->CurrentSession();
    const QImage before = session->screenBitmap.copy();
    PaintedAreas painted;
    form->PaintBox1()->installEventFilter(&painted);
    host.Send(c.bytes);
    const auto changed = [&] {
        QRegion pixels;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != session->screenBitmap.pixel(x, y)) pixels += QRect(x, y, 1, 1);
        return pixels;
    };
    // The cursor may be back where it was: the picture shows the change once it differs.
    ASSERT_TRUE(WaitForScreen([&] {
        return form->screen().cursorRow == c.cursorRow && form->screen().cursorCol == c.cursorCol &&
               session->screenBitmap != before;
    }));
    EXPECT_TRUE(WaitFor([&] { return (changed() - painted.area).isEmpty(); }))
        << "changed pixels never painted, around " << (changed() - painted.area).boundingRect().x() << ","
        << (changed() - painted.area).boundingRect().y();
    form->PaintBox1()->removeEventFilter(&painted);
}

INSTANTIATE_TEST_SUITE_P(Changes, FramePaintChangeTest, ::testing::ValuesIn(Changes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramePaintTest, SelectionHoverAndBlinkKeepThePictureAFullRender) {
    form->SelectCells({{0, 0}, {1, 5}});
    ASSERT_TRUE(WaitFor([&] { return !form->CurrentSession()->PaintPending(); }));
    // The marked copy (reversed selection) is what is drawn; clearing it draws the plain rows again.
    form->CurrentSession()->ClearSelection();
    ExpectPictureIsAFullRender("a selection cleared");
    // Blinking text: the ticks redraw its row in either phase.
    form->Timer1Timer();
    ExpectPictureIsAFullRender("a blink tick");
    form->Timer1Timer();
    ExpectPictureIsAFullRender("a second blink tick");
}

TEST_F(FramePaintTest, AnEchoRepaintsItsRowAndNotTheWholeScreen) {
    PaintedAreas painted;
    form->PaintBox1()->installEventFilter(&painted);
    host.Send("y");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorCol == 3; }));
    ASSERT_TRUE(WaitFor([&] { return painted.paints > 0; })) << "the echo is painted";
    form->PaintBox1()->removeEventFilter(&painted);
    const CellGeometry g = form->ScreenCells();
    const QRect echoRow(0, 9 * g.rowPitch, form->PaintBox1()->width(), g.rowPitch);
    EXPECT_TRUE(echoRow.contains(painted.area.boundingRect()))
        << "painted " << painted.area.boundingRect().top() << ".." << painted.area.boundingRect().bottom()
        << ", the echo's row is " << echoRow.top() << ".." << echoRow.bottom();
}

// Not even the echo's row whole: the echoed letter's cell and the mark's.
TEST_F(FramePaintTest, AnEchoRepaintsItsCellAndTheMarksCells) {
    PaintedAreas painted;
    form->PaintBox1()->installEventFilter(&painted);
    host.Send("y");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorCol == 3; }));
    const CellGeometry g = form->ScreenCells();
    // Its cell (column 2, where the mark was) and the mark's new one (column 3).
    const QRect cells(2 * g.cellWidth, 9 * g.rowPitch, 2 * g.cellWidth, g.rowPitch);
    ASSERT_TRUE(WaitFor([&] { return painted.area.contains(cells.center()); })) << "the echo is painted";
    form->PaintBox1()->removeEventFilter(&painted);
    // A glyph may reach a pixel past its cell; never a cell further.
    EXPECT_TRUE(cells.adjusted(-g.cellWidth, 0, g.cellWidth, 0).contains(painted.area.boundingRect()))
        << "painted " << painted.area.boundingRect().x() << ".." << painted.area.boundingRect().right()
        << ", the echo's cells are " << cells.x() << ".." << cells.right();
}

// The display's frame paces floods, not typing: a lone echo shows at once
// even right after a paint; a second change within that frame waits for it.
TEST_F(FramePaintTest, ALoneEchoShowsAtOnceAndTheNextChangeWaitsForTheFrame) {
    Session* session = form->CurrentSession();
    session->SetFrameInterval(600'000);  // the setup's last paint began a frame that outlasts the test
    host.Send("a");
    ASSERT_TRUE(WaitFor([&] { return form->screen().cursorCol == 3; }));
    EXPECT_FALSE(session->PaintPending()) << "the echo waits for the frame";
    ExpectPictureIsAFullRender("a lone echo within a frame");
    host.Send("b");
    ASSERT_TRUE(WaitFor([&] { return form->screen().cursorCol == 4; }));
    EXPECT_TRUE(session->PaintPending()) << "a second change within the frame is painted at once too";
    session->SetFrameInterval(16);
}

// The host only moves the cursor: the mark's old cell is painted again (no
// ghost mark is left behind) as well as its new one, wherever it went.
struct CursorMove {
    const char* name;
    QByteArray bytes;
    int row, col;
};
void PrintTo(const CursorMove& c, std::ostream* out) { *out << c.name; }

class CursorMoveTest : public FramePaintTest, public ::testing::WithParamInterface<CursorMove> {};

TEST_P(CursorMoveTest, RepaintsTheMarksOldCellAndItsNewOne) {
    const CursorMove& c = GetParam();
    form->Timer1Timer();  // the mark in its yellow phase
    form->PaintBox1()->repaint();  // and on the screen, at row 9, column 2
    const CellGeometry g = form->ScreenCells();
    const QRect oldCell(2 * g.cellWidth, 9 * g.rowPitch, g.cellWidth, g.rowPitch);
    const QRect newCell(c.col * g.cellWidth, c.row * g.rowPitch, g.cellWidth, g.rowPitch);
    PaintedAreas painted;
    form->PaintBox1()->installEventFilter(&painted);
    host.Send(c.bytes);
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorRow == c.row && form->screen().cursorCol == c.col; }));
    ASSERT_TRUE(WaitFor([&] { return painted.area.contains(newCell.center()); })) << "the mark's new cell is painted";
    form->PaintBox1()->removeEventFilter(&painted);
    EXPECT_TRUE(painted.area.contains(oldCell.center())) << "the old mark's cell is painted again";
}

const CursorMove CursorMoves[] = {
    {"ToAnotherRow", "\x1b[15;20H", 14, 19},
    {"AlongItsRow", "\x1b[10;40H", 9, 39},
    {"Home", "\x1b[H", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Moves, CursorMoveTest, ::testing::ValuesIn(CursorMoves),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
