// Selecting on the screen with the mouse, copying it, and pasting with the
// middle button.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <utility>
#include <cstring>

#include "session/paste.h"
#include "session/selection.h"
#include "gui_support.h"

namespace {

// Drives the main window against a loopback host: the host draws known Big5 text, synthetic mouse
// and key events select, copy or paste, and the result is read from the clipboard, the grabbed
// picture or the bytes the host received. The setup connects and fills two rows, and the column
// numbers in the tests count bytes of those rows, so a Chinese character takes two columns. Text
// sent later must be waited for before the screen is used. The tests share the one system
// clipboard.
class ClipboardTest : public GuiTest {
protected:
    // The base setup comes first because it makes the form that ConnectTo uses. A failed assertion
    // here keeps the test body from running.
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
        // Row 0: "AB", 中 (A4 A4), 文 (A4 E5), " CD"; row 1: "x", 中.
        host.Send("\x1b[2J\x1b[1;1H" "AB\xa4\xa4\xa4\xe5 CD\r\nx\xa4\xa4");
        // Row 1 is sent last, so its three columns (x and the two bytes of 中) mean row 0 is in as
        // well.
        ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[1] == 3; }));
    }
    // Takes zero-based cells and gives widget pixels. The middle of a cell keeps the point clear
    // of its neighbours whatever the font's size.
    QPoint CellCentre(int row, int col) const {
        const CellGeometry g = form->ScreenCells();
        return {col * g.cellWidth + g.cellWidth / 2, row * g.rowPitch + g.rowPitch / 2};
    }
    void Drag(CellPos from, CellPos to) {
        QTest::mousePress(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(from.row, from.col));
        // A move has no button of its own, hence NoButton, but must report the left one as held to
        // count as a drag.
        QMouseEvent move(QEvent::MouseMove, CellCentre(to.row, to.col), form->PaintBox1()->mapToGlobal(CellCentre(to.row, to.col)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->PaintBox1(), &move);
        QTest::mouseRelease(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(to.row, to.col));
    }
    void CopyKey() { QTest::keyClick(form->edt1(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); }
    // Outlives the form, which TearDown deletes before the fixture's members go.
    LoopbackHost host;
};

TEST_F(ClipboardTest, DragCopiesWholeBig5CharactersOnly) {
    // From the second byte of 中 to the first byte of 文: both whole.
    Drag({0, 3}, {0, 4});
    EXPECT_EQ(form->Selection(), (CellRange{{0, 2}, {0, 5}}));
    CopyKey();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("中文"));

    // Starts on D in column 8 and ends on the first byte of row 1's 中, which is again taken whole;
    // the row break is copied as one newline.
    Drag({0, 8}, {1, 1});
    CopyKey();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("D\nx中"));
}

TEST_F(ClipboardTest, SelectionShowsReversedUntilTheNextClick) {
    const CellGeometry g = form->ScreenCells();
    // One pixel inside the cell's corner, where a blank shows only its background.
    const QPoint inBlank(6 * g.cellWidth + 1, 1);  // the blank cell in column 6
    EXPECT_EQ(form->PaintBox1()->grab().toImage().pixelColor(inBlank), QColor(Qt::black));
    // Press, move and release within one cell still select that cell, while the plain click
    // further down selects nothing and clears.
    Drag({0, 6}, {0, 6});
    EXPECT_NE(form->PaintBox1()->grab().toImage().pixelColor(inBlank), QColor(Qt::black));
    QTest::mouseClick(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(5, 5));
    EXPECT_FALSE(form->HasSelection());
    EXPECT_EQ(form->PaintBox1()->grab().toImage().pixelColor(inBlank), QColor(Qt::black));
}

// Select all (its key, as the menu does) takes the whole screen as one
// block, blanks past each row's text included, and copies it as the 24 rows,
// also where text ran on from one row into the next.
TEST_F(ClipboardTest, SelectAllIsOneBlockAndCopiesTheRows) {
    // The 85 letters start in row index 2: 80 fill it and 5 run on into row index 3.
    host.Send("\x1b[3;1H" + QByteArray(85, 'y'));
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[3] == 5; }));
    QTest::keyClick(form->edt1(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(form->HasSelection());
    EXPECT_EQ(form->Selection(), WholeScreen(form->screen()));
    const CellGeometry g = form->ScreenCells();
    const QImage picture = form->PaintBox1()->grab().toImage();
    // Past the text of rows 0 and 1, in an empty row, and the screen's last cell.
    for (const CellPos cell : {CellPos{0, 79}, CellPos{1, 40}, CellPos{12, 0}, CellPos{23, 79}})
        EXPECT_NE(picture.pixelColor(cell.col * g.cellWidth + 1, cell.row * g.rowPitch + 1), QColor(Qt::black))
            << "cell " << cell.row << "," << cell.col << " is not marked";
    CopyKey();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.count(u'\n'), ScreenRows - 1);
    // The newlines add up to 23: two after the first rows, one between the y rows, and 20 for the
    // empty rows 4 to 23, the last of which ends without one.
    EXPECT_EQ(copied, QString::fromUtf8("AB中文 CD\nx中\n") + QString(80, u'y') + QStringLiteral("\nyyyyy") +
                          QString(ScreenRows - 4, u'\n'));
}

// The click lands on the second byte of 中. The word runs over Latin and Chinese alike, columns 0
// to 5, and stops at the blank in column 6.
TEST_F(ClipboardTest, DoubleClickSelectsAWord) {
    QTest::mouseDClick(form->PaintBox1(), Qt::LeftButton, {}, CellCentre(0, 3));
    CopyKey();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("AB中文"));
}

