// Pages: several boards side by side, each page with its own session. Keys
// reach the current page's host only and page keys none; closing a page
// closes its connection only; a page keeps its screen, interpreter state and
// selection while hidden; its errors wait for it to be shown.
#include <QApplication>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <ostream>

#include "gui_support.h"
#include "app/app_input_box.h"
#include "connection/connection.h"

namespace {

class PagesTest : public GuiTest {
protected:
    // Page 0 on `a`, page 1 (opened with Ctrl+Shift+T and the connect
    // dialog) on `b`, the first page shown; neither host has received anything.
    void OpenTwoPages() {
        ASSERT_TRUE(ConnectTo(a));
        // The dialog opens once the key is done: answered when it shows.
        auto* poll = new QTimer(form);
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            if (!Form3->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            Form3->Edit1->setText(QStringLiteral("127.0.0.1"));
            Form3->Edit2->setText(QString::number(b.Port()));
            Form3->Button1->click();
        });
        poll->start(5);
        QTest::keyClick(form->edt1(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(b.WaitForClient());
        ASSERT_TRUE(WaitFor([&] { return form->PageCount() == 2 && form->Page(1)->session->idt1->Connected(); }));
        // A desktop hands the focus back to the main window once the dialog is gone.
        ASSERT_TRUE(WaitFor([] { return !Form3->isVisible(); }));
        form->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }));
        EXPECT_EQ(form->pgc1->currentIndex(), 1);
        form->pgc1->setCurrentIndex(0);
        a.Forget();
        b.Forget();
    }
    // A loopback port nothing listens on any more (0 when none could be had).
    static quint16 RefusingPort() {
        QTcpServer closed;
        return closed.listen(QHostAddress::LocalHost, 0) ? closed.serverPort() : 0;
    }
    // What page `index`'s host has received, ended by a marker typed on that page.
    QByteArray ReceivedBy(int index, LoopbackHost& host) {
        form->pgc1->setCurrentIndex(index);
        QTest::keyClick(form->edt1(), Qt::Key_Bar);
        if (!host.WaitForEnd("|")) return "(nothing arrived)";
        const QByteArray received = host.received.chopped(1);
        host.Forget();
        return received;
    }
    // Answers the next question box named `name` with `button` once it shows.
    void AnswerBox(const char* name, QMessageBox::StandardButton button) {
        auto* poll = new QTimer(form);
        QObject::connect(poll, &QTimer::timeout, [poll, name, button, this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QString::fromUtf8(name)) return;
            question = box->text();
            defaultButton = box->defaultButton() == box->button(QMessageBox::Yes);
            poll->stop();
            poll->deleteLater();
            box->button(button)->click();
        });
        poll->start(5);
    }

    LoopbackHost a, b;
    QString question;
    bool defaultButton = false;
};

TEST_F(PagesTest, OnePageHidesTheTabBarTwoShowIt) {
    EXPECT_FALSE(form->pgc1->tabBar()->isVisible());
    OpenTwoPages();
    EXPECT_TRUE(form->pgc1->tabBar()->isVisible());
    // The tab and the window title say the shown page's host.
    const QString second = QStringLiteral("127.0.0.1:%1").arg(b.Port());
    EXPECT_EQ(form->pgc1->tabText(1), second);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("127.0.0.1:%1 - ").arg(a.Port())))
        << form->windowTitle().toStdString();
    // Data on the hidden page marks its tab until it is shown.
    b.Send("news");
    ASSERT_TRUE(WaitFor([&] { return form->Page(1)->session->screen.rowLength[0] == 4; }));
    EXPECT_NE(form->pgc1->tabText(1), second);
    form->pgc1->setCurrentIndex(1);
    EXPECT_EQ(form->pgc1->tabText(1), second);
    EXPECT_TRUE(form->windowTitle().startsWith(second + QStringLiteral(" - "))) << form->windowTitle().toStdString();
}

