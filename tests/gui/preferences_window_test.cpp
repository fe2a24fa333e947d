// Each preference reaches what it controls: the palette and faces of every
// open page at once, the cursor mark's shape, the defaults of a quick
// connection on a test host (anti-idle, a wrapped paste), the questions
// before closing; the 設定 window's Apply, OK and Cancel; the page's own
// switches on the screen's menu; the list of window keys.
#include <QComboBox>
#include <QSpinBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <ostream>

#include "app/app_keys.h"
#include "app/app_preferences_dialog.h"
#include "gui_support.h"
#include "session/site_automation.h"

namespace {

// qRgb() sets the alpha byte to 255, so these constants are masked with 0xFFFFFF wherever they are
// compared with a pixel that had its alpha removed.
constexpr QRgb Grey = qRgb(128, 128, 128);
constexpr QRgb Silver = qRgb(192, 192, 192);

class PreferencesWindowTest : public GuiTest {
protected:
    // Applying preferences in these tests writes the default file. It is removed once the window
    // is gone, so the next test starts from the defaults again.
    void TearDown() override {
        GuiTest::TearDown();
        QFile::remove(PreferencesFile::DefaultPath());
    }
    // Bold black underlined on silver at row 0: the line grey or silver by the palette.
    static void PutStatusBar(Session* session) {
        // The bytes are handed to the session as if a host had sent them, so no connection is
        // needed.
        session->idt1DataAvailable("\x1b[1;4;30;47m  \x1b[m");  // blanks: the underline alone
        // UnderlineColour() reads the session's picture, so the new cells have to be drawn into it
        // before a test looks.
        session->PaintChanges();
    }
    // Walks down the leftmost pixel column of the first row and gives the first colour that is not
    // the silver fill. With the default palette that is the grey line, 0x808080. In the classic
    // palette the line equals the fill, nothing stands out, and the result is silver, 0xC0C0C0. A
    // missing line would give silver as well, so the grey case has to be checked first.
    static QRgb UnderlineColour(const Session* session) {
        const CellGeometry g = session->ScreenCells();
        const QImage& picture = session->screenBitmap;
        for (int y = 0; y < g.rowPitch; ++y) {
            const QRgb p = picture.pixel(0, y) & 0xFFFFFF;
            if (p != (Silver & 0xFFFFFF)) return p;
        }
        return Silver & 0xFFFFFF;
    }
    // Opens the 設定 window with Ctrl+Shift+P and runs `body` in it once it shows.
    void InPreferencesWindow(const std::function<void(PreferencesDialog*)>& body) {
        bool ran = false;
        // The window runs while the test is still inside the key press or the wait below, so the
        // body is started by a timer from within the event loop. The form owns the timer, which
        // therefore goes with it if the window never shows.
        auto* poll = new QTimer(form);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* dialog = qobject_cast<PreferencesDialog*>(form->PreferencesWindow());
            // Not made yet, or made but not shown: try again at the next tick, 5 ms later.
            if (!dialog || !dialog->isVisible()) return;
            // Stopped before the body runs, because a body that lets events through would
            // otherwise be started a second time.
            poll->stop();
            // The timer is still sending its signal at this point, so it may not be deleted
            // directly.
            poll->deleteLater();
            body(dialog);
            // A failed ASSERT in the body returns only from the body, so this line is still
            // reached and the window is still closed below.
            ran = true;
            // A body that pressed OK has already closed the window. Any other is ended with
            // Cancel, and the Cancel test relies on that.
            if (dialog->isVisible()) dialog->buttons->button(QDialogButtonBox::Cancel)->click();
        });
        poll->start(5);
        // A desktop hands the focus back to the main window when a dialog closes.
        form->activateWindow();
        // Shortcuts are matched only in the active window, so a key pressed too early would be
        // lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        form->edt1()->setFocus();
        QTest::keyClick(form->edt1(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        // Waits for the body to have run and for the form to have let go of the window, so that a
        // second call in the same test starts with none open.
        ASSERT_TRUE(WaitFor([&] { return ran && !form->PreferencesWindow(); })) << "wait for the 設定 window";
    }
    static void ChoosePalette(PreferencesDialog* dialog, const char* name) {
        // The palette box is recognised by the data of its items, which are the names used in the
        // file, and not by its position or its translated captions. The first box is only the
        // starting value of the search.
        auto* box = dialog->findChildren<QComboBox*>().at(0);
        for (QComboBox* each : dialog->findChildren<QComboBox*>())
            if (each->findData(QString::fromLatin1(name)) >= 0) box = each;
        box->setCurrentIndex(box->findData(QString::fromLatin1(name)));
    }
};

TEST_F(PreferencesWindowTest, ThePaletteChangesEveryOpenPageAtOnce) {
    // The new page stays in the background: the first one remains current until setCurrentWidget()
    // below.
    SessionPage* second = form->AddPage();
    PutStatusBar(form->CurrentSession());
    PutStatusBar(second->session);
    // Pins the colour before the change. Without it, silver afterwards would prove nothing, as
    // UnderlineColour() also gives silver when it finds no line.
    EXPECT_EQ(UnderlineColour(form->CurrentSession()), Grey & 0xFFFFFF);
    Preferences classic = form->CurrentPreferences();
    classic.palette = "classic";
    // A face is changed along with the palette, so the comparison of whole styles below covers
    // more than the colours.
    classic.latinFamily = "DejaVu Sans Mono";
    form->ApplyPreferences(classic);
    // The shown page is drawn again now; the hidden one has the style for when it shows.
    EXPECT_EQ(UnderlineColour(form->CurrentSession()), Silver & 0xFFFFFF);
    // For the hidden page only the style is compared here. Its picture is looked at after the page
    // has been brought to the front.
    EXPECT_EQ(second->session->Style(), classic.Style());
    form->pgc1->setCurrentWidget(second);
    EXPECT_EQ(UnderlineColour(second->session), Silver & 0xFFFFFF);
}

TEST_F(PreferencesWindowTest, ApplyKeepsOkClosesAndCancelTakesBackWhatWasNotApplied) {
    PutStatusBar(form->CurrentSession());
    InPreferencesWindow([&](PreferencesDialog* dialog) {
        // To be raised together with the window when a section is added to it.
        EXPECT_EQ(dialog->sections->count(), 6);
        ChoosePalette(dialog, "classic");
        EXPECT_EQ(form->CurrentPreferences().palette, "default") << "nothing changes before Apply";
        dialog->buttons->button(QDialogButtonBox::Apply)->click();
        EXPECT_EQ(form->CurrentPreferences().palette, "classic");
        EXPECT_EQ(UnderlineColour(form->CurrentSession()), Silver & 0xFFFFFF);
        // Left chosen but not applied. The body returns with the window open, so the helper
        // presses Cancel, and the palette must still be the applied "classic".
        ChoosePalette(dialog, "contrast");  // then Cancel
    });
    EXPECT_EQ(form->CurrentPreferences().palette, "classic");
    // Without a path this is the default file, the one the window writes.
    PreferencesFile file;
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.Values().palette, "classic") << "what Apply kept is in the file";

