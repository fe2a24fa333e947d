// The cursor mark in pixels, its blink, the input box at the cursor cell,
// and blinking text, read back from the paint box.
#include <QImage>

#include "gui_support.h"

namespace {

// Reads pixels back from the paint box to check the cursor mark, its blink phase and blinking
// text, and compares the input box's position with the cursor cell. Most tests write straight into
// the form's screen buffer without a host and then call Timer1Timer by hand. The base fixture has
// stopped the real timer, so the phase moves when a test says so. Expected colours follow from
// CursorBlinkOn, so a tick must come before the picture is examined. Only the test of received
// data opens a connection.
class CursorTest : public GuiTest {
protected:
    QImage Picture() { return form->PaintBox1()->grab().toImage(); }
    // The off phase is painted black rather than left out, which makes a difference on a coloured
    // background.
    QColor MarkColour() const { return form->CursorBlinkOn() ? QColor(Qt::yellow) : QColor(Qt::black); }

    // Checks the mark under (row, col) and what lies beside it.
    void ExpectMark(int row, int col, const QColor& colour, const QColor& beside) {
        const CellGeometry g = form->ScreenCells();
        const QImage picture = Picture();
        // The mark lies on the pixel line just below the glyphs. With a pitch of 20 and glyphs 18
        // high, row 2 has it at y = 58.
        const int x = col * g.cellWidth, line = row * g.rowPitch + g.glyphHeight;
        for (int px = x; px < x + g.cellWidth; ++px)
            EXPECT_EQ(picture.pixelColor(px, line), colour) << "x " << px << " line " << line;
        // The end point is left out (the box ends with column 80); nothing
        // above or to the left either.
        if (x + g.cellWidth < picture.width()) {
            EXPECT_EQ(picture.pixelColor(x + g.cellWidth, line), beside);
        }
        if (x > 0) {
            EXPECT_EQ(picture.pixelColor(x - 1, line), beside);
        }
        // The mark is one pixel thick. These two checks rule out yellow instead of asking for
        // black, since the lines next to it may hold a glyph or a coloured background.
        EXPECT_NE(picture.pixelColor(x, line - 1), QColor(Qt::yellow));
        EXPECT_NE(picture.pixelColor(x, line + 1), QColor(Qt::yellow));
    }

