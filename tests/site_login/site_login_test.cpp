// A saved site against a scripted board: the user name and the password go
// out only after their prompts, the password comes from a private keyring
// and lands in no file, two NULs follow an idle spell (none while the password is asked), and a dropped
// connection is tried again with auto-login once more. Every "nothing was
// sent" is checked when the client has answered a later telnet question.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "connection/connection.h"
#include "encoding/row_text.h"
#include "faults/scripted_host.h"
#include "keyring/keyring_wait.h"
#include "keyring/private_keyring.h"
#include "render/big5.h"
#include "session/anti_idle.h"
#include "session/login_answers.h"
#include "session/reconnect.h"
#include "session/session.h"
#include "session/site_automation.h"

namespace {

int argc = 1;
char name[] = "site_login_tests";
char* argv[] = {name, nullptr};
// The session draws its picture: a window system, offscreen unless told otherwise.
const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qputenv("QT_QPA_PLATFORM", "offscreen");
QGuiApplication application(argc, argv);

constexpr int WaitMs = 20000;
const std::string Password = "Zq9-never-on-disk";

// The host asks for the terminal type (IAC DO TERMINAL-TYPE, then IAC SB
// TERMINAL-TYPE SEND IAC SE) and the client answers each time: once the
// answer is in, whatever the client would have sent for the data before the
// question is in too.
const std::string Question = "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0";
const std::string AnswerStart = "\xFF\xFA\x18\x00";
const std::string AnswerEnd = "\xFF\xF0";
const std::string WillAnswer = "\xFF\xFB\x18";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The bytes without the answers to the question.
std::string WithoutAnswers(std::string text) {
    for (std::size_t at; (at = text.find(WillAnswer)) != std::string::npos;) text.erase(at, WillAnswer.size());
    for (std::size_t at; (at = text.find(AnswerStart)) != std::string::npos;) {
        const std::size_t end = text.find(AnswerEnd, at);
        text.erase(at, end == std::string::npos ? std::string::npos : end + AnswerEnd.size() - at);
    }
    return text;
}

// Asks the question and waits for its answer; what else the client sent
// since `from`, which moves on.
std::string Ask(ScriptedHost& host, std::size_t& from) {
    const std::size_t answers = Count(host.Received(), AnswerStart);
    host.Send(Question);
    host.WaitUntil([&] {
        const std::string all = host.Received();
        return Count(all, AnswerStart) > answers && all.size() >= AnswerEnd.size() &&
               all.find(AnswerEnd, all.rfind(AnswerStart)) != std::string::npos;
    });
    const std::string all = host.Received();
    const std::string since = all.substr(std::min(from, all.size()));
    from = all.size();
    return WithoutAnswers(since);
}

std::shared_ptr<PrivateKeyring>& Desktop() {
    static std::shared_ptr<PrivateKeyring> desktop;
    return desktop;
}

// One kind of desktop per process (the bus connection is made once); CTest
// runs each test alone.
PrivateKeyring* DesktopWith(PrivateKeyring::With with) {
    static const PrivateKeyring::With made = with;
    if (!Desktop()) Desktop() = std::make_shared<PrivateKeyring>(with);
    return made == with ? Desktop().get() : nullptr;
}

// A page's session, with what it said in its status area.
struct Page {
    Session session;
    Connection& connection = *session.idt1;
    SiteAutomation& automation = *session.automation;
    QStringList statuses;
    int asked = 0;
    QString askedWhy;

    Page() {
        QObject::connect(&session, &Session::StatusChanged, [this] { statuses << session.Status(); });
        automation.Retry().SetSecondMs(5);
    }
    void Open(Site site, std::uint16_t port) {
        site.address = QStringLiteral("127.0.0.1:%1").arg(port);
        session.OpenSite(site);
    }
};

Site LoginSite(const char* siteName) {
    Site site;
    site.name = QString::fromUtf8(siteName);
    site.user = "alice";
    site.autoLogin = true;
    return site;
}

const std::string LoginPrompt = UnicodeToBig5Uao(QString::fromUtf8("請輸入代號，或以 guest 參觀，或以 new 註冊: "));
const std::string PasswordPrompt = UnicodeToBig5Uao(QString::fromUtf8("請輸入您的密碼: "));

class SiteLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop = DesktopWith(PrivateKeyring::With::Keyring);
        ASSERT_NE(desktop, nullptr) << "this process talks to a bus without a keyring: run the test alone";
        ASSERT_TRUE(desktop->Problem().isEmpty()) << desktop->Problem().toStdString();
    }
    void TearDown() override {
        if (desktop) {
            EXPECT_FALSE(desktop->HomeHolds(QByteArray::fromStdString(Password))) << "a file under the home holds the password";
        }
    }
    PrivateKeyring* desktop = nullptr;
};

// What the host saw at each step of a board's login.
struct Seen {
    std::string beforeLoginPrompt, afterUser, afterPassword, afterSecondPrompt;
};