TEST_F(PagesTest, KeysTypedGoOnlyToTheCurrentPagesHost) {
    OpenTwoPages();
    QTest::keyClicks(form->edt1(), QStringLiteral("for a"));
    form->pgc1->setCurrentIndex(1);
    QTest::keyClicks(form->edt1(), QStringLiteral("to b"));
    QTest::keyClick(form->edt1(), Qt::Key_Up);
    EXPECT_EQ(ReceivedBy(0, a), "for a");
    EXPECT_EQ(ReceivedBy(1, b), "to b\x1b[A");
}

struct PageKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int shownAfter;  // from the first of two pages
};

void PrintTo(const PageKeyCase& c, std::ostream* out) { *out << c.name; }

class PageKeyTest : public PagesTest, public ::testing::WithParamInterface<PageKeyCase> {};

TEST_P(PageKeyTest, ChangesThePageAndReachesNoHost) {
    const PageKeyCase& c = GetParam();
    OpenTwoPages();
    QTest::keyClick(form->edt1(), c.key, c.modifiers);
    EXPECT_TRUE(WaitFor([&] { return form->pgc1->currentIndex() == c.shownAfter; }));
    EXPECT_EQ(ReceivedBy(0, a), "");
    EXPECT_EQ(ReceivedBy(1, b), "");
}

const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;

