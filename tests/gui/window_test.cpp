// The main window as start-up builds it, the screen font it chooses, the
// two dialogs, and the error box at event dispatch.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <cstdlib>

#include "app/app_error_box.h"
#include "app/app_font_size.h"
#include "app/app_input_box.h"
#include "gui_support.h"

namespace {

using WindowTest = GuiTest;

TEST_F(WindowTest, StartsWithItsCaptionsSizesAndTimers) {
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Zezudoz's BBS Client"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zezudoz's BBS Client"));  // no trailing blank
    EXPECT_EQ(form->size(), QSize(980, 743));
    EXPECT_EQ(form->btn1->text(), QString::fromUtf8("連線"));
    EXPECT_EQ(form->btn2->text(), QString::fromUtf8("斷線"));
    EXPECT_EQ(form->ToolButton3->text(), QString::fromUtf8("關於"));
    for (QToolButton* button : {form->btn1, form->btn2, form->ToolButton3}) {
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull()) << button->text().toStdString();
    }
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::black));
    // Half a second and one second, in milliseconds. Only the intervals are read from this window;
    // whether the timers run is asked of a fresh one below.
    EXPECT_EQ(form->Timer1()->interval(), 500);
    EXPECT_EQ(form->tmr1->interval(), 1000);
    // A fresh window's timers run from the start.
    TForm1 fresh;
    EXPECT_TRUE(fresh.Timer1()->isActive());
    EXPECT_TRUE(fresh.tmr1->isActive());
}

// The page fills the client area; the grid sits in its middle, whole, with
// the screen's black around it.
TEST_F(WindowTest, ScreenSitsCentredInThePageBelowTheToolbarAndFitsWhole) {
    for (const QSize size : {QSize(980, 743), QSize(1400, 600), QSize(500, 900), QSize(700, 400)}) {
        form->resize(size);
        QCoreApplication::processEvents();
        const QRect page = form->pgc1->geometry();
        // resize() does not go below the window's minimum, so the expected size takes the larger
        // of the two in each direction. At 980 x 743 the page must sit at (8, 54) and measure 972
        // x 689.
        const QSize shown = size.expandedTo(form->minimumSize());
        EXPECT_EQ(page, QRect(8, 54, shown.width() - 8, shown.height() - 54));
        EXPECT_EQ(form->ts1()->size(), page.size());
        const QSize pageSize = form->ts1()->size();
        const int points = form->PaintBox1()->font().pointSize();
        // Gives the grid's pixel size at a point size in the family in use. ScreenFontSize gets
        // the same measure here, so the check is that the window applies that function's choice
        // for its page, not that the choice itself is right.
        const GridMeasure measure = [&](int p) { return ScreenGridSize(form->PaintBox1()->font().family(), p); };
        EXPECT_EQ(points, ScreenFontSize(pageSize, measure)) << size.width() << "x" << size.height();
        EXPECT_GE(points, MinScreenFontSize);
        // At the smallest font the grid may be larger than the page, and the box is then expected
        // to be cut to it. Above the smallest, the check below demands that nothing was cut.
        const QSize grid = measure(points).boundedTo(pageSize);
        if (points > MinScreenFontSize) {
            EXPECT_EQ(grid, measure(points));
        }
        const QRect box = form->PaintBox1()->geometry();
        EXPECT_EQ(box.size(), grid) << size.width() << "x" << size.height();
        // QRect::right() is left + width - 1, hence the extra 1. A box 100 wide at left 10 in a
        // page 121 wide has right 109, so the margins are 10 and 121 - 109 - 1 = 11; an odd
        // remainder leaves that difference of one pixel.
        EXPECT_LE(std::abs(box.left() - (pageSize.width() - box.right() - 1)), 1) << size.width() << "x" << size.height();
        EXPECT_LE(std::abs(box.top() - (pageSize.height() - box.bottom() - 1)), 1) << size.width() << "x" << size.height();
        EXPECT_EQ(form->ts1()->palette().color(QPalette::Window), QColor(Qt::black));
        // The full render follows the grid.
        EXPECT_EQ(form->screenBitmap().size(), grid);
    }
}