// A board's login: banner, login prompt, a notice, password prompt, then the
// login prompt once more as after a wrong password.
ScriptedHost::Script BoardLogin(Seen& seen) {
    return [&seen](ScriptedHost& host) {
        std::size_t from = 0;
        host.Send(UnicodeToBig5Uao(QString::fromUtf8("\x1b[2J\x1b[H歡迎光臨 示範站\r\n\r\n")));
        seen.beforeLoginPrompt = Ask(host, from);
        host.Send(LoginPrompt);
        host.WaitUntil([&] { return host.Received().find("alice\r", from) != std::string::npos; });
        host.Send(UnicodeToBig5Uao(QString::fromUtf8("alice\r\n正在檢查…\r\n")));
        seen.afterUser = Ask(host, from);
        host.Send(PasswordPrompt);
        host.WaitUntil([&] { return host.Received().find('\r', from) != std::string::npos; });
        host.Send("\r\n");
        seen.afterPassword = Ask(host, from);
        host.Send("\r\n" + LoginPrompt);
        seen.afterSecondPrompt = Ask(host, from);
    };
}

TEST_F(SiteLoginTest, SendsTheUserAndThePasswordEachAfterItsPrompt) {
    ASSERT_EQ(KeyringWait::Store(QString::fromUtf8("示範站"), SecretBytes(Password)).status, KeyringStatus::Ok);
    Seen seen;
    ScriptedHost host(BoardLogin(seen));
    Page page;
    page.automation.SetAskPassword([&](const Site&, const QString&, const SiteAutomation::Answer& answer, const SiteAutomation::Wanted&) {
        ++page.asked;
        answer(nullptr);
    });
    page.Open(LoginSite("示範站"), host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    EXPECT_EQ(seen.beforeLoginPrompt, "");
    EXPECT_EQ(seen.afterUser, "alice\r");  // and nothing after it, the password least of all
    EXPECT_EQ(seen.afterPassword, Password + "\r");
    EXPECT_EQ(seen.afterSecondPrompt, "");  // a login prompt again: auto-login is done
    EXPECT_EQ(Count(host.Received(), "alice\r"), 1u);
    EXPECT_EQ(page.asked, 0);
}

TEST_F(SiteLoginTest, WithoutAStoredPasswordItAsksEachTimeAndSaysWhy) {
    Seen first, second;
    int client = 0;
    ScriptedHost host([&](ScriptedHost& h) { BoardLogin(client++ == 0 ? first : second)(h); }, 2);
    Page page;
    page.automation.SetAskPassword([&](const Site& site, const QString& why, const SiteAutomation::Answer& answer,
                                       const SiteAutomation::Wanted&) {
        ++page.asked;
        page.askedWhy = why + " / " + site.name;
        SecretBytes password("typed-" + std::to_string(page.asked));
        answer(&password);
    });
    page.Open(LoginSite("nokey"), host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.connection.State() == ConnectionState::Closed; }, WaitMs));
    page.session.ConnectAgain();  // the user connects again
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    EXPECT_EQ(first.afterPassword, "typed-1\r");
    EXPECT_EQ(second.afterPassword, "typed-2\r");
    EXPECT_EQ(page.asked, 2);
    EXPECT_NE(page.askedWhy.indexOf(QString::fromUtf8("鑰匙圈裡沒有")), -1) << page.askedWhy.toStdString();
    EXPECT_NE(page.askedWhy.indexOf("nokey"), -1) << page.askedWhy.toStdString();
}

// After the user name, the password goes to the prompt that comes next or
// to none: neither a prompt after a refused name nor a line of the user's
// own that ends like a prompt gets it.
struct HostScreen {
    std::string bytes;
    std::string typed;  // what the user types once the screen is there
};

struct LaterPromptCase {
    const char* name;
    std::vector<HostScreen> screens;  // the host's screens after the name
};

void PrintTo(const LaterPromptCase& c, std::ostream* os) { *os << c.name; }

const LaterPromptCase LaterPromptCases[] = {
    // The board's own prompt does not match: the user types the password,
    // then a chat line ending in "pass:", which the host echoes.
    {"AChatLineAfterAHandLogin",
     {{"\r\nPasswd: ", "hand-typed\r"}, {"\r\nWelcome\r\n> ", "what was the wifi pass:"}, {"what was the wifi pass:", ""}}},
    // The name is refused and the login prompt comes again before a password prompt.
    {"APasswordPromptAfterTheNameWasRefused", {{"\r\nNo such user\r\nlogin: ", ""}, {"\r\nPassword: ", ""}}},
};

class LaterPromptTest : public SiteLoginTest, public ::testing::WithParamInterface<LaterPromptCase> {};