const PageKeyCase PageKeys[] = {
    {"CtrlTabNext", Qt::Key_Tab, Ctrl, 1},
    {"CtrlShiftTabPreviousWraps", Qt::Key_Backtab, CtrlShift, 1},
    {"CtrlPageDownNext", Qt::Key_PageDown, Ctrl, 1},
    {"CtrlPageUpPreviousWraps", Qt::Key_PageUp, Ctrl, 1},
    {"AltTwoSecondPage", Qt::Key_2, Alt, 1},
    {"AltOneFirstPage", Qt::Key_1, Alt, 0},
    {"AltNineLastPage", Qt::Key_9, Alt, 1},
    {"AltThreeNoSuchPage", Qt::Key_3, Alt, 0},
};
INSTANTIATE_TEST_SUITE_P(Keys, PageKeyTest, ::testing::ValuesIn(PageKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// How a page is closed: its key or a middle click on its tab.
struct CloseCase {
    const char* name;
    void (*close)(TForm1* form, int index);
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ClosePageTest : public PagesTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosePageTest, AsksFirstAndClosesOnlyItsConnection) {
    OpenTwoPages();
    // Refused: the page and its connection stay.
    AnswerBox("closePageQuestion", QMessageBox::No);
    GetParam().close(form, 1);
    ASSERT_TRUE(WaitFor([&] { return !question.isEmpty(); }));
    EXPECT_TRUE(defaultButton) << "closing is the default";
    EXPECT_EQ(form->PageCount(), 2);
    EXPECT_EQ(ReceivedBy(1, b), "");
    // Accepted: b's connection closes, a's goes on.
    question.clear();
    AnswerBox("closePageQuestion", QMessageBox::Yes);
    GetParam().close(form, 1);
    ASSERT_TRUE(WaitFor([&] { return b.peerClosed; }));
    EXPECT_EQ(form->PageCount(), 1);
    EXPECT_FALSE(form->pgc1->tabBar()->isVisible());
    EXPECT_TRUE(form->idt1()->Connected());
    EXPECT_EQ(ReceivedBy(0, a), "");
    EXPECT_FALSE(a.peerClosed);
}

const CloseCase CloseWays[] = {
    {"CtrlShiftW",
     [](TForm1* form, int index) {
         form->pgc1->setCurrentIndex(index);
         QTest::keyClick(form->edt1(), Qt::Key_W, CtrlShift);
     }},
    {"MiddleClickOnTab",
     [](TForm1* form, int index) {
         QTabBar* tabs = form->pgc1->tabBar();
         QTest::mouseClick(tabs, Qt::MiddleButton, Qt::NoModifier, tabs->tabRect(index).center());
     }},
};
INSTANTIATE_TEST_SUITE_P(Ways, ClosePageTest, ::testing::ValuesIn(CloseWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagesTest, ClosingTheWindowWithSeveralConnectedPagesAsksOnce) {
    OpenTwoPages();
    AnswerBox("closeWindowQuestion", QMessageBox::No);
    form->close();
    EXPECT_TRUE(question.contains(u'2')) << question.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(defaultButton);
}

// Closing the window asks whenever a connection would be lost, once, and
// names the host when there is one; with nothing connected it just closes.
struct WindowCloseCase {
    const char* name;
    bool connect;  // the only page connects first
    void (*close)(TForm1* form);
    bool asks;
};
void PrintTo(const WindowCloseCase& c, std::ostream* out) { *out << c.name; }

class WindowCloseTest : public PagesTest, public ::testing::WithParamInterface<WindowCloseCase> {};

TEST_P(WindowCloseTest, AsksOnceWhenAConnectionWouldBeLost) {
    const WindowCloseCase& c = GetParam();
    QString buttons;
    if (c.connect) {
        ASSERT_TRUE(ConnectTo(a));
    }
    int questions = 0;
    auto* poll = new QTimer(form);
    QObject::connect(poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ++questions;
        question = box->text();
        buttons = box->button(QMessageBox::Yes)->text() + u'/' + box->button(QMessageBox::No)->text();
        box->button(QMessageBox::No)->click();
    });
    poll->start(5);
    c.close(form);
    ASSERT_TRUE(WaitFor([&] { return c.asks ? questions > 0 && !QApplication::activeModalWidget() : !form->isVisible(); }));
    QTest::qWait(50);  // a second question would be up by now
    poll->stop();
    if (!c.asks) {
        EXPECT_EQ(questions, 0);
        return;
    }
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(buttons, QString::fromUtf8("是/否"));
    EXPECT_TRUE(question.contains(QStringLiteral("127.0.0.1:%1").arg(a.Port()))) << question.toStdString();
    EXPECT_TRUE(form->isVisible()) << "No keeps the window";
    EXPECT_TRUE(form->idt1()->Connected());
}

const WindowCloseCase WindowCloses[] = {
    {"WindowWithOneConnectedPage", true, [](TForm1* form) { form->close(); }, true},
    {"CtrlShiftWOnTheOnlyConnectedPage", true,
     [](TForm1* form) { QTest::keyClick(form->edt1(), Qt::Key_W, CtrlShift); }, true},
    {"WindowWithNothingConnected", false, [](TForm1* form) { form->close(); }, false},
};
INSTANTIATE_TEST_SUITE_P(Ways, WindowCloseTest, ::testing::ValuesIn(WindowCloses),
                         [](const auto& info) { return std::string(info.param.name); });

// A hidden page's tab is marked when what it would show changed, not for
// every byte: a cursor move, a colour set for later or text written over
// with the same text shows nothing new.
struct MarkCase {
    const char* name;
    QByteArray bytes;  // to the hidden page, after "clock 12:00" on row 0
    bool marked;
};
void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class HiddenMarkTest : public PagesTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(HiddenMarkTest, MarksTheTabOnlyWhenTheScreenChanged) {
    OpenTwoPages();
    Session* hidden = form->Page(1)->session;
    b.Send("clock 12:00");
    ASSERT_TRUE(WaitFor([&] { return hidden->screen.rowLength[0] == 11; }));
    ASSERT_TRUE(form->Page(1)->unseenData);
    form->pgc1->setCurrentIndex(1);
    form->pgc1->setCurrentIndex(0);
    ASSERT_FALSE(form->Page(1)->unseenData);
    // The bytes, then a cursor move to row 10 that tells when they are in.
    b.Send(GetParam().bytes + "\x1b[11;1H");
    ASSERT_TRUE(WaitFor([&] { return hidden->screen.cursorRow == 10; }));
    EXPECT_EQ(form->Page(1)->unseenData, GetParam().marked);
    EXPECT_EQ(form->pgc1->tabText(1).startsWith(QString::fromUtf8("●")), GetParam().marked) << form->pgc1->tabText(1).toStdString();
}

const MarkCase MarkCases[] = {
    {"CursorMovesOnly", "\x1b[5;5H\x1b[H", false},
    {"SameClockWrittenAgain", "\x1b[1;1Hclock 12:00", false},
    {"ColourForLaterOnly", "\x1b[1;33m", false},
    {"ClockTicks", "\x1b[1;10H1", true},
    {"SameTextInAnotherColour", "\x1b[1;1H\x1b[31mclock", true},
    {"Erased", "\x1b[2J", true},
};
INSTANTIATE_TEST_SUITE_P(Bytes, HiddenMarkTest, ::testing::ValuesIn(MarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A page without a live connection says so: after 斷線 the screen is dimmed
// and says 已斷線 (no cursor mark), after a failed attempt its tab says so.
TEST_F(PagesTest, ADeadPageLooksDead) {
    ASSERT_TRUE(ConnectTo(a));
    a.Send("\x1b[47m          ");  // light cells at the top left
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[0] == 10; }));
    const QPoint cell(2, 2);
    EXPECT_GT(form->PaintBox1()->grab().toImage().pixelColor(cell).value(), 150) << "live";
    form->btn2->click();
    ASSERT_TRUE(WaitFor([&] { return a.peerClosed; }));
    const QImage dead = form->PaintBox1()->grab().toImage();
    EXPECT_LT(dead.pixelColor(cell).value(), 128) << "dimmed";
    EXPECT_TRUE(form->windowTitle().contains(QString::fromUtf8("(已斷線)"))) << form->windowTitle().toStdString();
    // Connected again: live.
    ASSERT_TRUE(ConnectTo(a));
    EXPECT_GT(form->PaintBox1()->grab().toImage().pixelColor(cell).value(), 150) << "live again";

    // The tab of a page whose attempt failed.
    form->AddPage();
    const quint16 refusing = RefusingPort();
    ASSERT_NE(refusing, 0);
    form->ConnectPageTo(form->Page(1), QStringLiteral("127.0.0.1:%1").arg(refusing));
    ASSERT_TRUE(WaitFor([&] { return !form->Page(1)->session->FailedAttempt().isEmpty(); }));
    EXPECT_EQ(form->pgc1->tabText(1), QStringLiteral("127.0.0.1:%1 (連線失敗) (錯誤)").arg(refusing));
}

TEST_F(PagesTest, AHiddenPageKeepsItsScreenStateAndSelection) {
    OpenTwoPages();
    // Page 0: half a colour sequence and half a Big5 character; a selection.
    a.Send("A\x1b[3");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[0] == 1; }));
    form->SelectCells({{0, 0}, {0, 0}});
    // Page 1 gets the other halves' look-alikes and a selection of its own.
    form->pgc1->setCurrentIndex(1);
    b.Send("\xa4");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[0] == 1; }));
    EXPECT_FALSE(form->HasSelection());
    form->pgc1->setCurrentIndex(0);
    EXPECT_TRUE(form->HasSelection());
    EXPECT_EQ(form->SelectedText(), QStringLiteral("A"));
    // Each interpreter goes on where its own host left off.
    a.Send("1mB");
    b.Send("\xa4");
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[0] == 2; }));
    EXPECT_EQ(form->screen().text[0][1], 'B');
    EXPECT_EQ(form->screen().attr[0][1].fg, 31);
    ASSERT_TRUE(WaitFor([&] { return form->Page(1)->session->screen.rowLength[0] == 2; }));
    EXPECT_EQ(RowText(form->Page(1)->session->screen, 0), "\xa4\xa4");
}

