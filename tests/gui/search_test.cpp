// The search bar: Ctrl+Shift+F opens it over the screen, it counts the
// matches in the history and the screen, marks them on the picture, steps
// with Enter and Shift+Enter into the history and back, and closes with Esc;
// the host hears nothing of it.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "app/app_search_bar.h"
#include "gui_support.h"
#include "session/selection.h"

namespace {

class SearchWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
        QByteArray lines = "\x1b[H\x1b[2J";
        for (int i = 1; i <= 60; ++i) lines += "line " + QByteArray::number(i) + (i == 5 || i == 50 ? " Target" : "") + "\r\n";
        host.Send(lines);  // line 5 in the history, line 50 on the screen
        ASSERT_TRUE(WaitForScreen([&] { return form->CurrentSession()->History().Size() == 37; }));
        host.Forget();
    }
    SearchBar* Bar() const { return form->ts1()->searchBar; }
    QString Count() const { return Bar()->count->text(); }
    int Offset() const { return form->CurrentSession()->HistoryOffset(); }
    // The picture's colour in the middle of a cell's lower band, where no glyph is.
    QColor CellFill(int row, int col) const {
        const CellGeometry g = form->ScreenCells();
        return form->screenBitmap().pixelColor(col * g.cellWidth + g.cellWidth / 2, row * g.rowPitch + g.rowPitch - 1);
    }
    LoopbackHost host;
};

TEST_F(SearchWindowTest, CountsMarksAndStepsThroughHistoryAndScreen) {
    QTest::keyClick(form->edt1(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(Bar()->isVisible());
    ASSERT_TRUE(Bar()->box->hasFocus());
    QTest::keyClicks(Bar()->box, QStringLiteral("target"));
    EXPECT_EQ(Count(), QStringLiteral("2/2")) << "the newest first: on the screen";
    EXPECT_EQ(Offset(), 0);
    // Line 50 is row 12 of the screen; "Target" from column 8.
    ASSERT_TRUE(WaitForScreen([] { return true; }));
    EXPECT_EQ(CellFill(12, 9), QColor(128, 128, 0)) << "the current match in its colour";
    EXPECT_EQ(CellFill(12, 2), QColor(0, 0, 0));

    QTest::keyClick(Bar()->box, Qt::Key_Return);
    EXPECT_EQ(Count(), QStringLiteral("1/2"));
    EXPECT_EQ(Offset(), 33) << "line 5 at the picture's top";
    EXPECT_TRUE(SelectionText(form->CurrentSession()->ShownScreen(), {{0, 0}, {0, 79}}).startsWith("line 5 Target"));
    EXPECT_EQ(CellFill(0, 9), QColor(128, 128, 0));
    QTest::keyClick(Bar()->box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Count(), QStringLiteral("2/2"));
    EXPECT_EQ(Offset(), 0);

    Bar()->regex->setChecked(true);
    Bar()->box->setText(QStringLiteral("line [45]0? T"));
    EXPECT_EQ(Count(), QStringLiteral("2/2"));
    Bar()->box->setText(QStringLiteral("line (5"));
    EXPECT_EQ(Count(), QString::fromUtf8("式子有誤"));
    Bar()->box->setText(QStringLiteral("nowhere"));
    EXPECT_EQ(Count(), QString::fromUtf8("找不到"));

    QTest::keyClick(Bar()->box, Qt::Key_Escape);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_TRUE(form->edt1()->hasFocus());
    QTest::qWait(50);
    EXPECT_EQ(host.received, QByteArray()) << "nothing of the search reaches the host";
}

TEST_F(SearchWindowTest, NewDataIsLookedThroughAgain) {
    QTest::keyClick(form->edt1(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(Bar()->box, QStringLiteral("target"));
    ASSERT_EQ(Count(), QStringLiteral("2/2"));
    host.Send("one more Target\r\n");
    EXPECT_TRUE(WaitFor([&] { return Count() == QStringLiteral("-/3"); })) << Count().toStdString();
    QTest::keyClick(Bar()->box, Qt::Key_Return);
    EXPECT_EQ(Count(), QStringLiteral("3/3")) << "the newest";
    QTest::keyClick(Bar()->box, Qt::Key_Return);
    EXPECT_EQ(Count(), QStringLiteral("2/3")) << "Enter goes up";
    QTest::keyClick(Bar()->box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Count(), QStringLiteral("3/3")) << "Shift+Enter comes down";
}

}  // namespace