TEST_P(LaterPromptTest, GetsNoPassword) {
    const LaterPromptCase& c = GetParam();
    ASSERT_EQ(KeyringWait::Store(QString::fromUtf8(c.name), SecretBytes(Password)).status, KeyringStatus::Ok);
    std::atomic<int> shown{0};
    std::vector<std::string> sentByItself, typed;
    ScriptedHost host([&](ScriptedHost& h) {
        std::size_t from = 0;
        h.Send("login: ");
        h.WaitUntil([&] { return h.Received().find("alice\r") != std::string::npos; });
        Ask(h, from);
        for (const HostScreen& screen : c.screens) {
            h.Send(screen.bytes);
            sentByItself.push_back(Ask(h, from));
            ++shown;
            h.WaitUntil([&] { return h.Received().size() >= from + screen.typed.size(); });
            typed.push_back(h.Received().substr(from));
            from += screen.typed.size();
        }
        // Twice: whatever the client queued on the last screen has gone by the second answer.
        Ask(h, from);
        sentByItself.push_back(Ask(h, from));
    });
    Page page;
    page.Open(LoginSite(c.name), host.Port());
    for (std::size_t i = 0; i < c.screens.size(); ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown > static_cast<int>(i); }, WaitMs));
        if (!c.screens[i].typed.empty()) page.session.WriteKeys(c.screens[i].typed);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    EXPECT_EQ(host.Received().find(Password), std::string::npos) << "the stored password went to a later screen";
    ASSERT_EQ(typed.size(), c.screens.size());
    for (std::size_t i = 0; i < c.screens.size(); ++i) {
        EXPECT_EQ(sentByItself[i], "") << "after screen " << i;
        EXPECT_EQ(typed[i], c.screens[i].typed) << "after screen " << i;
    }
    EXPECT_EQ(sentByItself.back(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, LaterPromptTest, ::testing::ValuesIn(LaterPromptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SiteLoginTest, APromptLaterThanItsTimeGetsNothingAndTheStatusSaysSo) {
    std::atomic<bool> gaveUp{false};
    std::string late;
    ScriptedHost host([&](ScriptedHost& h) {
        std::size_t from = 0;
        h.WaitUntil([&] { return gaveUp.load(); });
        h.Send("login: ");
        late = Ask(h, from);
    });
    Page page;
    page.automation.Login().SetGiveUpMs(100);
    QObject::connect(&page.automation.Login(), &AutoLogin::GaveUp, [&] { gaveUp = true; });
    page.Open(LoginSite("late"), host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    EXPECT_EQ(late, "");
    EXPECT_NE(page.statuses.join("|").indexOf(QString::fromUtf8("登入提示")), -1);
}

struct IdleCase {
    const char* name;
    const char* antiIdleString;  // as the site file holds it
    std::string sent;            // what goes after the idle spell, all of it in one write
};

void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

const IdleCase IdleCases[] = {
    {"TwoNulsUnlessTheSiteSays", "", std::string(2, '\0')},
    {"TheSitesString", "\\eOA", "\x1bOA"},
};

class IdleTest : public SiteLoginTest, public testing::WithParamInterface<IdleCase> {};

TEST_P(IdleTest, SendsTheAntiIdleBytesTogetherAfterAnIdleSpell) {
    std::string beforeIdle;
    const std::string sent = GetParam().sent;
    ScriptedHost host([&](ScriptedHost& h) {
        std::size_t from = 0;
        h.Send("login: ");
        h.WaitUntil([&] { return h.Received().find('\r') != std::string::npos; });
        beforeIdle = Ask(h, from);
        h.WaitUntil([&] { return WithoutAnswers(h.Received()).find(sent) != std::string::npos; });
    });
    Site site = LoginSite("idle");
    site.autoLogin = false;
    site.antiIdleSeconds = 1;
    site.antiIdleString = QString::fromUtf8(GetParam().antiIdleString);
    Page page;
    page.Open(site, host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.connection.Connected(); }, WaitMs));
    page.connection.Write("guest\r");  // typed by the user
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    const std::string all = WithoutAnswers(host.Received());
    EXPECT_EQ(beforeIdle, "guest\r");
    EXPECT_EQ(all.substr(all.find("guest\r") + 6), sent);
}

INSTANTIATE_TEST_SUITE_P(Strings, IdleTest, testing::ValuesIn(IdleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SiteLoginTest, NoAntiIdleBytesWhileThePasswordIsAsked) {
    std::string afterPrompt;
    ScriptedHost host([&](ScriptedHost& h) {
        std::size_t from = 0;
        h.Send(PasswordPrompt);
        h.WaitUntil([&] { return h.Received().find('\r') != std::string::npos; });
        afterPrompt = Ask(h, from);
    });
    Site site = LoginSite("asked-idle");
    site.user.clear();  // straight to the password prompt
    site.antiIdleSeconds = 1;
    Page page;
    page.automation.SetAskPassword([&](const Site&, const QString&, const SiteAutomation::Answer& answer,
                                       const SiteAutomation::Wanted&) {
        // The user takes longer than the longest idle wait: a wait started
        // now on the same clock has run out before the answer.
        AntiIdle reference;
        reference.SetDraw([] { return 1.0; });
        QSignalSpy due(&reference, &AntiIdle::Due);
        reference.Start(std::chrono::seconds(site.antiIdleSeconds));
        const bool waited = due.wait(WaitMs);
        SecretBytes password(std::string("typed"));
        answer(waited ? &password : nullptr);
    });
    page.Open(site, host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    EXPECT_EQ(afterPrompt, "typed\r");
}

// The user's typing starts the idle wait again: a key three quarters into
// the wait, then a marker half a wait after the key. Without the restart the
// NULs were due before the marker (the timers run in the order they are
// due, however late); with it they come a whole wait after the marker.
TEST(AntiIdleTypingTest, TheUsersKeysStartTheIdleWaitAgain) {
    std::atomic<bool> done{false};
    ScriptedHost host([&](ScriptedHost& h) { h.WaitUntil([&] { return done.load(); }); });
    Site site;
    site.name = QStringLiteral("typing");
    site.antiIdleSeconds = 1;  // drawn within 10 % of it: 900 to 1100 ms
    Page page;
    page.Open(site, host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.connection.Connected(); }, WaitMs));
    QTimer key, marker;
    key.setSingleShot(true);
    key.setTimerType(Qt::PreciseTimer);
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&key, &QTimer::timeout, [&] {
        page.session.WriteKeys("k");
        marker.start(500);
    });
    QObject::connect(&marker, &QTimer::timeout, [&] { page.session.WriteKeys("|"); });
    key.start(750);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Received().find('|') != std::string::npos; }, WaitMs));
    EXPECT_EQ(host.Received(), "k|") << "nothing idle went between the key and the marker";
    // The wait goes on from the marker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.Received() == std::string("k|\0\0", 4); }, WaitMs))
        << "received " << host.Received().size() << " bytes";
    done = true;
}