TEST_F(PagesTest, ACompositionStaysWithItsPage) {
    OpenTwoPages();
    QInputMethodEvent composing(QString::fromUtf8("ㄓㄨㄥ"), {});
    QCoreApplication::sendEvent(form->edt1(), &composing);
    ASSERT_TRUE(form->edt1()->Composing());
    QTest::keyClick(form->edt1(), Qt::Key_Tab, Ctrl);
    ASSERT_TRUE(WaitFor([&] { return form->pgc1->currentIndex() == 1; }));
    // Not on the other page; what the input method gives up goes nowhere.
    EXPECT_FALSE(form->edt1()->Composing());
    EXPECT_FALSE(form->Page(0)->edt1->Composing());
    EXPECT_EQ(ReceivedBy(1, b), "");
    EXPECT_EQ(ReceivedBy(0, a), "");
}

TEST_F(PagesTest, AConnectionErrorShowsOnItsOwnPageAndLeavesTheOthersAlone) {
    OpenTwoPages();
    const quint16 refusing = RefusingPort();
    ASSERT_NE(refusing, 0);
    form->ConnectPageTo(form->Page(1), QStringLiteral("telnet://127.0.0.1:%1").arg(refusing));
    ASSERT_TRUE(WaitFor([&] { return form->Page(1)->session->idt1->State() == ConnectionState::Idle; }));
    // The shown page: no error box, still connected, still typing to a.
    EXPECT_TRUE(WaitFor([&] { return b.peerClosed; }));
    EXPECT_TRUE(ShownErrors().isEmpty());
    EXPECT_EQ(ReceivedBy(0, a), "");
    EXPECT_TRUE(form->idt1()->Connected());
    // Shown, the page tells its error.
    form->pgc1->setCurrentIndex(1);
    EXPECT_EQ(ShownErrors(), QStringList(QStringLiteral("Socket Error # 111\nConnection refused.")));
}