TEST_F(WindowTest, ConnectDialogHasNoDefaultOrCancelKey) {
    EXPECT_EQ(Form3->windowTitle(), QString::fromUtf8("連線到..."));
    EXPECT_EQ(Form3->Label1->text(), QStringLiteral("HOST"));
    EXPECT_EQ(Form3->Label2->text(), QStringLiteral("Port"));
    EXPECT_EQ(Form3->Edit2->text(), QStringLiteral("23"));
    EXPECT_FALSE(Form3->Edit1->text().isEmpty());
    EXPECT_EQ(Form3->Button1->text(), QString::fromUtf8("連線"));
    EXPECT_EQ(Form3->Button2->text(), QString::fromUtf8("取消"));

    bool stillOpen = false;
    // exec() blocks until the dialog closes, so the keys are queued beforehand and arrive once its
    // event loop runs. The visibility is noted before Button2 is clicked, because that click ends
    // exec().
    QTimer::singleShot(0, Form3, [&] {
        QTest::keyClick(Form3->Edit1, Qt::Key_Return);
        QTest::keyClick(Form3->Edit2, Qt::Key_Enter);
        QTest::keyClick(Form3->Edit2, Qt::Key_Escape);
        QTest::keyClick(Form3, Qt::Key_Escape);
        stillOpen = Form3->isVisible();
        Form3->Button2->click();
    });
    // Cleared first, so that a 1 afterwards could come from this run alone.
    Form3->connectChosen = 0;
    Form3->exec();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Form3->connectChosen, 0);

    // Enter on a focused button presses it.
    QTimer::singleShot(0, Form3, [&] {
        Form3->Button1->setFocus();
        QTest::keyClick(Form3->Button1, Qt::Key_Return);
    });
    Form3->exec();
    EXPECT_EQ(Form3->connectChosen, 1);
}

// A port written into the address does not turn the box off; a scheme does. Setting the text is
// enough, the dialog need not be open.
TEST_F(WindowTest, ThePortBoxIsOffForAnAddressWithAScheme) {
    const struct {
        const char* host;
        bool portBox;
    } cases[] = {{"ptt.cc", true}, {"127.0.0.1:2323", true}, {"telnet://ptt.cc", false},
                 {"ssh://bbs@ptt.cc", false}, {"wss://ws.ptt.cc/bbs", false}};
    for (const auto& c : cases) {
        Form3->Edit1->setText(QString::fromUtf8(c.host));
        EXPECT_EQ(Form3->Edit2->isEnabled(), c.portBox) << c.host;
    }
}

TEST_F(WindowTest, TheHostBoxOffersTheAddressesConnectedToLately) {
    LoopbackHost first, second;
    ASSERT_TRUE(ConnectTo(first));
    // The address brings its own port, which wins over the 23 of the port box: the client reaches
    // second, and the entry expected below carries second's port.
    RunConnect(QStringLiteral("127.0.0.1:%1").arg(second.Port()), QStringLiteral("23"));
    ASSERT_TRUE(second.WaitForClient());
    RunConnect(QStringLiteral("telnet://h:x"), QStringLiteral("23"));  // refused: not remembered
    const QStringList recent = Form3->RecentAddressList();
    ASSERT_GE(recent.size(), 2);
    // The latest comes first. The refused address was tried last, so it would stand here had it
    // been kept.
    EXPECT_EQ(recent[0], QStringLiteral("127.0.0.1:%1").arg(second.Port()));
    EXPECT_EQ(recent[1], QStringLiteral("127.0.0.1:%1").arg(first.Port())) << "with the port box's port";
    // A dialog made anew (the next run) offers them too.
    TForm3 next;
    EXPECT_EQ(next.RecentAddressList(), recent);
}