TEST_F(SiteLoginTest, ADroppedConnectionIsTriedAgainAndLogsInAgain) {
    ASSERT_EQ(KeyringWait::Store("again", SecretBytes(Password)).status, KeyringStatus::Ok);
    ScriptedHost host(
        [](ScriptedHost& h) {
            h.Send("login: ");
            h.WaitUntil([&] { return Count(h.Received(), "alice\r") == static_cast<std::size_t>(h.Accepted()); });
            h.Send("\r\nPassword: ");
            h.WaitUntil([&] { return Count(h.Received(), Password + "\r") == static_cast<std::size_t>(h.Accepted()); });
            h.Reset();  // the network drops
        },
        2);
    Site site = LoginSite("again");
    site.reconnect = true;
    Page page;
    QSignalSpy due(&page.automation, &SiteAutomation::ReconnectDue);
    int opened = 0;
    QObject::connect(&page.connection, &Connection::StateChanged, [&](ConnectionState state) {
        // Real seconds from the second connection on, so that 斷線 meets the countdown.
        if (state == ConnectionState::Connected && ++opened == 2) page.automation.Retry().SetSecondMs(1000);
    });
    page.Open(site, host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    EXPECT_EQ(due.count(), 1);
    const std::string all = host.Received();
    EXPECT_EQ(Count(all, "alice\r"), 2u);
    EXPECT_EQ(Count(all, Password + "\r"), 2u);
    const QString shown = page.statuses.join("|");
    for (int seconds : {5, 4, 3, 2, 1})
        EXPECT_NE(shown.indexOf(QString::fromUtf8("%1 秒後重新連線").arg(seconds)), -1) << shown.toStdString();

    // The second drop counts down from 10 s; 斷線 ends that, and no try follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.automation.Retry().Waiting(); }, WaitMs));
    EXPECT_EQ(page.automation.Retry().SecondsLeft(), 10);
    page.session.Disconnect();  // 斷線
    EXPECT_FALSE(page.automation.Reconnecting());
    // A countdown started now on the same clock has ticked once: the page's
    // would have ticked by then too.
    Reconnect reference;
    reference.SetSecondMs(1000);
    QSignalSpy ticked(&reference, &Reconnect::Countdown);
    reference.Lost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked.count() >= 2; }, WaitMs));
    EXPECT_EQ(due.count(), 1);
    EXPECT_FALSE(page.automation.Reconnecting());
}

// No reconnect try follows: a first countdown started now on the pages' short
// clock has run out, as one the page started would have by then.
void ExpectNoTry(const QSignalSpy& due) {
    Reconnect reference;
    reference.SetSecondMs(5);
    QSignalSpy referenceDue(&reference, &Reconnect::Due);
    reference.Lost();
    ASSERT_TRUE(referenceDue.wait(WaitMs));
    EXPECT_EQ(due.count(), 0);
}

TEST_F(SiteLoginTest, TheUsersOwnDisconnectIsNotTriedAgain) {
    ScriptedHost host([](ScriptedHost& h) { h.WaitUntil([] { return false; }); });
    Site site = LoginSite("mine");
    site.autoLogin = false;
    site.reconnect = true;
    Page page;
    QSignalSpy due(&page.automation, &SiteAutomation::ReconnectDue);
    page.Open(site, host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.connection.Connected(); }, WaitMs));
    page.session.Disconnect();
    EXPECT_FALSE(page.automation.Reconnecting());
    ExpectNoTry(due);
    EXPECT_FALSE(page.automation.Reconnecting());
}

// --- the board's questions after the password --------------------------------

