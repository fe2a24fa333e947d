// With no assistive technology listening (the offscreen platform has none),
// the screen's accessible side takes no text and schedules nothing, however
// much the host sends and the user types: the flood costs what it did.
#include <QAccessible>

#include "accessibility/screen_access.h"
#include "gui_support.h"

namespace {

using ScreenReaderOffTest = GuiTest;

TEST_F(ScreenReaderOffTest, DataAndKeysLeaveNothingKeptOrPending) {
    ASSERT_FALSE(QAccessible::isActive());
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    for (int i = 0; i < 50; ++i) host.Send("\x1b[H\x1b[2J\xa4\xa4\xa4\xe5 screen " + QByteArray::number(i) + "\r\n");
    QTest::keyClick(form->edt1(), Qt::Key_X);
    ASSERT_TRUE(host.WaitForEnd("x"));
    host.Send("x\x1b[24;1Hend");
    ASSERT_TRUE(WaitFor([&] { return form->screen().cursorRow == 23 && form->screen().cursorCol == 3; }))
        << "wait for the last chunk";
    EXPECT_TRUE(form->ts1()->PaintBox1Access->Idle());
}

}  // namespace
