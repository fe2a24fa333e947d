// The screen's size told to a host on loopback: refused while none is
// chosen, WILL NAWS and the size once one is, the new size after a resize
// (the last of a quick run of them always), and the page's grid following.
#include <QByteArray>
#include <string>

#include "app/app_preferences.h"
#include "app/app_session_page.h"
#include "gui_support.h"
#include "naws_bytes.h"

namespace {

using WindowSizeTest = GuiTest;

TEST_F(WindowSizeTest, NoSizeChosenRefusesTheOption) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send(DoNaws);
    ASSERT_TRUE(host.WaitForEnd(WontNaws));
    EXPECT_EQ(form->screen().Cols(), ScreenCols);
    EXPECT_EQ(form->screen().Rows(), ScreenRows);
}

TEST_F(WindowSizeTest, AChosenSizeIsToldAndEveryChangeAfterIt) {
    Session* session = form->CurrentSession();
    session->SetScreenSize(100, 40);
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send(DoNaws);
    ASSERT_TRUE(host.WaitForEnd(WillNaws + SizeIs(100, 40)));

    // A host drawing on its 40 rows; then a quick run of sizes, as a drag makes.
    host.Send("\x1b[40;1Hbottom row\x1b[1;1Htop");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorCol == 3; }));
    host.Forget();
    session->SetScreenSize(132, 50);
    session->SetScreenSize(120, 45);
    session->SetScreenSize(110, 44);
    ASSERT_TRUE(host.WaitForEnd(SizeIs(110, 44))) << "the last size of the run always goes";
    EXPECT_EQ(form->screen().Cols(), 110);
    EXPECT_EQ(form->screen().Rows(), 44);
    // What fits stays until the host draws anew.
    EXPECT_EQ(form->screen().text[39][0], 'b');
    EXPECT_EQ(form->screen().text[0][0], 't');

    // The page lays out the new grid: 44 rows of cells in the paint box.
    SessionPage* page = form->ts1();
    ASSERT_TRUE(WaitFor([&] { return page->PaintBox1->height() == 44 * session->ScreenCells().rowPitch; }))
        << page->PaintBox1->height() << " for rows of " << session->ScreenCells().rowPitch;
    EXPECT_EQ(page->PaintBox1->width(), 110 * session->ScreenCells().cellWidth);
}

// The defaults' size reaches a quick connection: none tells the host
// nothing, a fixed one is told, and fit gives the screen the page's cells,
// told too.
struct DefaultSizeCase {
    const char* name;
    ScreenSizeChoice size;
    QByteArray answer;  // to DO NAWS; empty: WILL NAWS and the page's cells
    int cols, rows;     // 0: the page's cells, at least 80 x 24
    bool follows;
};

void PrintTo(const DefaultSizeCase& c, std::ostream* out) { *out << c.name; }

const DefaultSizeCase DefaultSizeCases[] = {
    {"NoneChosen", ScreenSizeChoice{}, WontNaws, ScreenCols, ScreenRows, false},
    {"Fixed", ScreenSizeChoice::Fixed(100, 40), WillNaws + SizeIs(100, 40), 100, 40, false},
    {"Fit", ScreenSizeChoice::Fit(), QByteArray(), 0, 0, true},
};

class DefaultSizeTest : public GuiTest, public ::testing::WithParamInterface<DefaultSizeCase> {};

TEST_P(DefaultSizeTest, ReachesAQuickConnection) {
    const DefaultSizeCase& c = GetParam();
    Session* session = form->CurrentSession();
    Preferences preferences = form->CurrentPreferences();
    preferences.defaults.size = c.size;
    form->ApplyPreferences(preferences);
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send(DoNaws);
    const int cols = c.cols > 0 ? c.cols : form->screen().Cols();
    const int rows = c.rows > 0 ? c.rows : form->screen().Rows();
    ASSERT_TRUE(host.WaitForEnd(c.answer.isEmpty() ? WillNaws + SizeIs(cols, rows) : c.answer));
    EXPECT_EQ(form->screen().Cols(), cols);
    EXPECT_EQ(form->screen().Rows(), rows);
    EXPECT_GE(cols, ScreenCols);
    EXPECT_GE(rows, ScreenRows);
    EXPECT_EQ(session->ScreenFollowsWindow(), c.follows);
    EXPECT_EQ(form->ts1()->ScreenFollowsWindow(), c.follows);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DefaultSizeTest, ::testing::ValuesIn(DefaultSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
