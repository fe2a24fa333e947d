// The screen following the window: the grid's cells for a window and a font
// size, the command that switches a page to it and back (and what the host
// is told), and the window itself: its smallest size with several pages, its
// first size on a small desktop, and its place kept between runs.
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <optional>
#include <ostream>

#include "app/app_font_size.h"
#include "app/app_preferences.h"
#include "app/app_session_page.h"
#include "app/app_window_geometry.h"
#include "gui_support.h"
#include "naws_bytes.h"

namespace {

// --- the grid's rule, on made-up cells --------------------------------------------

struct FitCase {
    // Becomes the test's name in the suite, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Pixels the grid may use.
    QSize page;
    // The font size asked for, before it is held to 9 to 72: in the table 0 ends as 9 and 100 as
    // 72.
    int points;
    // Columns, rows and the font size in the end. For 799 x 480 at 10 points only 79 columns fit,
    // so the font drops to 9: 799 / 9 gives 88 columns and 480 / 18 gives 26 rows.
    FitGrid expected;
};
// GoogleTest finds this by argument type, so it has to stay in the struct's namespace; without it
// a failure prints the case as raw bytes.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

// A cell of p points is p pixels wide and 2p high.
const FitCase FitCases[] = {
    {"GrowsPastTheDefault", {1000, 800}, 10, {100, 40, 10}},
    {"ExactlyTheDefault", {800, 480}, 10, {80, 24, 10}},
    {"OneColumnShortShrinksTheFont", {799, 480}, 10, {88, 26, 9}},
    {"OneRowShortShrinksTheFont", {800, 479}, 10, {88, 26, 9}},
    {"ShrinksUntilTheDefaultFits", {1000, 600}, 20, {83, 25, 12}},
    {"TooSmallEvenAtNineStaysTheDefault", {300, 200}, 10, {80, 24, 9}},
    {"CappedAtTheLargest", {5000, 5000}, 10, {200, 100, 10}},
    {"ColumnsCappedRowsGrow", {3000, 600}, 10, {200, 30, 10}},
    {"BelowNineIsNine", {1000, 800}, 0, {111, 44, 9}},
    {"AboveTheLargestFontIsThat", {20000, 20000}, 100, {200, 100, 72}},
};

class ScreenFitGridTest : public ::testing::TestWithParam<FitCase> {};

// The cell's size comes in as a function of the font size, so the rule is tried with plain
// arithmetic and no real font's metrics.
TEST_P(ScreenFitGridTest, TakesTheWholeCellsThatFit) {
    const FitCase& c = GetParam();
    EXPECT_EQ(ScreenFitGrid(c.page, c.points, [](int p) { return QSize(p, 2 * p); }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenFitGridTest, ::testing::ValuesIn(FitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- where the window goes, on made-up desktops -----------------------------------

struct PlaceCase {
    const char* name;
    // Empty on a first run, when no place was kept.
    std::optional<QRect> saved;
    // The desktop's usable areas, the primary screen's first: a first run goes to the first entry,
    // even where a larger one follows.
    QList<QRect> areas;
    // A saved window keeps its size where it can and is moved: 700 wide at x 2000 on a 1920 wide
    // desktop goes to 1920 - 700 = 1220. It is cut only when larger than the area, and raised to
    // the smallest size when below it.
    QRect expected;
};
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

// The size of a first run, cut to the area where that is smaller: on 1024 x 736 the width stays
// 980 and the height becomes 736.
const QSize Wanted(980, 743);
const QSize Smallest(500, 450);
const QRect Large(0, 0, 1920, 1080);

// In the last case x runs from 1800 to 2500, with 120 pixels on the first screen and 580 on the
// second, so the window moves wholly onto the second, to x 1920.
const PlaceCase PlaceCases[] = {
    {"FirstRunOnALargeScreen", std::nullopt, {Large}, {0, 0, 980, 743}},
    {"FirstRunOnAnEightHundredBySixHundred", std::nullopt, {{0, 0, 800, 600}}, {0, 0, 800, 600}},
    {"FirstRunBelowAPanel", std::nullopt, {{0, 32, 1024, 736}}, {0, 32, 980, 736}},
    {"FirstRunOnThePrimary", std::nullopt, {{1920, 0, 800, 600}, Large}, {1920, 0, 800, 600}},
    {"SavedAsItWas", QRect(100, 80, 900, 650), {Large}, {100, 80, 900, 650}},
    {"SavedOnTheSecondScreen", QRect(2000, 100, 700, 500), {Large, {1920, 0, 1280, 1024}}, {2000, 100, 700, 500}},
    {"SavedOnAScreenThatIsGone", QRect(2000, 100, 700, 500), {Large}, {1220, 100, 700, 500}},
    {"SavedOffTheTopLeft", QRect(-300, -200, 900, 650), {Large}, {0, 0, 900, 650}},
    {"SavedLargerThanTheScreenNow", QRect(0, 0, 1920, 1080), {{0, 0, 800, 600}}, {0, 0, 800, 600}},
    {"SavedBelowTheSmallest", QRect(50, 50, 200, 100), {Large}, {50, 50, 500, 450}},
    {"MostlyOnTheSecond", QRect(1800, 100, 700, 500), {Large, {1920, 0, 1280, 1024}}, {1920, 100, 700, 500}},
};

class PlaceWindowTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceWindowTest, KeepsTheWindowOnAScreen) {
    const PlaceCase& c = GetParam();
    // A null pointer stands for no saved place; otherwise it points into the table's own entry,
    // which outlives the call.
    EXPECT_EQ(PlaceWindow(c.saved ? &*c.saved : nullptr, Wanted, Smallest, c.areas), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PlaceWindowTest, ::testing::ValuesIn(PlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the page following the window ------------------------------------------------

// The window's own file for the test: none at the start, none left after it.
class ScreenFitTest : public GuiTest {
protected:
    void SetUp() override {
        // Removed before the base sets up, so that a window built there can't start from an
        // earlier test's settings.
        QFile::remove(PreferencesFile::DefaultPath());
        GuiTest::SetUp();
    }
    void TearDown() override {
        // The base goes first: a file written while it tears down is then removed as well.
        GuiTest::TearDown();
        QFile::remove(PreferencesFile::DefaultPath());
        // DesktopAreas is a global that outlives the test, so a small desktop put in by one test
        // would shape the windows of the next.
        DesktopAreas = [] { return QList<QRect>{QRect(0, 0, 1920, 1200)}; };
    }
    void UseFitFontSize(int points) {
        // Starts from the preferences in force, so that only the font size changes.
        Preferences values = form->CurrentPreferences();
        values.fontSize = points;
        form->ApplyPreferences(values);
    }
    // The window at `size`, and its events run.
    void ResizeTo(QSize size) {
        form->resize(size);
        QCoreApplication::processEvents();
    }
    // The key is a toggle: the first press makes the page follow the window, the next goes back to
    // 80 x 24.
    void PressScreenFitKey() { QTest::keyClick(form->edt1(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier); }
};

// What the page shows at a window size: the cells of the screen, and
// whether they are the whole cells that fit.
struct FollowCase {
    const char* name;
    QSize window;
    int points;  // the preferences' fit font size
    // Grows keeps the font and gains cells, Shrinks gives up font size to keep 80 x 24, and Capped
    // stops at the largest screen with room left over.
    enum { Grows, Shrinks, Capped } kind;
};
void PrintTo(const FollowCase& c, std::ostream* out) { *out << c.name; }

const FollowCase FollowCases[] = {
    {"LargeWindowAtTwelve", {1600, 1000}, 12, FollowCase::Grows},
    {"LargeWindowAtSixteen", {1600, 1000}, 16, FollowCase::Grows},
    {"WideLowWindowAtTen", {1900, 600}, 10, FollowCase::Grows},
    {"SmallWindowAtTwentyShrinks", {900, 620}, 20, FollowCase::Shrinks},
    {"HugeWindowAtNineIsCapped", {3000, 2400}, 9, FollowCase::Capped},
};

// The fixture already derives from the GoogleTest base, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class ScreenFollowsTest : public ScreenFitTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(ScreenFollowsTest, TheGridTakesTheWholeCellsOfThePage) {
    const FollowCase& c = GetParam();
    // Font and window are settled before the key, so the switch itself has to work out the grid
    // from both.
    UseFitFontSize(c.points);
    ResizeTo(c.window);
    PressScreenFitKey();
    ASSERT_TRUE(form->ts1()->ScreenFollowsWindow());
    // The page less the history bar's room beside the grid and the status line's below it.
    const QSize page = form->ts1()->size() - QSize(form->ts1()->historyBar->sizeHint().width(), form->StatusLineHeight());
    // Read after the switch, since the cell's pixels depend on the font size it settled on.
    const CellGeometry cells = form->ScreenCells();
    const int cols = form->screen().Cols(), rows = form->screen().Rows();
    const int points = form->PaintBox1()->font().pointSize();
    switch (c.kind) {
    case FollowCase::Grows:
        EXPECT_EQ(points, c.points);
        // Either direction is enough: a wide, low window may gain columns and no rows.
        EXPECT_TRUE(cols > ScreenCols || rows > ScreenRows) << cols << "x" << rows;
        break;
    case FollowCase::Shrinks:
        EXPECT_LT(points, c.points);
        EXPECT_GE(points, MinScreenFontSize);
        // The next size up has no room for 80 x 24.
        EXPECT_TRUE(ScreenGridSize(form->PaintBox1()->font().family(), points + 1, 0).width() > page.width() ||
                    ScreenGridSize(form->PaintBox1()->font().family(), points + 1, 0).height() > page.height());
        break;
    case FollowCase::Capped:
        EXPECT_EQ(cols, MaxScreenCols);
        EXPECT_EQ(rows, MaxScreenRows);
        break;
    }
    // Whole cells only, and every one that fits (up to the largest screen).
    EXPECT_LE(cols * cells.cellWidth, page.width());
    EXPECT_LE(rows * cells.rowPitch, page.height());
    // At the cap more columns could still fit, so the check that one more has no room holds only
    // below it; the rows go the same way.
    if (cols < MaxScreenCols) {
        EXPECT_GT((cols + 1) * cells.cellWidth, page.width()) << cols;
    }
    if (rows < MaxScreenRows) {
        EXPECT_GT((rows + 1) * cells.rowPitch, page.height()) << rows;
    }
    // 80 x 24 is the floor. Together with the checks above this needs every window in the table to
    // hold 80 x 24 at some allowed font size.
    EXPECT_GE(cols, ScreenCols);
    EXPECT_GE(rows, ScreenRows);
    // The picture is the grid, inside the page.
    EXPECT_EQ(form->PaintBox1()->size(), QSize(cols * cells.cellWidth, rows * cells.rowPitch));
    EXPECT_TRUE(QRect(QPoint(0, 0), page).contains(form->PaintBox1()->geometry()));
    // The bitmap is as large as the widget, so each cell is painted at its own size without
    // scaling.
    EXPECT_EQ(form->screenBitmap().size(), form->PaintBox1()->size());
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenFollowsTest, ::testing::ValuesIn(FollowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenFitTest, TheCommandSwitchesThePageAndTellsTheHost) {
    UseFitFontSize(12);
    ResizeTo({1400, 900});
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send(DoNaws);
    ASSERT_TRUE(host.WaitForEnd(WontNaws)) << "no size chosen: the host hears none";
    // The font that fits 80 x 24 into the 1400 x 900 window, kept to compare with the one after
    // the window has grown.
    const int followingPoints = form->PaintBox1()->font().pointSize();

    // The key: the screen takes the window's cells, and the host is offered them.
    host.Forget();
    PressScreenFitKey();
    // The client now opens the option it refused above. The size itself follows only once the host
    // has answered with DO.
    ASSERT_TRUE(host.WaitForEnd(WillNaws));
    host.Send(DoNaws);
    const int cols = form->screen().Cols(), rows = form->screen().Rows();
    EXPECT_GT(cols, ScreenCols);
    EXPECT_GT(rows, ScreenRows);
    ASSERT_TRUE(host.WaitForEnd(SizeIs(cols, rows)));
    EXPECT_EQ(form->PaintBox1()->font().pointSize(), 12);

    // The window grows: more cells, told again.
    host.Forget();
    // The option is already agreed, so a resize sends just the new size, with no second offer.
    ResizeTo({1800, 1000});
    EXPECT_GT(form->screen().Cols(), cols);
    ASSERT_TRUE(host.WaitForEnd(SizeIs(form->screen().Cols(), form->screen().Rows())));

    // The screen's menu shows the mode and switches it back: 80 x 24, the font following the window.
    QTest::keyClick(form->edt1(), Qt::Key_Menu);
    ASSERT_TRUE(WaitFor([&] { return form->ContextMenu() && form->ContextMenu()->isVisible(); }));
    // Looked up by object name, which gives null when nothing matches; hence the check before it
    // is used.
    QAction* fit = form->ContextMenu()->findChild<QAction*>(QStringLiteral("screenFit"));
    ASSERT_NE(fit, nullptr);
    EXPECT_TRUE(fit->isChecked());
    EXPECT_EQ(fit->shortcut(), QKeySequence(WindowKeys::ScreenFit));
    host.Forget();
    // Triggering the action from code leaves the menu open, so it is closed by hand afterwards.
    fit->trigger();
    form->ContextMenu()->close();
    // Going back is told as a size of 80 x 24; the option stays on.
    ASSERT_TRUE(host.WaitForEnd(SizeIs(ScreenCols, ScreenRows)));
    EXPECT_FALSE(form->ts1()->ScreenFollowsWindow());
    EXPECT_EQ(form->screen().Cols(), ScreenCols);
    EXPECT_EQ(form->screen().Rows(), ScreenRows);
    const GridMeasure measure = [&](int p) { return ScreenGridSize(form->PaintBox1()->font().family(), p); };
    // The expected font is worked out over the whole page, without taking off the history bar's
    // room as the following mode does.
    EXPECT_EQ(form->PaintBox1()->font().pointSize(), ScreenFontSize(form->ts1()->size(), measure));
    EXPECT_GT(form->PaintBox1()->font().pointSize(), followingPoints) << "the larger window's font";
}

TEST_F(ScreenFitTest, AWindowOfJustTheDefaultCellsIsToldThemToo) {
    UseFitFontSize(14);
    // A grid of one column and one row gives the size of a single cell.
    const QSize cell = ScreenGridSize(form->PaintBox1()->font().family(), 14, 0, 1, 1);
    const int bar = form->ts1()->historyBar->sizeHint().width();
    // The page (the window less the toolbar and the left margin) holds 80 x 24 and half a cell more.
    ResizeTo({ScreenCols * cell.width() + bar + cell.width() / 2 + 8,
              ScreenRows * cell.height() + cell.height() / 2 + form->StatusLineHeight() + 54});
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    host.Send(DoNaws);
    ASSERT_TRUE(host.WaitForEnd(WontNaws));
    host.Forget();
    // The grid is 80 x 24 before and after this key, so the offer must hang on the choice of mode
    // and not on a change in the number of cells.
    PressScreenFitKey();
    ASSERT_TRUE(host.WaitForEnd(WillNaws)) << "following the window chooses a size, 80 x 24 too";
    host.Send(DoNaws);
    ASSERT_TRUE(host.WaitForEnd(SizeIs(ScreenCols, ScreenRows)));
    const CellGeometry cells = form->ScreenCells();
    EXPECT_EQ(form->PaintBox1()->size(), QSize(ScreenCols * cells.cellWidth, ScreenRows * cells.rowPitch));
    EXPECT_LT(form->PaintBox1()->geometry().right(), form->ts1()->width() - bar) << "the history bar's room is beside it";
}

TEST_F(ScreenFitTest, TheHistoryBarShowsBesideTheGridAndChangesNoSize) {
    ResizeTo({1300, 860});
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    PressScreenFitKey();
    // Taken while there is no history yet, to show that the bar's coming leaves the grid alone.
    const int cols = form->screen().Cols(), rows = form->screen().Rows();
    QByteArray lines;
    // Twice as many lines as the screen has rows, so about half of them scroll off into the
    // history and the bar has something to show.
    for (int i = 0; i < 2 * rows; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
    host.Send(lines);
    QScrollBar* bar = form->ts1()->historyBar;
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    // right() is the last pixel column inside the picture, so a strictly greater left edge means
    // the two share none.
    EXPECT_GT(bar->geometry().left(), form->PaintBox1()->geometry().right()) << "no column under the bar";
    EXPECT_LE(bar->geometry().right(), form->ts1()->rect().right());
    EXPECT_EQ(form->screen().Cols(), cols);
    EXPECT_EQ(form->screen().Rows(), rows);
}

TEST_F(ScreenFitTest, ASiteOfSizeFitOpensFollowingTheWindow) {
    UseFitFontSize(11);
    ResizeTo({1500, 950});
    LoopbackHost host;
    Site site;
    site.name = QStringLiteral("fit board");
    site.address = QStringLiteral("127.0.0.1:%1").arg(host.Port());
    site.size = ScreenSizeChoice::Fit();
    form->OpenSite(form->ts1(), site);
    ASSERT_TRUE(host.WaitForClient());
    host.Send(DoNaws);
    EXPECT_TRUE(form->ts1()->ScreenFollowsWindow());
    const int cols = form->screen().Cols(), rows = form->screen().Rows();
    EXPECT_GT(cols, ScreenCols);
    EXPECT_GT(rows, ScreenRows);
    // One joined wait: the size has to come straight after the offer, with nothing between them.
    ASSERT_TRUE(host.WaitForEnd(WillNaws + SizeIs(cols, rows)));
    EXPECT_EQ(form->PaintBox1()->font().pointSize(), 11);
    // The key switches the site's page too.
    host.Forget();
    // The site opened in the following mode, so a single press already leads back to 80 x 24.
    PressScreenFitKey();
    ASSERT_TRUE(host.WaitForEnd(SizeIs(ScreenCols, ScreenRows)));
}

TEST_F(ScreenFitTest, WithTheFontFollowingThePreferencesTheSizeAtTheSwitchIsKept) {
    ResizeTo({1200, 800});
    // No size is set in the preferences here, so this is the font that was fitted to the 1200 x
    // 800 window.
    const int points = form->PaintBox1()->font().pointSize();
    PressScreenFitKey();
    // While following, a larger window gives more cells and the font stays as it was at the
    // switch.
    ResizeTo({1800, 1100});
    EXPECT_EQ(form->PaintBox1()->font().pointSize(), points);
    EXPECT_GT(form->screen().Cols(), ScreenCols);
    // A size fixed in the preferences takes over at once.
    UseFitFontSize(points + 4);
    // Neither a resize nor another key press is needed for it.
    EXPECT_EQ(form->PaintBox1()->font().pointSize(), points + 4);
}

// --- the window ---------------------------------------------------------------------

// Every row of the screen whole, below the tab bar and clear of the status line.
void ExpectEveryRowShown(TForm1& window, const char* where) {
    SessionPage* page = window.ts1();
    const CellGeometry cells = window.ScreenCells();
    // Mapped to the window's coordinates, so that it can be compared with the tab bar, which lies
    // in another widget.
    const QRect grid(page->PaintBox1->mapTo(&window, QPoint(0, 0)), page->PaintBox1->size());
    EXPECT_EQ(grid.height(), window.screen().Rows() * cells.rowPitch) << where;
    EXPECT_EQ(grid.width(), window.screen().Cols() * cells.cellWidth) << where;
    EXPECT_TRUE(window.rect().contains(grid)) << where;
    if (window.pgc1->tabBar()->isVisible()) {
        const QRect tabs(window.pgc1->tabBar()->mapTo(&window, QPoint(0, 0)), window.pgc1->tabBar()->size());
        EXPECT_LE(tabs.bottom(), grid.top()) << where;
    }
    // The status line shows only while there is text, so one is set to make it take its room.
    window.CurrentSession()->SetStatus(QString::fromUtf8("已取消"));
    QCoreApplication::processEvents();
    // Within a helper this leaves only the helper; the calling test goes on.
    ASSERT_TRUE(window.statusLine->isVisible()) << where;
    // bottom() is the last pixel row inside the grid: one starting at 40 and 480 high ends at 519,
    // so the status line may start at 520.
    EXPECT_GT(window.statusLine->geometry().top(), grid.bottom()) << where;
    // Cleared again, so that a second call on the same window starts from the same state.
    window.CurrentSession()->SetStatus(QString());
}

TEST_F(ScreenFitTest, TheSmallestWindowShowsEveryRowWithSeveralPages) {
    form->AddPage();
    form->AddPage();
    // Far below what the window allows, so Qt holds it at the minimum size, which is the one under
    // test.
    ResizeTo({1, 1});
    ASSERT_TRUE(form->pgc1->tabBar()->isVisible());
    EXPECT_EQ(form->size(), form->minimumSize());
    ExpectEveryRowShown(*form, "the smallest window");
    // Following the window there, at the smallest font: whole, with the history bar's room beside it.
    UseFitFontSize(MinScreenFontSize);
    // The minimum size must leave the history bar's room as well, or the grid would reach under
    // the bar in this mode.
    PressScreenFitKey();
    ASSERT_TRUE(form->ts1()->ScreenFollowsWindow());
    ExpectEveryRowShown(*form, "the smallest window, following it");
    EXPECT_LT(form->PaintBox1()->geometry().right(), form->ts1()->width() - form->ts1()->historyBar->sizeHint().width());
}

struct DesktopCase {
    const char* name;
    QRect area;
};
void PrintTo(const DesktopCase& c, std::ostream* out) { *out << c.name; }

const DesktopCase SmallDesktops[] = {
    {"EightHundredBySixHundred", {0, 0, 800, 600}},
    {"TenTwentyFourWithAPanel", {0, 28, 1024, 740}},
};

class SmallDesktopTest : public ScreenFitTest, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(SmallDesktopTest, TheFirstWindowFitsItAndShowsEveryRow) {
    const QRect area = GetParam().area;
    // Set before the window is built, because its place is chosen in the constructor; the test
    // therefore makes a window of its own. The area is captured by value, as the function outlives
    // this body.
    DesktopAreas = [area] { return QList<QRect>{area}; };
    TForm1 window;
    window.show();
    QCoreApplication::processEvents();
    // The geometry without the window manager's frame.
    const QRect shown = window.geometry();
    EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    ExpectEveryRowShown(window, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Table, SmallDesktopTest, ::testing::ValuesIn(SmallDesktops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenFitTest, TheWindowOpensWhereTheLastRunLeftIt) {
    const QString path = PreferencesFile::DefaultPath();
    {
        // Each window lives in its own block, so it is closed and gone before the next one reads
        // the file.
        TForm1 window;
        window.show();
        window.setGeometry(130, 90, 1000, 700);
        QCoreApplication::processEvents();
        window.close();
    }
    ASSERT_TRUE(QFile::exists(path));
    {
        TForm1 window;
        // Checked before show(): the constructor has already put the saved place back.
        EXPECT_EQ(window.geometry(), QRect(130, 90, 1000, 700));
        window.show();
        window.showMaximized();
        QCoreApplication::processEvents();
        // Closing while maximized has to keep two things: the state, and the normal geometry
        // behind it.
        window.close();
    }
    {
        // Maximized again, with its size from before to go back to.
        TForm1 window;
        EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
        // The place from before maximizing, not the screen's size; without it, leaving the
        // maximized state would have nothing to return to.
        EXPECT_EQ(window.normalGeometry(), QRect(130, 90, 1000, 700));
    }
    // The desktop is smaller now: the window comes back within it.
    DesktopAreas = [] { return QList<QRect>{QRect(0, 0, 800, 600)}; };
    TForm1 window;
    // The saved 1000 x 700 is larger than this desktop, so it has to be cut as well as moved. The
    // window is still maximized, so its normal geometry is the one to look at.
    EXPECT_TRUE(QRect(0, 0, 800, 600).contains(window.normalGeometry()));
}

TEST_F(ScreenFitTest, ABrokenFileKeepsItsOwnWindowAndIsNotWrittenOver) {
    const QString path = PreferencesFile::DefaultPath();
    // Only the font size can't be read; the window's section is well formed, which shows whether
    // one bad value sets the whole file aside.
    const QByteArray broken = "[screen]\nfontSize=seven\n[window]\nx=10\ny=10\nwidth=900\nheight=650\n";
    // Opening a file for writing creates the file but not its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The block's end closes the file and so writes it out before the window reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    {
        TForm1 window;
        window.show();
        EXPECT_EQ(window.size(), TForm1::DefaultWindowSize) << "the defaults hold, the window's too";
        // A place unlike the default, so that closing has something new to save and would show it
        // in the file.
        window.setGeometry(200, 150, 1100, 760);
        window.close();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: after a failed read, closing the window must leave the file as it
    // was.
    EXPECT_EQ(file.readAll(), broken);
}

}  // namespace