// The bytes a recorded walk's step received, telnet commands and all.
std::string RecordedStep(const char* walk, const char* step) {
    QFile file(QStringLiteral(ZBBS_CORPUS_DIR "/pttbbs-session/%1/%2").arg(QString::fromUtf8(walk), QString::fromUtf8(step)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// What the host sends in turn after the password, and what it must get back
// to each before it sends the next.
struct QuestionStep {
    std::string screen;  // a recorded step's bytes, or bytes of the test's own
    std::string reply;   // what the client answers; empty: nothing at all
    bool longerThanIdle = false;  // the host waits longer than the anti-idle time first
};

struct QuestionCase {
    const char* name;
    std::vector<QuestionStep> steps;
    std::optional<QString> answers;  // the site's loginAnswers text; the defaults when none
    const char* status;              // a part of the last status
    std::string code;                // a one-time code the user types, if asked
};

void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.name; }

std::vector<QuestionCase> QuestionCases() {
    const auto step = [](const char* file) { return RecordedStep("login-questions", file); };
    const std::string duplicate = step("04_password.bin"), anyKey = step("06_dup_login_question_enter.bin"),
                      badLogins = step("07_any_key_1.bin"), notice = step("08_bad_login_question_bare_enter.bin"),
                      menu = step("09_any_key_2_to_main_menu.bin"), echo = step("05_dup_login_question_type_y.bin");
    const std::string codePrompt = UnicodeToBig5Uao(QString::fromUtf8("\x1b[2J\x1b[H\r\n請輸入驗證碼: "));
    return {
        {"EachQuestionOnceToTheMainMenu",
         // The echo of the answer is the same question still: nothing more goes.
         {{duplicate, "n\r"}, {echo, ""}, {anyKey, " "}, {badLogins, "\r"}, {notice, " "}, {menu, ""}},
         std::nullopt,
         "已到主選單",
         {}},
        {"TheSiteMayKickTheOtherLogin",
         {{duplicate, "y\r"}, {anyKey, " "}, {badLogins, "\r"}, {notice, " "}, {menu, ""}},
         QString::fromUtf8("您想刪除其他重複登入的連線嗎 -> y Enter ;; 按任意鍵繼續 -> Space ;; 錯誤嘗試的記錄 -> Enter"),
         "已到主選單",
         {}},
        {"AtMostTwiceForOneQuestion", {{anyKey, " "}, {notice, " "}, {anyKey, ""}}, std::nullopt, "", {}},
        {"NoAnswersLeaveEveryQuestionToTheUser", {{duplicate, ""}}, QString(), "沒有到主選單", {}},
        // A question left open: no anti-idle bytes land in its field.
        {"AnOpenQuestionGetsNoAntiIdleBytes", {{duplicate, "", true}}, QString(), "", {}},
        {"AOneTimeCodeIsAskedFor", {{codePrompt, "246810\r"}, {anyKey, " "}, {menu, ""}}, std::nullopt, "已到主選單",
         "246810"},
    };
}

class QuestionTest : public SiteLoginTest, public testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, EachAnswerGoesOnceOnItsPrompt) {
    const QuestionCase& c = GetParam();
    ASSERT_EQ(KeyringWait::Store("questions", SecretBytes(Password)).status, KeyringStatus::Ok);
    const std::string welcome = RecordedStep("login-questions", "00_connect.bin");
    const std::string passwordPrompt = RecordedStep("login-questions", "01_userid.bin");
    ASSERT_FALSE(welcome.empty()) << "no recording in " ZBBS_CORPUS_DIR;
    std::vector<std::string> replies;
    ScriptedHost host([&](ScriptedHost& h) {
        std::size_t from = 0;
        h.Send(welcome);
        h.WaitUntil([&] { return h.Received().find("alice\r") != std::string::npos; });
        h.Send(passwordPrompt);
        h.WaitUntil([&] { return h.Received().find(Password + "\r") != std::string::npos; });
        from = h.Received().find(Password + "\r") + Password.size() + 1;
        for (const QuestionStep& s : c.steps) {
            h.Send(s.screen);
            if (s.longerThanIdle) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            // Once the reply is in, a later question shows that nothing else followed.
            h.WaitUntil([&] { return WithoutAnswers(h.Received().substr(from)).size() >= s.reply.size(); });
            replies.push_back(Ask(h, from));
        }
    });
    Site site = LoginSite("questions");
    if (c.answers) {
        const std::optional<std::vector<LoginAnswer>> answers = LoginAnswersNamed(*c.answers);
        ASSERT_TRUE(answers);
        site.loginAnswers = *answers;
    }
    site.antiIdleSeconds = 1;  // and none of its bytes while the questions run
    Page page;
    page.automation.Answers().SetRunMs(c.status == std::string("沒有到主選單") ? 300 : LoginAnswers::DefaultRunMs);
    int codesAsked = 0;
    page.automation.SetAskCode([&](const Site&, const SiteAutomation::Answer& answer, const SiteAutomation::Wanted&) {
        ++codesAsked;
        SecretBytes code(c.code);
        answer(c.code.empty() ? nullptr : &code);
    });
    page.Open(site, host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    ASSERT_EQ(replies.size(), c.steps.size());
    for (std::size_t i = 0; i < replies.size(); ++i)
        EXPECT_EQ(QByteArray::fromStdString(replies[i]).toHex(' '), QByteArray::fromStdString(c.steps[i].reply).toHex(' '))
            << "after step " << i;
    EXPECT_EQ(codesAsked, c.code.empty() ? 0 : 1);
    if (*c.status) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.statuses.join("|").contains(QString::fromUtf8(c.status)); }, WaitMs))
            << page.statuses.join("|").toStdString();
    }
    if (!c.code.empty()) {
        EXPECT_FALSE(desktop->HomeHolds(QByteArray::fromStdString(c.code)));
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, QuestionTest, testing::ValuesIn(QuestionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the board's own UTF-8 mode ---------------------------------------------

TEST_F(SiteLoginTest, AnIdEndingInACommaReadsTheBoardInUtf8UntilTheNextConnection) {
    ASSERT_EQ(KeyringWait::Store("utf8", SecretBytes(Password)).status, KeyringStatus::Ok);
    const std::string welcome = RecordedStep("utf8-mode", "00_connect.bin");
    const std::string passwordPrompt = RecordedStep("utf8-mode", "01_userid_with_comma.bin");
    ASSERT_FALSE(welcome.empty()) << "no recording in " ZBBS_CORPUS_DIR;
    std::atomic<bool> promptRead{false};
    std::atomic<int> connections{0};
    ScriptedHost host(
        [&](ScriptedHost& h) {
            const int connection = ++connections;
            h.Send(welcome);  // in Big5, as every connection starts
            h.WaitUntil([&] { return Count(h.Received(), "SYSOP,\r") >= static_cast<std::size_t>(connection); });
            if (connection == 2) return;
            h.Send(passwordPrompt);  // the same screen again, in UTF-8 now
            h.WaitUntil([&] { return h.Received().find(Password + "\r") != std::string::npos; });
            h.WaitUntil([&] { return promptRead.load(); });
            h.Close();  // a drop: no key came from the user
        },
        2);
    Site site = LoginSite("utf8");
    site.user = "SYSOP,";
    site.reconnect = true;
    Page page;
    page.Open(site, host.Port());
    const auto showsPasswordPrompt = [&] {
        for (int row = 0; row < page.session.screen.Rows(); ++row)
            if (RowString(page.session.screen, row).find(U"請輸入您的密碼") != std::u32string::npos) return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsPasswordPrompt(); }, WaitMs)) << "the UTF-8 screen did not read";
    EXPECT_EQ(page.session.BoardEncoding().Kind(), EncodingKind::Utf8);
    promptRead = true;
    // The next connection starts in Big5 again: its Big5 login prompt is
    // read, or the name would not go a second time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    EXPECT_EQ(Count(host.Received(), "SYSOP,\r"), 2u);
    EXPECT_EQ(Count(host.Received(), Password + "\r"), 1u);
}