    // The box has no size of its own but must sit at the cell's top left corner, while the
    // rectangle it reports to the input method spans a whole cell.
    void ExpectInputBoxAt(int row, int col) {
        const CellGeometry g = form->ScreenCells();
        const QPoint cell = form->PaintBox1()->mapTo(form, QPoint(col * g.cellWidth, row * g.rowPitch));
        EXPECT_EQ(QRect(form->edt1()->mapTo(form, QPoint(0, 0)), form->edt1()->size()), QRect(cell, QSize(0, 0)));
        const QRect reported = form->edt1()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The reported rectangle is in the box's own coordinates, so it is mapped to the form
        // before being compared with the cell.
        EXPECT_EQ(form->edt1()->mapTo(form, reported.topLeft()), cell);
        EXPECT_EQ(reported.size(), QSize(g.cellWidth, g.rowPitch));
    }
};

TEST_F(CursorTest, MarkAlternatesYellowAndBlackUnderTheCursorCell) {
    // One cell inside the screen and two opposite corners; at the corners ExpectMark skips the
    // neighbour that would fall outside the picture.
    const struct {
        int row, col;
    } cells[] = {{2, 10}, {0, 0}, {23, 79}};
    for (const auto& cell : cells) {
        form->screen().cursorRow = cell.row;
        form->screen().cursorCol = cell.col;
        // Four ticks visit both phases twice, so a phase that sticks after its first change is
        // caught too.
        for (int tick = 0; tick < 4; ++tick) {
            const bool before = form->CursorBlinkOn();
            form->Timer1Timer();
            EXPECT_NE(form->CursorBlinkOn(), before);
            ExpectMark(cell.row, cell.col, MarkColour(), Qt::black);
            ExpectInputBoxAt(cell.row, cell.col);
        }
    }
}

TEST_F(CursorTest, RepaintsFromElsewhereDoNotFlipTheBlink) {
    form->Timer1Timer();
    const bool phase = form->CursorBlinkOn();
    form->PaintBox1()->repaint();
    Picture();
    // Together with the forced repaint and the grab above, this covers three ways of painting that
    // are not a tick. Processing events then lets queued paints run before the phase is compared.
    form->RenderScreen(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->CursorBlinkOn(), phase);
    ExpectMark(0, 0, MarkColour(), Qt::black);
}

TEST_F(CursorTest, BlackPhaseShowsOnAColouredBackground) {
    // Row 2 is blank text on navy up to column 20.
    for (int col = 0; col < 20; ++col) {
        form->screen().text[2][col] = ' ';
        // Background code 44 is drawn as the navy expected below. Column 10 has such cells on both
        // sides, so both neighbours of the mark must be navy.
        form->screen().attr[2][col] = CellAttr{37, 44, 0};
    }
    form->screen().rowLength[2] = 20;
    form->screen().cursorRow = 2;
    form->screen().cursorCol = 10;
    // The cells were written directly into the buffer, so the picture has to be rendered again to
    // take them up.
    form->RenderScreen(true);
    const QColor navy(0, 0, 128);
    for (int tick = 0; tick < 2; ++tick) {
        form->Timer1Timer();
        ExpectMark(2, 10, MarkColour(), navy);
    }
}

TEST_F(CursorTest, HiddenCursorDrawsNoMark) {
    form->screen().cursorVisible = false;
    for (int tick = 0; tick < 2; ++tick) {
        form->Timer1Timer();
        const CellGeometry g = form->ScreenCells();
        // This is the first pixel of the mark's line for cell (0, 0), where the cursor of a fresh
        // screen stands. Two ticks check it in both phases.
        EXPECT_EQ(Picture().pixelColor(0, g.glyphHeight), QColor(Qt::black));
    }
}

TEST_F(CursorTest, ReceivedDataMovesTheInputBoxAtOnce) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send("\x1b[5;20H");
    // No tick is run between the data and the check, so the box must have moved through the
    // handling of the data itself.
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorRow == 4 && form->screen().cursorCol == 19; }));
    ExpectInputBoxAt(4, 19);
    // A resize moves the cell too, and the box goes with it.
    form->resize(1200, 900);
    QCoreApplication::processEvents();
    ExpectInputBoxAt(4, 19);
}

TEST_F(CursorTest, BlinkingTextFollowsTheTicks) {
    // "ABCD" in blinking white on black at row 1.
    for (int col = 0; col < 4; ++col) {
        form->screen().text[1][col] = static_cast<std::uint8_t>('A' + col);
        form->screen().attr[1][col] = CellAttr{37, 40, 1};
        form->screen().attr[1][col].blink = 1;
    }
    form->screen().rowLength[1] = 4;
    // Scans just the glyph lines of row 1 over the four letters. The cursor is in row 0, so its
    // mark lies above this band and cannot be taken for text.
    const auto glyphsShown = [&] {
        const CellGeometry g = form->ScreenCells();
        const QImage picture = Picture();
        for (int y = g.rowPitch; y < g.rowPitch + g.glyphHeight; ++y)
            for (int x = 0; x < 4 * g.cellWidth; ++x)
                if (picture.pixelColor(x, y) != QColor(Qt::black)) return true;
        return false;
    };
    for (int tick = 0; tick < 4; ++tick) {
        // Nothing here calls RenderScreen, so the tick itself must redraw the row; the letters
        // show in the same phase as the yellow mark.
        form->Timer1Timer();
        EXPECT_EQ(glyphsShown(), form->CursorBlinkOn()) << "tick " << tick;
    }
}

}  // namespace