// The encoding chosen beside the port reads the board, shows in the
// page's tooltip and comes back with the address in the dialog.
TEST_F(WindowTest, TheEncodingChosenBesideThePortReadsTheBoardAndIsRemembered) {
    LoopbackHost host;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(host.Port());
    EXPECT_EQ(Form3->ChosenEncoding(), Encoding());  // Big5-UAO unless chosen
    QTimer::singleShot(0, Form3, [&] {
        Form3->Edit1->setText(address);
        // Looked up by the stored kind, not by position, so the order of the entries does not
        // matter.
        Form3->cbb1->setCurrentIndex(Form3->cbb1->findData(static_cast<int>(EncodingKind::Utf8)));
        Form3->Button1->click();
    });
    form->btn1->click();
    ASSERT_TRUE(host.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    EXPECT_EQ(form->CurrentSession()->BoardEncoding(), Encoding(EncodingKind::Utf8));
    // The UTF-8 bytes of 中 (E4 B8 AD), 文 (E6 96 87), a blank and ═ (E2 95 90). Big5 would read
    // other characters from them, so the row shows which encoding was used.
    host.Send("\xE4\xB8\xAD\xE6\x96\x87 \xE2\x95\x90");
    EXPECT_TRUE(WaitFor([&] { return RowString(form->CurrentSession()->screen, 0).starts_with(U"中文 ═"); }));
    EXPECT_TRUE(form->pgc1->tabToolTip(form->pgc1->currentIndex()).endsWith(QStringLiteral("UTF-8")));

    // Back to the first entry, and the box emptied before the address goes in: a QLineEdit reports
    // a change of text, and the same text again would be none. The encoding must then come from
    // what was remembered.
    Form3->cbb1->setCurrentIndex(0);
    Form3->Edit1->setText(QString());
    Form3->Edit1->setText(address);
    EXPECT_EQ(Form3->ChosenEncoding(), Encoding(EncodingKind::Utf8));
}

// The list opens with Down also over an empty box, and Delete drops the
// entry under the cursor, for good.
TEST_F(WindowTest, TheRecentAddressesOpenWithDownAndDeleteDropsOne) {
    LoopbackHost first, second;
    ASSERT_TRUE(ConnectTo(first));
    RunConnect(QStringLiteral("127.0.0.1:%1").arg(second.Port()), QStringLiteral("23"));
    ASSERT_TRUE(second.WaitForClient());
    const QStringList before = Form3->RecentAddressList();
    ASSERT_GE(before.size(), 2);
    Form3->show();
    Form3->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form3));
    Form3->Edit1->clear();
    QTest::keyClick(Form3->Edit1, Qt::Key_Down);
    QAbstractItemView* list = Form3->Edit1->completer()->popup();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    EXPECT_EQ(list->model()->rowCount(), before.size()) << "every address, the box being empty";
    // Row 0 is the latest address, so what is left must be the earlier list without its first
    // entry, mid(1).
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Form3->RecentAddressList(), before.mid(1));
    EXPECT_EQ(TForm3().RecentAddressList(), before.mid(1)) << "gone from the file too";
    Form3->close();
}

TEST_F(WindowTest, AboutBoxClosesWithEnterOrEsc) {
    EXPECT_EQ(Form2->windowTitle(), QStringLiteral("About"));
    // The version set in CMakeLists.txt, as the package carries it.
    EXPECT_EQ(Form2->Label1->text(), QStringLiteral("Zezudoz's BBS Client v" ZBBS_PROJECT_VERSION));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool wasOpen = false;
        // The click on ToolButton3 returns after the box has closed, so the key is queued first.
        // wasOpen shows that it met an open box; without it the check for a hidden one would pass
        // even if none had opened.
        QTimer::singleShot(0, Form2, [&] {
            wasOpen = Form2->isVisible();
            QTest::keyClick(Form2, key);
        });
        form->ToolButton3->click();
        EXPECT_TRUE(wasOpen) << key;
        EXPECT_FALSE(Form2->isVisible()) << key;
    }
    EXPECT_TRUE(ShownErrors().isEmpty());
}