// A failed attempt leaves the page's old screen marked as no live one, that
// page only, until a new connection to it opens.
TEST_F(PagesTest, AFailedAttemptMarksOnlyItsPageUntilAConnectionOpens) {
    OpenTwoPages();
    const quint16 refusing = RefusingPort();
    ASSERT_NE(refusing, 0);
    Session* failing = form->Page(1)->session;
    form->ConnectPageTo(form->Page(1), QStringLiteral("telnet://127.0.0.1:%1").arg(refusing));
    ASSERT_TRUE(WaitFor([&] { return failing->idt1->State() == ConnectionState::Idle; }));
    EXPECT_TRUE(failing->FailedAttempt().contains(QStringLiteral("Connection refused"))) << failing->FailedAttempt().toStdString();
    EXPECT_EQ(form->Page(0)->session->FailedAttempt(), QString());

    form->ConnectPageTo(form->Page(1), QStringLiteral("telnet://127.0.0.1:%1").arg(b.Port()));
    ASSERT_TRUE(b.WaitForClient(2));
    ASSERT_TRUE(WaitFor([&] { return failing->idt1->Connected(); }));
    EXPECT_EQ(failing->FailedAttempt(), QString());
}

TEST_F(PagesTest, DuplicateOpensAPageToTheSameAddressBesideItsOriginal) {
    OpenTwoPages();
    QTest::keyClick(form->edt1(), Qt::Key_D, CtrlShift);
    ASSERT_TRUE(a.WaitForClient(2));
    ASSERT_TRUE(WaitFor([&] { return form->PageCount() == 3 && form->idt1()->Connected(); }));
    EXPECT_EQ(form->pgc1->currentIndex(), 1);
    EXPECT_EQ(form->idt1()->Target().port, a.Port());
    EXPECT_EQ(form->Page(2)->session->idt1->Target().port, b.Port()) << "the page after it moved on";
}

}  // namespace