TEST_F(ClipboardTest, DataChangingASelectedRowEndsTheSelection) {
    Drag({1, 0}, {1, 2});
    // Row index 19 lies outside the selection, which must survive. This is checked before the
    // selected row is touched, or the two effects could not be told apart.
    host.Send("\x1b[20;1Hfar away");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[19] == 8; }));
    EXPECT_TRUE(form->HasSelection());
    host.Send("\x1b[2;1Hy");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().text[1][0] == 'y'; }));
    EXPECT_FALSE(form->HasSelection());
}

TEST_F(ClipboardTest, ColourCopyTakesTheWholeScreenOrTheSelectionFromKeyAndMenu) {
    host.Send("\x1b[3;1H\x1b[1;31mred\x1b[44m on blue\x1b[m");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[2] == 11; }));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Nothing selected: the whole screen, and Ctrl+Shift+A sends nothing.
    EXPECT_EQ(SentBy(host, form->edt1(), [&] {
                  QTest::keyClick(form->edt1(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
              }),
              QByteArray());
    // Both corners are inclusive. The literal prefix below checks the format independently of
    // SelectionColourText: a reset closes each row, even a plain or empty one.
    EXPECT_EQ(clipboard->text(), SelectionColourText(form->screen(), {{0, 0}, {ScreenRows - 1, ScreenCols - 1}}));
    EXPECT_TRUE(clipboard->text().startsWith(QString::fromUtf8("AB中文 CD\x1b[m\nx中\x1b[m\n"
                                                               "\x1b[1;31mred\x1b[44m on blue\x1b[m\n\x1b[m\n")));
    // A selection: its cells only, from the menu.
    Drag({2, 1}, {2, 5});
    const QPoint point = CellCentre(2, 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, form->PaintBox1()->mapToGlobal(point));
    // Delivered synchronously, so the menu exists when the next line looks for it.
    QCoreApplication::sendEvent(form->PaintBox1(), &event);
    ASSERT_NE(form->ContextMenu(), nullptr);
    QAction* copyColour = form->ContextMenu()->findChild<QAction*>(QStringLiteral("copyColour"));
    ASSERT_NE(copyColour, nullptr);
    EXPECT_EQ(copyColour->text(), QString::fromUtf8("複製（含色彩）"));
    copyColour->trigger();
    // Columns 1 to 5 hold "ed on". The copy opens with the red set back at column 0, outside the
    // selection, as the cells carry their colours.
    EXPECT_EQ(clipboard->text(), QStringLiteral("\x1b[1;31med\x1b[44m on\x1b[m\n"));
    form->ContextMenu()->close();
}

// A character in two colours (its halves' looks apart, as boards write it)
// goes through our colour copy and paste byte for byte; other programs get
// the text, which gives the pair its first half's look.
TEST_F(ClipboardTest, ATwoColourCharacterGoesBackToTheBoardByteForByte) {
    // The first byte of 中 is bright red and the second blue, with the colour change between the
    // two bytes.
    const QByteArray art = "\x1b[1;31m\xa4\x1b[34m\xa4\x1b[0;32m" "ab";
    host.Send("\x1b[5;1H" + art + "\x1b[m");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[4] == 4; }));
    Drag({4, 0}, {4, 3});
    QTest::keyClick(form->edt1(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QByteArray copied = art + "\x1b[m\n";
    ASSERT_TRUE(clipboard->mimeData()->hasFormat(QString::fromLatin1(BoardBytesMimeType)));
    EXPECT_EQ(clipboard->mimeData()->data(QString::fromLatin1(BoardBytesMimeType)), copied);
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("\x1b[1;31m中\x1b[0;32mab\x1b[m\n"));
    for (const auto& [escape, esc] : {std::pair{PasteEscape::Esc, '\x1b'}, std::pair{PasteEscape::CtrlU, '\x15'}}) {
        form->CurrentSession()->options.pasteEscape = escape;
        QByteArray expected = copied;
        // A paste sends the chosen escape byte in place of ESC, and a carriage return for the
        // newline.
        expected.replace('\x1b', esc).replace('\n', '\r');
        host.Forget();
        QTest::keyClick(form->edt1(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        // The bare reset occurs only at the end of the copy, so this marker cannot match early.
        ASSERT_TRUE(host.WaitForEnd(QByteArray(1, esc) + "[m\r"));
        EXPECT_EQ(host.received.toHex(' '), expected.toHex(' '));
    }
}

TEST_F(ClipboardTest, MiddleButtonPastesInOneWrite) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Platforms without a mouse selection paste from the ordinary clipboard instead.
    const QClipboard::Mode mode = clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
    clipboard->setText(QString::fromUtf8("one\ntwo\r\n中"), mode);
    host.Forget();
    const std::size_t writesBefore = form->idt1()->SendCount();
    QTest::mouseClick(form->PaintBox1(), Qt::MiddleButton, {}, CellCentre(3, 3));
    ASSERT_TRUE(host.WaitForEnd("\xa4\xa4"));
    // Both "\n" and "\r\n" arrive as a single carriage return, and 中 as its Big5 bytes.
    EXPECT_EQ(host.received, QByteArray("one\rtwo\r\xa4\xa4"));
    EXPECT_EQ(form->idt1()->SendCount() - writesBefore, 1u);
}

}  // namespace
