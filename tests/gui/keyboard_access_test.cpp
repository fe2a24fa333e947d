// The window from the keyboard alone and by the names screen readers read:
// the screen's menu opened by the menu key with the toolbar's commands, the
// toolbar's, tabs' and close buttons' names, the connect dialog's named boxes
// in Tab order, and the questions answered by keys alone.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QScopeGuard>
#include <functional>

#include "gui_support.h"

namespace {

struct MenuKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
void PrintTo(const MenuKey& c, std::ostream* os) { *os << c.name; }

const MenuKey menuKeys[] = {
    {"MenuKey", Qt::Key_Menu, Qt::NoModifier},
    {"ShiftF10", Qt::Key_F10, Qt::ShiftModifier},
};

// The menu's entry of that name, also one that opens a menu of its own.
QAction* Entry(QMenu* menu, const char* name) {
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

class ScreenMenuKey : public GuiTest, public ::testing::WithParamInterface<MenuKey> {};

TEST_P(ScreenMenuKey, OpensTheScreenMenuWithTheCommandsAndSendsNothing) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    const QByteArray sent = SentBy(host, form->edt1(), [&] {
        QTest::keyClick(form->edt1(), GetParam().key, GetParam().modifiers);
        ASSERT_TRUE(WaitFor([&] { return form->ContextMenu() && form->ContextMenu()->isVisible(); }))
            << "wait for the menu";
        QMenu* menu = form->ContextMenu();
        for (const char* name : {"connect", "disconnect", "sites", "about"}) {
            QAction* action = Entry(menu, name);
            ASSERT_NE(action, nullptr) << name;
            EXPECT_TRUE(action->isEnabled()) << name;
        }
        EXPECT_EQ(Entry(menu, "connect")->text(), QString::fromUtf8("連線"));
        ASSERT_NE(Entry(menu, "sites")->menu(), nullptr) << "the saved sites, as the button has them";
        // Ready for the arrow keys: the first entry that can be chosen (copy waits for a selection).
        EXPECT_EQ(menu->activeAction(), Entry(menu, "copyColour"));
        menu->close();
    });
    EXPECT_EQ(sent, QByteArray()) << "the menu's key never reaches the host";
}

INSTANTIATE_TEST_SUITE_P(, ScreenMenuKey, ::testing::ValuesIn(menuKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen's menu shows the sites' menu with its key; once it closed, the
// key still opens the sites' menu.
TEST_P(ScreenMenuKey, TheSitesKeyStillOpensTheSitesMenuOnceTheScreenMenuClosed) {
    // The button's menu runs a loop of its own while open: closed from a timer.
    const auto sitesKeyOpensTheMenu = [&] {
        bool opened = false;
        const QMetaObject::Connection showing =
            QObject::connect(form->sitesMenu, &QMenu::aboutToShow, [&] { opened = true; });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (form->sitesMenu->isVisible()) form->sitesMenu->close();
        });
        poll.start(5);
        const auto done = qScopeGuard([&] { QObject::disconnect(showing); });
        QTest::keyClick(form->edt1(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        return WaitFor([&] { return opened; }, 2000);
    };
    ASSERT_TRUE(sitesKeyOpensTheMenu()) << "before the screen's menu";
    for (int time = 0; time < 2; ++time) {
        QTest::keyClick(form->edt1(), GetParam().key, GetParam().modifiers);
        ASSERT_TRUE(WaitFor([&] { return form->ContextMenu() && form->ContextMenu()->isVisible(); }));
        const QAction* entry = Entry(form->ContextMenu(), "sites");
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->text().endsWith(form->btnSites->shortcut().toString(QKeySequence::NativeText)))
            << entry->text().toStdString();
        form->ContextMenu()->close();
        ASSERT_TRUE(WaitFor([&] { return !form->ContextMenu(); }));
        // A desktop hands the focus back to the window once the menu is gone.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        // The toolkit opens no menu from a key just after one closed; a
        // user's next key comes later than that.
        QTest::qWait(300);
        EXPECT_TRUE(sitesKeyOpensTheMenu()) << "after the screen's menu, time " << time + 1;
    }
}

using KeyboardAccessTest = GuiTest;

TEST_F(KeyboardAccessTest, ToolbarButtonsAreNamedByTheirCaptions) {
    for (QToolButton* button : {form->btn1, form->btn2, form->ToolButton3}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), button->text());
        EXPECT_EQ(face->role(), QAccessible::Button);
    }
}

TEST_F(KeyboardAccessTest, ConnectDialogBoxesAreNamedAndTabGoesRoundThemAndTheButtons) {
    Form3->show();
    Form3->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form3));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Form3->Edit1)->text(QAccessible::Name), QStringLiteral("HOST"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Form3->Edit2)->text(QAccessible::Name), QStringLiteral("Port"));
    EXPECT_EQ(Form3->Label4->buddy(), Form3->cbb1);  // a combo box reads its value as its name; its label names it
    ASSERT_TRUE(WaitFor([] { return QApplication::focusWidget() == Form3->Edit1; }));
    EXPECT_EQ(Form3->Label5->buddy(), Form3->cbb2);
    const QWidget* order[] = {Form3->Edit2, Form3->cbb1, Form3->cbb2, Form3->Button1, Form3->Button2, Form3->Edit1};
    for (const QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // A button takes Space as a click: the dialog is done from the keyboard.
    QTest::keyClick(Form3->Edit1, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Form3->Button2);
    QTest::keyClick(Form3->Button2, Qt::Key_Space);
    EXPECT_FALSE(Form3->isVisible());
}

