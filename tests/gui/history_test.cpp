// The history on the window: Shift with PgUp, PgDn, Up and Down and the bar
// beside the screen move the picture through what scrolled off, the host
// hears nothing of it, the status line says so, a key for the host or new
// data brings the live screen back, and a selection over history and
// screen copies both.
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

#include "gui_support.h"
#include "session/selection.h"

namespace {

class HistoryWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
        QByteArray lines = "\x1b[H\x1b[2J";
        for (int i = 1; i <= 60; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
        // Each line ends in a line feed: the first 23 only move the cursor down, the other 37
        // scroll. The cursor ends on row 23, which is left blank.
        host.Send(lines);  // lines 1..37 scroll off; 38..60 stay on the screen
        // The 37th line scrolls off only at the last line feed, so reaching this size means all
        // the text has been handled.
        ASSERT_TRUE(WaitForScreen([&] { return Session()->History().Size() == 37; }));
        // Bytes from connecting would spoil the exact comparisons of host.received in the tests.
        host.Forget();
    }
    ::Session* Session() const { return form->CurrentSession(); }
    QString ShownRow(int row) const {
        return SelectionText(Session()->ShownScreen(), {{row, 0}, {row, ScreenCols - 1}});
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ShiftModifier) {
        QTest::keyClick(form->edt1(), key, modifiers);
    }
    QPoint CellCentre(int row, int col) const {
        const CellGeometry g = form->ScreenCells();
        return {col * g.cellWidth + g.cellWidth / 2, row * g.rowPitch + g.rowPitch / 2};
    }
    LoopbackHost host;
};

// Both ends clamp: a page up from 25 would give 49 but stops at 37, and a page down from 12 stops
// at 0.
TEST_F(HistoryWindowTest, ShiftKeysMoveThroughTheHistoryAndNeverReachTheHost) {
    const struct {
        Qt::Key key;
        int offset;
        const char* topRow;
    } steps[] = {
        {Qt::Key_PageUp, 24, "line 14"}, {Qt::Key_Up, 25, "line 13"},   {Qt::Key_PageUp, 37, "line 1"},
        {Qt::Key_Up, 37, "line 1"},      {Qt::Key_Down, 36, "line 2"},  {Qt::Key_PageDown, 12, "line 26"},
        {Qt::Key_PageDown, 0, "line 38"},
    };
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(Session()->HistoryOffset(), step.offset) << step.topRow;
        EXPECT_EQ(ShownRow(0), QString::fromLatin1(step.topRow));
        EXPECT_EQ(form->Status().contains(QString::fromUtf8("檢視歷史")), step.offset > 0) << form->Status().toStdString();
    }
    // Rows below the history are the live screen's, from its top.
    Key(Qt::Key_Up);
    EXPECT_EQ(ShownRow(0), QStringLiteral("line 37"));
    EXPECT_EQ(ShownRow(1), QStringLiteral("line 38"));
    // Bytes wrongly sent need time to arrive, or the check for none would pass too early.
    QTest::qWait(50);
    EXPECT_EQ(host.received, QByteArray());
}

TEST_F(HistoryWindowTest, AKeyForTheHostOrNewDataBringsTheLiveScreenBack) {
    Key(Qt::Key_PageUp);
    ASSERT_GT(Session()->HistoryOffset(), 0);
    Key(Qt::Key_X, Qt::NoModifier);
    ASSERT_TRUE(host.WaitForEnd("x"));
    EXPECT_EQ(host.received, QByteArray("x")) << "only the key itself";
    EXPECT_EQ(Session()->HistoryOffset(), 0);
    EXPECT_TRUE(form->Status().isEmpty());

    Key(Qt::Key_PageUp);
    ASSERT_GT(Session()->HistoryOffset(), 0);
    host.Send("new");
    ASSERT_TRUE(WaitForScreen([&] { return Session()->HistoryOffset() == 0; }));
    // The new text lands at the cursor, on the blank last row.
    EXPECT_TRUE(ShownRow(23).startsWith(QStringLiteral("new")));
}

TEST_F(HistoryWindowTest, TheBarBesideTheScreenShowsAndMovesThePicture) {
    QScrollBar* bar = form->ts1()->historyBar;
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 37);
    EXPECT_EQ(bar->value(), 37) << "at the live screen";
    EXPECT_GE(bar->geometry().left(), form->PaintBox1()->geometry().left());
    // The bar runs opposite to the offset: value is 37 minus offset. Value 0 is the oldest line; a
    // page down then gives offset 13, so value 24.
    bar->setValue(0);
    EXPECT_EQ(Session()->HistoryOffset(), 37);
    EXPECT_EQ(ShownRow(0), QStringLiteral("line 1"));
    Key(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 24) << "the bar follows the keys";
}

TEST_F(HistoryWindowTest, ASelectionOverHistoryAndScreenCopiesBothPlainAndInColour) {
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);  // rows 0 and 1: history lines 36 and 37; row 2 on: the screen
    QTest::mousePress(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(0, 0));
    // A move has no button of its own, so the held left button goes in the event's button state to
    // make it a drag.
    QMouseEvent move(QEvent::MouseMove, CellCentre(3, 6), form->PaintBox1()->mapToGlobal(CellCentre(3, 6)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->PaintBox1(), &move);
    QTest::mouseRelease(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(3, 6));
    ASSERT_TRUE(form->HasSelection());
    Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 36\nline 37\nline 38\nline 39"));
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    const QString colour = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(colour.startsWith(QStringLiteral("line 36"))) << colour.toStdString();
    EXPECT_TRUE(colour.contains(QStringLiteral("line 39"))) << colour.toStdString();
    EXPECT_EQ(Session()->HistoryOffset(), 2) << "copying stays in the history";
    EXPECT_EQ(host.received, QByteArray());
}

}  // namespace