    InPreferencesWindow([&](PreferencesDialog* dialog) {
        ChoosePalette(dialog, "contrast");
        // No Apply before it: OK has to take the values over by itself and then close.
        dialog->buttons->button(QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(form->CurrentPreferences().palette, "contrast");
    // The same object is loaded again, so Load() must replace the values it held from the first
    // round.
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.Values().palette, "contrast");
}

TEST_F(PreferencesWindowTest, TheFitFontSizeReachesAPageFollowingTheWindowAtOnce) {
    // The window has to be large enough for the fitted font to be bigger than 9 points, or setting
    // 9 below would not give more columns.
    form->resize(1500, 950);
    // Switches the page to following the window's size. The assertion after it matters, because a
    // fixed screen would keep its columns whatever the font.
    QTest::keyClick(form->edt1(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(form->ts1()->ScreenFollowsWindow());
    const int cols = form->screen().Cols();
    InPreferencesWindow([&](PreferencesDialog* dialog) {
        auto* size = dialog->findChild<QSpinBox*>(QStringLiteral("fontSize"));
        ASSERT_NE(size, nullptr);
        // At its lowest value the box shows this text in place of a number, and that position is
        // stored as 0.
        EXPECT_EQ(size->text(), QString::fromUtf8("隨視窗")) << "none fixed by default";
        size->setValue(9);
        dialog->buttons->button(QDialogButtonBox::Apply)->click();
        EXPECT_EQ(form->CurrentPreferences().fontSize, 9);
        EXPECT_EQ(form->PaintBox1()->font().pointSize(), 9);
        EXPECT_GT(form->screen().Cols(), cols) << "a smaller font, more cells";
        // Following the window again: 0 in the file, and the page keeps the size it has.
        size->setValue(size->minimum());
        dialog->buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(form->CurrentPreferences().fontSize, 0);
    EXPECT_EQ(form->PaintBox1()->font().pointSize(), 9);
}

TEST_F(PreferencesWindowTest, TheButtonAndTheScreenMenuOpenItToo) {
    EXPECT_EQ(form->btnPreferences->text(), QString::fromUtf8("設定"));
    // Button, menu entry and key list have to agree, so each is compared with the shared
    // definition and not with a key written out here.
    EXPECT_EQ(form->btnPreferences->shortcut(), QKeySequence(WindowKeys::Preferences));
    // Queued before the click, because click() returns only once the window has closed. A failed
    // ASSERT in here would leave just the lambda.
    QTimer::singleShot(0, form, [&] {
        auto* dialog = qobject_cast<PreferencesDialog*>(form->PreferencesWindow());
        ASSERT_NE(dialog, nullptr);
        QStringList captions;
        for (const auto button : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Apply})
            captions << dialog->buttons->button(button)->text();
        EXPECT_EQ(captions, QStringList({QString::fromUtf8("確定"), QString::fromUtf8("取消"), QString::fromUtf8("套用")}));
        dialog->reject();
    });
    form->btnPreferences->click();
    const QPoint point(5, 5);
    // The event carries the position twice, within the widget and on the desktop, as a real right
    // click does.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, form->PaintBox1()->mapToGlobal(point));
    // sendEvent() delivers at once, so the menu must already be there on the next line. The menu
    // is shown without blocking, or the test would stop here.
    QCoreApplication::sendEvent(form->PaintBox1(), &event);
    ASSERT_NE(form->ContextMenu(), nullptr);
    QAction* entry = form->ContextMenu()->findChild<QAction*>(QStringLiteral("preferences"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(WindowKeys::Preferences));
    form->ContextMenu()->close();
}

TEST_F(PreferencesWindowTest, ThePreviewFollowsThePaletteAndTheFaces) {
    InPreferencesWindow([&](PreferencesDialog* dialog) {
        // Taken before anything is chosen, as the picture to differ from.
        const QImage before = dialog->Preview();
        ASSERT_FALSE(before.isNull());
        ChoosePalette(dialog, "contrast");
        const QImage contrast = dialog->Preview();
        EXPECT_NE(contrast, before);
        // The preview is drawn from what is chosen in the window, so it changes while the
        // preferences in force do not.
        EXPECT_EQ(form->CurrentPreferences().palette, "default");
    });
}

TEST_F(PreferencesWindowTest, ALinkNeverReachesTextThePaletteHides) {
    // Bold black on silver: grey and seen by default, silver on silver and hidden in the classic palette.
    Session* session = form->CurrentSession();
    session->idt1DataAvailable("\x1b[1;30;47mhttp://hidden.example/\x1b[m");
    session->PaintChanges();
    // The link has to be found first, or the empty lists below would pass without showing
    // anything.
    EXPECT_EQ(session->Links().All().size(), 1u);
    Preferences classic = form->CurrentPreferences();
    classic.palette = "classic";
    form->ApplyPreferences(classic);
    // No new bytes arrive between the two checks, so changing the style alone must make the
    // session look for its links again.
    EXPECT_TRUE(session->Links().All().empty());
    classic.minimumContrast = 7;  // lifting never shows what equals its fill
    form->ApplyPreferences(classic);
    EXPECT_TRUE(session->Links().All().empty());
}

// --- the cursor mark -----------------------------------------------------------------

struct CursorCase {
    const char* name;
    CursorShape shape;
    bool blinks;
    // The phase the picture is taken in. A mark that does not blink must show in the off phase
    // too, which is why both steady rows have false here.
    bool phaseOn;
    // What the cell (0, 0) of a blank screen shows: each probe a rectangle
    // relative to the cell and the colour it holds throughout.
    std::function<std::vector<std::pair<QRect, QColor>>(const CellGeometry&)> probes;
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

// Each rectangle is x, y, width, height in pixels from the corner of the cell. With a cell 8 wide
// and a glyph 16 high, the underline probe covers x 0 to 7 at y 16, the first line below the
// glyph.
const CursorCase CursorCases[] = {
    {"underline_on", CursorShape::Underline, true, true,
     [](const CellGeometry& g) {
         // The second probe makes sure the glyph's own area stays black, so a block could not pass
         // as an underline.
         return std::vector<std::pair<QRect, QColor>>{{{0, g.glyphHeight, g.cellWidth, 1}, Qt::yellow},
                                                      {{0, 0, g.cellWidth, g.glyphHeight}, Qt::black}};
     }},
    {"block_on", CursorShape::Block, true, true,
     [](const CellGeometry& g) {
         // The block reaches down over the whole row pitch, including the space under the glyph,
         // and the first pixel column of the next cell must stay black.
         return std::vector<std::pair<QRect, QColor>>{{{0, 0, g.cellWidth, g.rowPitch}, Qt::white},
                                                      {{g.cellWidth, 0, 1, g.rowPitch}, Qt::black}};
     }},
    {"block_off", CursorShape::Block, true, false,
     [](const CellGeometry& g) {
         return std::vector<std::pair<QRect, QColor>>{{{0, 0, g.cellWidth, g.rowPitch}, Qt::black}};
     }},
    {"bar_on", CursorShape::Bar, true, true,
     [](const CellGeometry& g) {
         // The bar is two pixels wide and only as high as the glyph. The other probes check the
         // rest of the cell beside it and the two pixels just below it.
         return std::vector<std::pair<QRect, QColor>>{{{0, 0, 2, g.glyphHeight}, Qt::yellow},
                                                      {{2, 0, g.cellWidth - 2, g.rowPitch}, Qt::black},
                                                      {{0, g.glyphHeight, 2, 1}, Qt::black}};
     }},
    {"steady_bar_in_the_off_phase", CursorShape::Bar, false, false,
     [](const CellGeometry& g) {
         return std::vector<std::pair<QRect, QColor>>{{{0, 0, 2, g.glyphHeight}, Qt::yellow}};
     }},
    {"steady_underline_in_the_off_phase", CursorShape::Underline, false, false,
     [](const CellGeometry& g) {
         return std::vector<std::pair<QRect, QColor>>{{{0, g.glyphHeight, g.cellWidth, 1}, Qt::yellow}};
     }},
};

// The base fixture is already a GoogleTest test, so only the parameter interface is added.
// TestWithParam would bring in the test base a second time.
class CursorShapeTest : public PreferencesWindowTest, public testing::WithParamInterface<CursorCase> {};

TEST_P(CursorShapeTest, TheMarkTakesTheShapeAndBlinkChosen) {
    const CursorCase& c = GetParam();
    Preferences p = form->CurrentPreferences();
    p.cursorShape = c.shape;
    p.cursorBlinks = c.blinks;
    // After this the blink is stepped by hand through Timer1Timer() until the phase is the one the
    // row asks for, so the test need not wait for a clock.
    form->ApplyPreferences(p);
    while (form->CursorBlinkOn() != c.phaseOn) form->Timer1Timer();
    // grab() paints the widget anew into the picture, so there is no need to wait for a repaint.
    const QImage picture = form->PaintBox1()->grab().toImage();
    const CellGeometry g = form->ScreenCells();
    // QRect's bottom() and right() are the last pixels inside, hence the <= in both loops: a
    // rectangle 2 wide at x 0 has right() 1.
    for (const auto& [rect, colour] : c.probes(g))
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                ASSERT_EQ(picture.pixelColor(x, y), colour) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorShapeTest, testing::ValuesIn(CursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The trusted hosts are edited as one exact name each, kept in lower case:
// added, edited in place, refused with a reason, removed.
TEST_F(PreferencesWindowTest, TheTrustedHostsAreEditedAsExactLowerCaseNames) {
    InPreferencesWindow([&](PreferencesDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>("trustedHosts");
        auto* typed = dialog->findChild<QLineEdit*>("newHost");
        auto* note = dialog->findChild<QLabel*>("hostNote");
        // Goes through the field and the button as a user would, so trimming, checking and the
        // note are all part of what is tested.
        const auto add = [&](const char* text) {
            typed->setText(QString::fromUtf8(text));
            dialog->findChild<QPushButton*>("addHost")->click();
        };
        // Reads what the window holds now, applied or not. The form's own preferences are compared
        // only at the end.
        const auto hosts = [&] { return dialog->Values().images.trustedHosts; };
        // Kept in step with the list by hand from here on, in the same order, since the
        // comparisons are of whole ordered lists.
        QStringList expected = DefaultTrustedHosts();

        add(" Pics.Example ");
        expected << "pics.example";
        EXPECT_EQ(hosts(), expected);
        // Emptied when a name was taken; a refused one stays in the field, as the loop below
        // checks.
        EXPECT_TRUE(typed->text().isEmpty());
        // Enter in the field adds the host and leaves the window open.
        typed->setText("cdn.example");
        // In a dialog the Return key can also press the default button, which would close the
        // window.
        QTest::keyClick(typed, Qt::Key_Return);
        expected << "cdn.example";
        EXPECT_EQ(hosts(), expected);
        EXPECT_TRUE(dialog->isVisible());
        // A whole address, a pattern, and a name already added above that differs only in case:
        // each must leave the list as it was.
        for (const char* refused : {"https://evil.example/", "*.imgur.com", "PICS.example"}) {
            add(refused);
            EXPECT_EQ(hosts(), expected) << refused;
            EXPECT_FALSE(note->text().isEmpty()) << refused;
            EXPECT_EQ(typed->text(), QString::fromUtf8(refused)) << "left to be mended";
        }

        list->item(0)->setText("I.Example.ORG");  // as the in-place editor commits it
        expected[0] = "i.example.org";
        // The item in the list is rewritten too, not just the value read from it.
        EXPECT_EQ(list->item(0)->text(), "i.example.org");
        list->item(1)->setText("imgur.com/gallery");
        EXPECT_EQ(list->item(1)->text(), expected[1]) << "a wrong name goes back to what it was";
        EXPECT_FALSE(note->text().isEmpty());
        // This name was added at the top of the test, so the edit would make it appear twice.
        list->item(1)->setText("pics.example");
        EXPECT_EQ(list->item(1)->text(), expected[1]) << "a name twice goes back too";
        EXPECT_EQ(hosts(), expected);

        list->setCurrentRow(2);
        // Removes the selected row, so the row set just before and the index taken out of expected
        // must be the same.
        dialog->findChild<QPushButton*>("removeHost")->click();
        expected.removeAt(2);
        EXPECT_EQ(hosts(), expected);
        dialog->buttons->button(QDialogButtonBox::Apply)->click();
        EXPECT_EQ(form->CurrentPreferences().images.trustedHosts, expected);
    });
}

// --- a quick connection on the defaults -------------------------------------------------

TEST_F(PreferencesWindowTest, AQuickConnectionPastesWrappedAndKeepsAliveAsTheDefaultsSay) {
    Preferences p = form->CurrentPreferences();
    // Small enough for the short text pasted below to be broken twice.
    p.defaults.pasteWrap = 4;
    // The shortest whole number of seconds above zero, to keep the wait brief.
    p.defaults.antiIdleSeconds = 1;
    // The text is a backslash followed by eOB. On sending, \e becomes the single byte ESC.
    p.defaults.antiIdleString = "\\eOB";
    p.defaults.scrollbackRows = 300;
    // Applied before connecting, so the connection starts with these defaults.
    form->ApplyPreferences(p);
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    EXPECT_EQ(form->CurrentSession()->automation->CurrentSite(), std::nullopt) << "no saved site";
    EXPECT_EQ(form->CurrentSession()->History().Bound(), 300);
    // Idle for a second: the keep-alive bytes, the default's ESC O B.
    ASSERT_TRUE(WaitFor([&] { return host.received.size() >= 3; }));
    // Exactly three bytes: an untouched connection has sent the keep-alive once and nothing else.
    EXPECT_EQ(host.received, QByteArray("\x1bOB"));
    // Wrapped at 4 columns, with a Chinese character counting as two: "abcd" fills the first line,
    // "ef" and 中 make 2 + 2 for the second, and 文 is left for the third. The breaks go out as
    // carriage returns and the characters as Big5, A4 A4 and A4 E5.
    EXPECT_EQ(SentBy(host, form->edt1(), [&] { form->PasteText(QString::fromUtf8("abcdef中文")); }),
              QByteArray("abcd\ref\xa4\xa4\r\xa4\xe5"));
}

TEST_F(PreferencesWindowTest, ASitesOwnKeyWinsOverTheDefault) {
    Preferences p = form->CurrentPreferences();
    // Two defaults are set, but the site below writes only pasteWrap, so one is overridden and the
    // other has to come through.
    p.defaults.pasteWrap = 4;
    p.defaults.mouseBrowsing = true;
    form->ApplyPreferences(p);
    LoopbackHost host;
    // The folder of the site file may not exist yet, and opening the file would not create it.
    QDir().mkpath(QFileInfo(SiteFile::DefaultPath()).absolutePath());
    QFile file(SiteFile::DefaultPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The port is known only once the host is listening, so the site has to be written during the
    // test.
    file.write(QStringLiteral("[own]\naddress=127.0.0.1:%1\npasteWrap=0\n").arg(host.Port()).toUtf8());
    // Closed before the site is opened, so that its text is on the disk when it is read.
    file.close();
    form->OpenSiteByName(form->ts1(), "own");
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    EXPECT_TRUE(form->CurrentSession()->options.mouseBrowsing) << "left to the default";
    // A site's 0 means no wrapping and must not count as unset: the default of 4 would have sent
    // "abcd", a carriage return and "ef".
    EXPECT_EQ(SentBy(host, form->edt1(), [&] { form->PasteText("abcdef"); }), QByteArray("abcdef"));
    // The site file is not covered by the fixture's TearDown(), so the test removes it itself.
    QFile::remove(SiteFile::DefaultPath());
}

// --- the page's switches on the screen's menu ------------------------------------------

TEST_F(PreferencesWindowTest, TheScreenMenuSwitchesDoubleByteKeysAndMouseBrowsingForThisPage) {
    SessionPage* other = form->AddPage();
    // The menu is opened afresh for each switch, since it is closed after every choice.
    for (const char* name : {"doubleByteKeys", "mouseBrowsing"}) {
        const QPoint point(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, form->PaintBox1()->mapToGlobal(point));
        QCoreApplication::sendEvent(form->PaintBox1(), &event);
        ASSERT_NE(form->ContextMenu(), nullptr);
        QAction* entry = form->ContextMenu()->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_TRUE(entry->isCheckable());
        EXPECT_FALSE(entry->isChecked());
        // Toggles a checkable entry just as a click on it would.
        entry->trigger();
        form->ContextMenu()->close();
    }
    EXPECT_TRUE(form->CurrentSession()->options.doubleByteKeys);
    EXPECT_TRUE(form->CurrentSession()->options.mouseBrowsing);
    // The switches belong to one page's session, so a page opened before them stays as it was.
    EXPECT_FALSE(other->session->options.doubleByteKeys) << "the other page keeps its own";
    EXPECT_FALSE(other->session->options.mouseBrowsing);
}

// --- the questions before closing ------------------------------------------------------

class CloseQuestionTest : public PreferencesWindowTest, public testing::WithParamInterface<bool> {};

// Runs once with the questions on and once with them off. Answering No to both must leave
// everything open; without questions both closings go through.
TEST_P(CloseQuestionTest, ClosingAConnectedPageAsksOnlyWhenThePreferencesSay) {
    Preferences p = form->CurrentPreferences();
    p.askBeforeClosing = GetParam();
    form->ApplyPreferences(p);
    // Each page gets a host of its own, so the closing of the second page can be seen on b alone.
    LoopbackHost a, b;
    ASSERT_TRUE(ConnectTo(a));
    SessionPage* second = form->AddPage();
    form->ConnectPageTo(second, QStringLiteral("127.0.0.1:%1").arg(b.Port()));
    ASSERT_TRUE(b.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return second->session->idt1->Connected(); }));
    QStringList asked;
    // The questions are modal and hold up ClosePage() and close() until answered, so a timer
    // answers them from inside their event loop.
    auto* poll = new QTimer(form);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Recorded by object name and in order, which shows both which question came up and
            // that none came twice.
            asked << box->objectName();
            box->button(QMessageBox::No)->click();
        }
    });
    poll->start(5);
    // Index 1 is the second page, as the indexes start at 0.
    form->ClosePage(1);
    form->close();
    QCoreApplication::processEvents();
    // The timer's lambda refers to the local list, so the timer must be gone before the function
    // ends.
    delete poll;
    if (GetParam()) {
        EXPECT_EQ(asked, QStringList({"closePageQuestion", "closeWindowQuestion"}));
        EXPECT_EQ(form->PageCount(), 2);
        EXPECT_TRUE(form->isVisible());
    } else {
        EXPECT_EQ(asked, QStringList());
        // The host hears of the closing only through the socket, some time after ClosePage() has
        // returned.
        ASSERT_TRUE(b.WaitForClient() && WaitFor([&] { return b.peerClosed; }));
        EXPECT_FALSE(form->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Switch, CloseQuestionTest, testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("on") : std::string("off"); });

// --- the last run's pages ---------------------------------------------------------------

TEST_F(PreferencesWindowTest, ThePagesOfTheLastRunOpenAgainWhenAsked) {
    LoopbackHost host;
    Preferences p = form->CurrentPreferences();
    p.reopenPages = true;
    // Otherwise closing the window with a connected page would stop at the question.
    p.askBeforeClosing = false;
    form->ApplyPreferences(p);
    ASSERT_TRUE(ConnectTo(host));
    form->close();  // what is open is kept for the next run
    PreferencesFile file;
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    // A quick connection is kept as its address with the port, which is enough to connect again.
    EXPECT_EQ(file.Values().lastPages, QStringList({QStringLiteral("127.0.0.1:%1").arg(host.Port())}));

    // Calls the base class and not the fixture's own TearDown(), which would also delete the
    // preferences file that the next window has to read.
    GuiTest::TearDown();  // the next run
    GuiTest::SetUp();
    form->ReopenLastPages();
    // The host counts its clients over both windows: the first belonged to the closed one, so the
    // reopened page is the second.
    ASSERT_TRUE(host.WaitForClient(2));
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    // Asked for none, none open.
    Preferences off = form->CurrentPreferences();
    off.reopenPages = false;
    form->ApplyPreferences(off);
    form->ReopenLastPages();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->PageCount(), 1);
    // Still 2, so the last call made no further connection.
    EXPECT_EQ(host.accepted, 2);
}

// --- the keys ------------------------------------------------------------------------

TEST(WindowKeys, EveryListedKeyIsTheWindowsAndNeverReachesAHost) {
    for (const WindowKeyEntry& entry : WindowKeyList) {
        // PortableText reads names such as Ctrl+Shift+T the same way whatever the language of the
        // desktop.
        const QKeySequence keys(QString::fromLatin1(entry.keys), QKeySequence::PortableText);
        ASSERT_GT(keys.count(), 0) << entry.keys;
        // One entry may list more than one key, and each has to pass by itself.
        for (int i = 0; i < keys.count(); ++i) {
            const QKeyCombination key = keys[i];
            EXPECT_NE(key.key(), Qt::Key_unknown) << entry.keys;
            // Entries without this flag are checked only for being readable keys, not against the
            // key table.
            if (!entry.keyTable) continue;
            // Any action other than Send will do, since Send is the one that would pass the key on
            // to the host.
            EXPECT_NE(TranslateKey(key.key(), key.keyboardModifiers(), QString()).action, KeyAction::Send)
                << entry.keys << " #" << i;
        }
    }
}

TEST_F(PreferencesWindowTest, TheKeysSectionListsEveryWindowKey) {
    InPreferencesWindow([&](PreferencesDialog* dialog) {
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("windowKeys"));
        ASSERT_NE(table, nullptr);
        // One row for each entry, so the table has to be filled from the same list the test above
        // goes through.
        ASSERT_EQ(table->rowCount(), int(std::size(WindowKeyList)));
        QStringList keys;
        for (int row = 0; row < table->rowCount(); ++row) keys << table->item(row, 0)->text();
        // Looks at the text users see in the first column, with one letter key and one digit key
        // as samples.
        EXPECT_TRUE(keys.join(u' ').contains("Ctrl+Shift+T")) << keys.join(u' ').toStdString();
        EXPECT_TRUE(keys.join(u' ').contains("Alt+1")) << keys.join(u' ').toStdString();
    });
}

}  // namespace