// --- leaving the board against a drop ---------------------------------------


struct CloseCase {
    const char* name;
    bool typed;      // the user sends "y" and Enter, as to the board's goodbye question
    bool keyLongAgo; // ... longer ago than the leaving window
    bool goodbye;    // the host shows its logout picture first
    bool reset;      // the host resets the connection instead of closing it
    bool reconnects;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

const CloseCase CloseCases[] = {
    {"AKeyThenTheHostsCloseIsTheUsersLeaving", true, false, false, false, false},
    {"TheGoodbyeScreenThenACloseIsTheUsersLeaving", false, false, true, false, false},
    {"ACloseInAQuietSpellIsADrop", false, false, false, false, true},
    {"ACloseLongAfterTheLastKeyIsADrop", true, true, false, false, true},
    {"AResetRightAfterAKeyIsADrop", true, false, false, true, true},
    {"AResetAfterTheGoodbyeScreenIsADrop", false, false, true, true, true},
};

class LeavingTest : public testing::TestWithParam<CloseCase> {};

TEST_P(LeavingTest, OnlyADropIsTriedAgain) {
    const CloseCase& c = GetParam();
    std::atomic<bool> mayClose{!c.keyLongAgo};
    const std::string logout = RecordedStep("article-reader", "25_goodbye_confirm_logout_art.bin");
    ASSERT_FALSE(logout.empty()) << "no recording in " ZBBS_CORPUS_DIR;
    ScriptedHost host([&](ScriptedHost& h) {
        std::size_t from = 0;
        Ask(h, from);  // the client is connected and has answered
        if (c.typed) h.WaitUntil([&] { return h.Received().find("y\r") != std::string::npos; });
        if (c.goodbye) {
            h.Send(logout);
            Ask(h, from);  // the client has read the picture
        }
        h.WaitUntil([&] { return mayClose.load(); });
        if (c.reset)
            h.Reset();
        else
            h.Close();
        // A try of the client's own finds no board: the listener is gone.
    });
    Site site = LoginSite("leaving");
    site.autoLogin = false;
    site.reconnect = true;
    Page page;
    page.automation.SetLeavingWindowMs(c.keyLongAgo ? 50 : SiteAutomation::LeavingWindowMs);
    QSignalSpy due(&page.automation, &SiteAutomation::ReconnectDue);
    page.Open(site, host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.connection.Connected(); }, WaitMs));
    if (c.typed) page.session.WriteKeys("y\r");
    if (c.keyLongAgo) {
        QTimer later;  // beyond the shortened window
        later.setSingleShot(true);
        QSignalSpy passed(&later, &QTimer::timeout);
        later.start(200);
        ASSERT_TRUE(passed.wait(WaitMs));
        mayClose = true;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.connection.State() == ConnectionState::Closed; }, WaitMs));
    const QString shown = page.statuses.join("|");
    if (c.reconnects) {
        ASSERT_TRUE(due.wait(WaitMs));
        EXPECT_EQ(shown.indexOf(QString::fromUtf8("已斷線")), -1) << shown.toStdString();
        return;
    }
    EXPECT_FALSE(page.automation.Reconnecting());
    EXPECT_NE(page.session.Status().indexOf(QString::fromUtf8("已斷線")), -1) << shown.toStdString();
    EXPECT_NE(page.session.Status().indexOf("Ctrl+Shift+R"), -1) << shown.toStdString();
    ExpectNoTry(due);
}