TEST_F(KeyboardAccessTest, TabsAndTheirCloseButtonsAreNamedAfterTheirPages) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    form->AddPage();
    QTabBar* tabs = form->pgc1->tabBar();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
    ASSERT_NE(bar, nullptr);
    const QString title = QStringLiteral("127.0.0.1:%1").arg(host.Port());
    const QString names[] = {title, QString::fromUtf8("新分頁")};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface* tab = bar->child(i);
        ASSERT_NE(tab, nullptr) << i;
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), names[i]);
        QWidget* close = tabs->tabButton(i, QTabBar::RightSide) ? tabs->tabButton(i, QTabBar::RightSide)
                                                                 : tabs->tabButton(i, QTabBar::LeftSide);
        ASSERT_NE(close, nullptr) << i;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name),
                  QString::fromUtf8("關閉分頁 ") + names[i]);
    }
    // Data on a page not shown: its tab's mark, in words.
    form->pgc1->setCurrentIndex(1);
    host.Send("news");
    ASSERT_TRUE(WaitFor([&] { return form->Page(0)->unseenData; }));
    EXPECT_EQ(bar->child(0)->text(QAccessible::Name), title + QString::fromUtf8("，有新內容"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Page(0)->PaintBox1)->text(QAccessible::Name), title)
        << "the screen is named after its page, without the mark";
}

// A question answered by keys alone, as a user without a mouse answers it.
struct QuestionKeys {
    const char* name;
    void (*answer)(QMessageBox* box);
    bool closesPage;   // the answer to "close the connected page?"
    bool followsLink;  // the answer to "connect to the host's link?"
};
void PrintTo(const QuestionKeys& c, std::ostream* os) { *os << c.name; }

void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
// Tab until the button has the focus, then Space.
void TabTo(QMessageBox* box, QMessageBox::StandardButton button) {
    for (int i = 0; i < 4 && QApplication::focusWidget() != box->button(button); ++i) Press(Qt::Key_Tab);
    Press(Qt::Key_Space);
}

const QuestionKeys questionKeys[] = {
    {"Enter", [](QMessageBox*) { Press(Qt::Key_Return); }, true, false},
    {"Escape", [](QMessageBox*) { Press(Qt::Key_Escape); }, false, false},
    {"TabToYesSpace", [](QMessageBox* box) { TabTo(box, QMessageBox::Yes); }, true, true},
    {"TabToNoSpace", [](QMessageBox* box) { TabTo(box, QMessageBox::No); }, false, false},
};

class QuestionKeysTest : public GuiTest, public ::testing::WithParamInterface<QuestionKeys> {
protected:
    // Answers the next question box named `name` by the case's keys once it has the focus.
    void AnswerByKeys(const char* name) {
        auto* poll = new QTimer(form);
        QObject::connect(poll, &QTimer::timeout, [this, poll, name] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QString::fromUtf8(name) || !box->isAncestorOf(QApplication::focusWidget()))
                return;
            poll->stop();
            poll->deleteLater();
            asked = true;
            GetParam().answer(box);
        });
        poll->start(5);
    }
    bool asked = false;
};

TEST_P(QuestionKeysTest, ClosingAConnectedPage) {
    LoopbackHost host;
    ASSERT_TRUE(ConnectTo(host));
    form->AddPage();
    AnswerByKeys("closePageQuestion");
    QTest::keyClick(form->edt1(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return asked && !QApplication::activeModalWidget(); })) << "wait for the answer";
    if (GetParam().closesPage) {
        EXPECT_TRUE(WaitFor([&] { return host.peerClosed; }));
        EXPECT_EQ(form->PageCount(), 1);
    } else {
        EXPECT_EQ(form->PageCount(), 2);
        EXPECT_EQ(SentBy(host, form->edt1(), [&] { QTest::keyClick(form->edt1(), Qt::Key_X); }), "x")
            << "the page and its connection stay";
    }
}

TEST_P(QuestionKeysTest, FollowingALinkFromTheScreenMenu) {
    LoopbackHost host, linked;
    ASSERT_TRUE(ConnectTo(host));
    // The cursor on the link: the menu key offers to open it first.
    host.Send(QStringLiteral("\x1b[2;1Htelnet://127.0.0.1:%1/\x1b[2;3H").arg(linked.Port()).toLatin1());
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().cursorRow == 1 && form->screen().cursorCol == 2; }));
    AnswerByKeys("connectQuestion");
    QTest::keyClick(form->edt1(), Qt::Key_Menu);
    ASSERT_TRUE(WaitFor([&] { return form->ContextMenu() && form->ContextMenu()->isVisible(); }));
    ASSERT_EQ(form->ContextMenu()->activeAction(), form->ContextMenu()->findChild<QAction*>("openLink"));
    QTest::keyClick(form->ContextMenu(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return asked && !QApplication::activeModalWidget(); })) << "wait for the answer";
    if (GetParam().followsLink) {
        // In a page of its own: the page with the link keeps its host.
        EXPECT_TRUE(linked.WaitForClient());
        EXPECT_EQ(form->PageCount(), 2);
        EXPECT_EQ(SentBy(host, form->Page(0)->edt1, [&] { QTest::keyClick(form->Page(0)->edt1, Qt::Key_X); }), "x");
        EXPECT_FALSE(host.peerClosed);
    } else {
        EXPECT_EQ(SentBy(host, form->edt1(), [&] { QTest::keyClick(form->edt1(), Qt::Key_X); }), "x")
            << "still on the same host";
        EXPECT_EQ(linked.accepted, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, QuestionKeysTest, ::testing::ValuesIn(questionKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