TEST_F(WindowTest, FixedSizeDialogsOfferNoMaximiseButton) {
    for (QDialog* dialog : {static_cast<QDialog*>(Form2), static_cast<QDialog*>(Form3)}) {
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint) << dialog->windowTitle().toStdString();
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint) << dialog->windowTitle().toStdString();
    }
}

// Opened again, the dialog is ready for a new address over the last one; the
// Origin box shows for WebSocket addresses only.
TEST_F(WindowTest, ConnectDialogOpensReadyToType) {
    // Filled in while the dialog is open, since exec() returns after it has closed and the
    // visibility would be lost.
    struct Seen {
        bool hostFocused = false;
        QString selected;
        bool originShown = false;
    };
    const struct {
        const char* host;
        bool origin;
    } cases[] = {{"ptt.cc", false}, {"wss://ws.ptt.cc/bbs", true}, {" WS://h/", true}, {"telnet://h", false}};
    for (const auto& c : cases) {
        Form3->Edit1->setText(QString::fromUtf8(c.host));
        // Puts selection and focus in the wrong state, so that opening the dialog has to set both
        // itself.
        Form3->Edit1->deselect();
        Form3->Edit2->setFocus();
        Seen seen;
        QTimer::singleShot(0, Form3, [&] {
            // focusWidget() tells which child holds the focus within the dialog, so the check does
            // not depend on the window being active.
            seen.hostFocused = Form3->focusWidget() == Form3->Edit1;
            seen.selected = Form3->Edit1->selectedText();
            seen.originShown = Form3->Edit3->isVisible();
            Form3->Button2->click();
        });
        Form3->exec();
        EXPECT_TRUE(seen.hostFocused) << c.host;
        EXPECT_EQ(seen.selected, QString::fromUtf8(c.host)) << c.host;
        EXPECT_EQ(seen.originShown, c.origin) << c.host;
    }
}

// However small the user drags it, the 80 x 24 grid still fits at the
// smallest screen font.
TEST_F(WindowTest, WindowNeverCutsTheGrid) {
    const QSize grid = ScreenGridSize(form->PaintBox1()->font().family(), MinScreenFontSize);
    for (const QSize asked : {QSize(400, 300), QSize(100, 100), QSize(2000, 200), QSize(200, 2000)}) {
        form->resize(asked);
        QCoreApplication::processEvents();
        // At least, not equal: a window with room to spare may have a larger font.
        EXPECT_GE(form->PaintBox1()->width(), grid.width()) << asked.width() << "x" << asked.height();
        EXPECT_GE(form->PaintBox1()->height(), grid.height()) << asked.width() << "x" << asked.height();
    }
}

// An object whose event handler fails, as a handler of the program might.
class FailingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("Handler failed");
        return QObject::event(event);
    }
};

TEST_F(WindowTest, ErrorLeavingAHandlerShowsTheBoxAndTheProgramGoesOn) {
    FailingObject failing;
    QEvent first(QEvent::User);
    // sendEvent() calls the handler before it returns, while postEvent() leaves the event for the
    // next run of the loop; the error has to be caught on both ways. The posted event is made with
    // new because the queue takes it over and deletes it.
    QCoreApplication::sendEvent(&failing, &first);
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    // One entry for each event, with the full stop that the thrown text lacks.
    EXPECT_EQ(ShownErrors(), QStringList({"Handler failed.", "Handler failed."}));
}

TEST_F(WindowTest, FocusKeeperGivesTheBoxTheFocus) {
    form->activateWindow();
    Form3->Edit1->setFocus();  // the dialog is hidden: nothing else to hold the keys
    form->pgc1->setFocusPolicy(Qt::StrongFocus);
    form->pgc1->setFocus();
    // The handler is called directly, so the test need not wait out an interval.
    form->tmr1Timer();
    EXPECT_EQ(form->focusWidget(), form->edt1());
}

}  // namespace