INSTANTIATE_TEST_SUITE_P(Closes, LeavingTest, testing::ValuesIn(CloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A site that reconnects keeps trying when its first attempt fails (the
// network came up after the program), and when connecting again by hand
// fails, with the same countdown as after a drop; the status says it failed.
TEST(ReconnectAfterFailureTest, AFailedAttemptCountsDownAndTriesUntilTheHostIsThere) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Page page;
    Site site;
    site.name = QStringLiteral("later");
    site.reconnect = true;
    // The site's countdown hears of the failure before the session: no error box, the status says it.
    QSignalSpy errors(&page.session, &Session::ErrorRaised);
    page.Open(site, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.automation.Retry().Waiting(); }, WaitMs)) << "a countdown after the first failure";
    EXPECT_EQ(errors.count(), 0);
    EXPECT_NE(page.session.Status().indexOf(QString::fromUtf8("連線失敗，")), -1) << page.session.Status().toStdString();
    // Stopped, then tried again by hand: that failure counts down too.
    ASSERT_TRUE(page.session.StopReconnect());
    page.session.ConnectAgain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.automation.Retry().Waiting(); }, WaitMs)) << "a countdown after connecting again";
    // The host comes up: a later try reaches it.
    QTcpServer host;
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.connection.Connected(); }, WaitMs));
    EXPECT_FALSE(page.automation.Reconnecting());
}

TEST(SiteOptionsTest, ASitesBoardArtKeysHoldUntilThePageConnectsElsewhere) {
    Session session;
    Site site;
    site.name = "art";
    site.address = "127.0.0.1:1";
    site.pasteEscape = PasteEscape::Strip;
    site.doubleByteKeys = true;
    site.mouseBrowsing = true;
    session.OpenSite(site);
    EXPECT_EQ(session.options.pasteEscape, PasteEscape::Strip);
    EXPECT_TRUE(session.options.doubleByteKeys);
    EXPECT_TRUE(session.options.mouseBrowsing);
    session.ConnectAgain();  // the same site again
    EXPECT_TRUE(session.options.mouseBrowsing);
    session.Connect(Connection::BoardAddress("127.0.0.1:1"), QString());
    EXPECT_EQ(session.options.pasteEscape, PasteEscape::CtrlU);
    EXPECT_FALSE(session.options.doubleByteKeys);
    EXPECT_FALSE(session.options.mouseBrowsing);
    EXPECT_FALSE(session.automation->CurrentSite());
}

// A desktop whose keyring cannot give the password: the user is asked, the
// reason given, and the typed password goes to the prompt.
struct NoPasswordCase {
    const char* name;
    PrivateKeyring::With with;
    const char* reason;
};
void PrintTo(const NoPasswordCase& c, std::ostream* os) { *os << c.name; }

const NoPasswordCase NoPasswordCases[] = {
    {"NoKeyring", PrivateKeyring::With::NoKeyring, "連不上鑰匙圈"},
    // Takes the keyring's name and never answers: asked once the time limit is over.
    {"AKeyringThatNeverAnswers", PrivateKeyring::With::SwallowingService, "沒有回應"},
};

class NoKeyringLoginTest : public ::testing::TestWithParam<NoPasswordCase> {};

TEST_P(NoKeyringLoginTest, AsksForThePasswordAndSaysWhy) {
    const NoPasswordCase& c = GetParam();
    PrivateKeyring* desktop = DesktopWith(c.with);
    ASSERT_NE(desktop, nullptr) << "this process talks to another kind of bus: run the test alone";
    ASSERT_TRUE(desktop->Problem().isEmpty()) << desktop->Problem().toStdString();
    Seen seen;
    ScriptedHost host(BoardLogin(seen));
    Page page;
    page.automation.SetKeyringTimeoutMs(100);
    page.automation.SetAskPassword([&](const Site&, const QString& why, const SiteAutomation::Answer& answer,
                                       const SiteAutomation::Wanted&) {
        ++page.asked;
        page.askedWhy = why;
        SecretBytes password(Password);
        answer(&password);
    });
    page.Open(LoginSite("nobus"), host.Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Finished(); }, WaitMs));
    EXPECT_EQ(seen.afterPassword, Password + "\r");
    EXPECT_EQ(page.asked, 1);
    EXPECT_NE(page.askedWhy.indexOf(QString::fromUtf8(c.reason)), -1) << page.askedWhy.toStdString();
    EXPECT_FALSE(desktop->HomeHolds(QByteArray::fromStdString(Password)));
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoKeyringLoginTest, ::testing::ValuesIn(NoPasswordCases),
                         [](const auto& info) { return std::string(info.param.name); });


