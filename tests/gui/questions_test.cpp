// A page's questions open only over their own shown page, one at a time, and
// a question the host timed waits for a quiet second after the last key;
// an SSH host's key question on a hidden page waits for that page.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_questions.h"
#include "gui_support.h"
#include "../ssh/ssh_servers.h"

namespace {

using Cause = PageQuestions::Cause;

struct TurnCase {
    const char* name;
    bool shown;
    qint64 sinceKey;  // ms between the last key and the question
    Cause cause;
    bool wanted;       // still waited for when its turn comes
    bool atOnce;       // opened inside Ask()
    bool beforeTurn;   // opened once the event loop ran, before it was shown and quiet
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

const TurnCase TurnCases[] = {
    {"ShownAndQuiet", true, PageQuestions::QuietMs, Cause::Host, true, false, true},
    {"ShownWhileTheUserTypes", true, PageQuestions::QuietMs - 1, Cause::Host, true, false, false},
    {"HiddenPage", false, 60000, Cause::Host, true, false, false},
    {"HiddenPageWhileTheUserTypes", false, 0, Cause::Host, true, false, false},
    {"TheUsersOwnQuestionWhileTyping", true, 0, Cause::User, true, true, true},
    {"NoLongerWanted", true, PageQuestions::QuietMs, Cause::Host, false, false, false},
    {"NoLongerWantedOnAHiddenPage", false, 0, Cause::Host, false, false, false},
};

class QuestionTurnTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(QuestionTurnTest, OpensOnlyOnItsTurnAndOnce) {
    const TurnCase& c = GetParam();
    QuestionClockHeld clock;
    PageQuestions questions;
    questions.SetShown(c.shown);
    QWidget somewhere;
    clock.now = 100000 - c.sinceKey;
    QTest::keyClick(&somewhere, Qt::Key_A);  // the user's last key
    clock.now = 100000;

    int opened = 0;
    bool wanted = c.wanted;
    questions.Ask([&] { ++opened; }, [&] { return wanted; }, c.cause);
    EXPECT_EQ(opened, c.atOnce ? 1 : 0) << "inside Ask()";
    ASSERT_TRUE(RunTimersDueNow());
    EXPECT_EQ(opened, c.beforeTurn ? 1 : 0) << "before its page was shown and quiet";
    EXPECT_EQ(questions.Waiting(), opened == 0 && c.wanted);
    // Its turn: the page shown, no key for a second.
    clock.now += PageQuestions::QuietMs;
    questions.SetShown(true);
    questions.LookAgain();
    ASSERT_TRUE(RunTimersDueNow());
    EXPECT_EQ(opened, c.wanted ? 1 : 0) << "once, on its turn";
    EXPECT_FALSE(questions.Waiting());
}

INSTANTIATE_TEST_SUITE_P(Table, QuestionTurnTest, ::testing::ValuesIn(TurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// While one question is open (its dialog runs the event loop) no other
// opens over it, of any page; a page's questions open in the order asked.
TEST(QuestionTurns, OneAtATimeInTheOrderAsked) {
    QuestionClockHeld clock;
    clock.now = 100000;
    PageQuestions first, second;
    first.SetShown(true);
    second.SetShown(true);
    std::vector<std::string> order;
    bool othersOpenedMeanwhile = false;
    first.Ask([&] {
        order.push_back("first-a");
        const std::size_t before = order.size();
        RunTimersDueNow();  // as a modal dialog's own loop would
        othersOpenedMeanwhile = order.size() != before;
    });
    first.Ask([&] { order.push_back("first-b"); });
    second.Ask([&] { order.push_back("second"); });
    ASSERT_TRUE(WaitFor([&] { return order.size() == 3; }));
    EXPECT_FALSE(othersOpenedMeanwhile);
    EXPECT_EQ(order[0], "first-a");
    EXPECT_LT(std::find(order.begin(), order.end(), "first-a"), std::find(order.begin(), order.end(), "first-b"));
}

// The SSH host's key question of a hidden page: typing on the shown page
// goes on to its own host, the hidden page's tab says a question waits, and
// the question opens over its own page once shown and quiet.
class HiddenSshQuestionTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());  // no known_hosts: the key is asked about
    }
    void TearDown() override {
        qputenv("HOME", oldHome);
        GuiTest::TearDown();
    }
    QTemporaryDir home;
    QByteArray oldHome;
};

TEST_F(HiddenSshQuestionTest, TheHostKeyQuestionWaitsForItsPage) {
    QuestionClockHeld clock;
    LoginServer::Settings settings;
    settings.password = true;
    LoginServer server(settings);
    LoopbackHost shown;
    ASSERT_TRUE(ConnectTo(shown));
    int pageWhenAsked = -1;
    WhenModal<QDialog>(form, QStringLiteral("sshHostKeyDialog"), [&](QDialog& dialog) {
        pageWhenAsked = form->pgc1->currentIndex();
        dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    SessionPage* hidden = form->AddPage();
    form->ConnectPageTo(hidden, QStringLiteral("ssh://bbs@127.0.0.1:%1").arg(server.Port()));
    ASSERT_EQ(form->pgc1->currentIndex(), 0);
    ASSERT_TRUE(WaitFor([&] { return hidden->questions->Waiting(); }));
    TypeAsTheUser(QStringLiteral("yes\r"), form->edt1());
    ASSERT_TRUE(shown.WaitForEnd("yes\r"));
    EXPECT_EQ(pageWhenAsked, -1);
    EXPECT_TRUE(form->pgc1->tabText(1).startsWith(QString::fromUtf8(QuestionMark)))
        << form->pgc1->tabText(1).toStdString();
    EXPECT_FALSE(form->pgc1->tabText(0).startsWith(QString::fromUtf8(QuestionMark)));
    // Shown a moment after the last key: it still waits, and the status line says so.
    form->pgc1->setCurrentIndex(1);
    ASSERT_TRUE(RunTimersDueNow());
    EXPECT_EQ(pageWhenAsked, -1);
    EXPECT_TRUE(form->statusLine->isVisible());
    EXPECT_EQ(form->statusLine->text().toStdString(), QuestionWaitingText);
    clock.now += PageQuestions::QuietMs;
    hidden->questions->LookAgain();
    ASSERT_TRUE(WaitFor([&] { return !hidden->session->idt1->Connecting(); }));
    EXPECT_EQ(pageWhenAsked, 1);
    EXPECT_EQ(hidden->session->Status(), QString::fromUtf8("已取消"));
    EXPECT_FALSE(form->pgc1->tabText(1).startsWith(QString::fromUtf8(QuestionMark)));
    EXPECT_EQ(shown.received, "yes\r");
}

}  // namespace