// A Secret Service that takes the keyring's name and never answers: the
// page says it waits for the keyring while every other page goes on.
class StuckKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop = DesktopWith(PrivateKeyring::With::SwallowingService);
        ASSERT_NE(desktop, nullptr) << "this process talks to another bus: run the test alone";
        ASSERT_TRUE(desktop->Problem().isEmpty()) << desktop->Problem().toStdString();
    }
    PrivateKeyring* desktop = nullptr;
};

TEST_F(StuckKeyringTest, EveryCallGivesUpAtItsLimit) {
    Keyring::SetWaitLimitMs(200);
    SecretBytes password;
    const KeyringResult results[] = {KeyringWait::Store("stuck", SecretBytes(Password)), KeyringWait::Lookup("stuck", password),
                                     KeyringWait::Has("stuck"), KeyringWait::Remove("stuck"), KeyringWait::Move("stuck", "moved")};
    Keyring::SetWaitLimitMs(Keyring::WaitLimitMs);
    for (const KeyringResult& result : results) {
        EXPECT_EQ(result.status, KeyringStatus::Failed);
        EXPECT_TRUE(result.message.contains(QString::fromUtf8("沒有回應"))) << result.message.toStdString();
    }
    EXPECT_TRUE(password.View().empty());
}

// Whoever asked has gone before the keyring answered: nothing is called,
// neither at the limit nor when the cancelled call comes back.
TEST_F(StuckKeyringTest, ACallWhoseOwnerWentTellsNobody) {
    int told = 0;
    for (const auto& start : std::vector<std::function<void(QObject*)>>{
             [&](QObject* owner) { Keyring::StoreLater("gone", SecretBytes(Password), owner, [&](auto&) { ++told; }, 100); },
             [&](QObject* owner) { Keyring::LookupLater("gone", owner, [&](auto&, SecretBytes&) { ++told; }, 100); },
             [&](QObject* owner) { Keyring::HasLater("gone", owner, [&](auto&) { ++told; }, 100); },
             [&](QObject* owner) { Keyring::RemoveLater("gone", owner, [&](auto&) { ++told; }, 100); },
             [&](QObject* owner) { Keyring::MoveLater("gone", "elsewhere", owner, [&](auto&) { ++told; }, 100); },
         }) {
        auto owner = std::make_unique<QObject>();
        start(owner.get());
        owner.reset();
    }
    // A call started after them, with the same limit, has given up: theirs would have too.
    Keyring::SetWaitLimitMs(100);
    const KeyringResult later = KeyringWait::Has("later");
    Keyring::SetWaitLimitMs(Keyring::WaitLimitMs);
    EXPECT_EQ(later.status, KeyringStatus::Failed) << later.message.toStdString();
    EXPECT_EQ(told, 0);
}

TEST_F(StuckKeyringTest, ThePageSaysItWaitsAndOtherPagesGoOn) {
    Seen seen;
    ScriptedHost host(BoardLogin(seen));
    std::atomic<bool> done{false};
    ScriptedHost elsewhere([&](ScriptedHost& h) {
        h.WaitUntil([&] { return h.Received().find("typed here") != std::string::npos; });
        h.Send("echoed");
        h.WaitUntil([&] { return done.load(); });
    });
    Page page;
    page.automation.SetKeyringTimeoutMs(600000);  // longer than the test
    page.automation.SetAskPassword([&](const Site&, const QString&, const SiteAutomation::Answer& answer, const SiteAutomation::Wanted&) {
        ++page.asked;
        answer(nullptr);
    });
    page.Open(LoginSite("stuck"), host.Port());
    const QString waiting = QString::fromUtf8("正在向鑰匙圈取");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.session.Status().contains(waiting); }, WaitMs))
        << page.statuses.join("|").toStdString();
    // Another page types and shows what its host sends while the keyring is silent.
    Page other;
    other.session.Connect(Connection::BoardAddress(QStringLiteral("127.0.0.1:%1").arg(elsewhere.Port())), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.connection.Connected(); }, WaitMs));
    other.session.WriteKeys("typed here");
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.session.screen.rowLength[0] == 6; }, WaitMs));
    EXPECT_TRUE(page.session.Status().contains(waiting));
    EXPECT_EQ(page.asked, 0);
    // A key on the waiting page ends its login: the keyring's answer, whenever it comes, goes nowhere.
    page.session.WriteKeys("x");
    EXPECT_FALSE(page.session.Status().contains(waiting));
    done = true;
}

}  // namespace
