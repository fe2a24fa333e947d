// The page's timed helpers on their own: auto-login's prompts in turn and its
// time limit, anti-idle's wait, its bytes and jitter, and the reconnect back-off with its countdown.
// Short times stand in for seconds; every absence is checked when a timer
// started later has fired.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimer>
#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "session/anti_idle.h"
#include "session/auto_login.h"
#include "session/paste.h"
#include "session/reconnect.h"
#include "sites/site_file.h"

using namespace std::chrono_literals;

namespace {

// The application object below keeps a reference to argc and uses argv for as long as it lives, so
// these are namespace-scope objects. They stand above it because objects in one source file are
// initialized in the order they are written.
int argc = 1;
char name[] = "session_tests";
char* argv[] = {name, nullptr};
// Built before main runs any test: the timers and the event loops inside QSignalSpy::wait need an
// application object to exist.
QCoreApplication application(argc, argv);

// An upper bound, not a delay: a wait ends as soon as its signal comes, so only a failing test
// takes this long.
constexpr int WaitMs = 10000;

// Waits until a timer started now has fired: everything due before it has happened.
void WaitForLater(std::chrono::milliseconds after) {
    // The spy's wait runs an event loop, so the timers of the objects under test fire in the
    // meantime. The marker is a precise timer because Qt's default coarse one may be off by about
    // five percent, enough to put it ahead of a timer due shortly before. ASSERT_TRUE leaves only
    // this helper; the calling test goes on.
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&marker, &QTimer::timeout);
    marker.start(after);
    ASSERT_TRUE(fired.wait(WaitMs));
}

// --- auto-login ------------------------------------------------------------

// A row the cursor is on, and what auto-login says then: 'U' user name due,
// 'P' password due, '-' nothing.
struct Step {
    const char* row;
    char says;
};

// One login from Start to its end. The prompts are patterns, not plain text: the "$" in "帳號>$"
// ties the match to the end of the row. A null prompt stands for the default one.
struct LoginCase {
    const char* name;
    bool withUser;
    std::vector<Step> steps;
    const char* loginPrompt = nullptr;  // the defaults unless given
    const char* passwordPrompt = nullptr;
};

// GoogleTest finds PrintTo by the argument's type and uses it in its messages; without it a
// failing case would be shown as raw bytes.
void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.name; }

// BoardInChinese reads "--U-P---": once the password has been asked for, the login is over, so the
// prompts that return after a refused password get nothing. ALoginPromptAgainEndsIt reads "U----":
// the empty row between the two login prompts is what makes the second a new one, and even the
// password prompt after it is ignored.
const LoginCase LoginCases[] = {
    {"BoardInChinese",
     true,
     {{"", '-'},
      {"歡迎光臨", '-'},
      {"請輸入代號，或以 guest 參觀，或以 new 註冊: ", 'U'},
      {"請輸入代號，或以 guest 參觀，或以 new 註冊: alice", '-'},
      {"請輸入您的密碼: ", 'P'},
      {"密碼不對喔", '-'},
      {"請輸入代號，或以 guest 參觀，或以 new 註冊: ", '-'},
      {"請輸入您的密碼: ", '-'}}},
    {"EnglishForms", true, {{"Last login: Tue Dec 15 from host", '-'}, {"login: ", 'U'}, {"Password:", 'P'}}},
    {"UserNameForm", true, {{"User name :", 'U'}, {"password: ", 'P'}}},
    {"PasswordPromptFirstWaits", true, {{"Password:", '-'}, {"login:", 'U'}, {"login: alice", '-'}, {"Password:", 'P'}}},
    {"NoUserWaitsOnlyForThePassword", false, {{"login:", '-'}, {"請輸入您的密碼:", 'P'}, {"login:", '-'}}},
    {"PromptsOfTheSite", true, {{"login:", '-'}, {"帳號>", 'U'}, {"Password:", '-'}, {"口令>", 'P'}}, "帳號>$", "口令>"},
    // The name refused: a login prompt of its own before any password prompt ends the login.
    {"ALoginPromptAgainEndsIt", true, {{"login: ", 'U'}, {"login: alice", '-'}, {"", '-'}, {"login: ", '-'}, {"Password:", '-'}}},
    {"TheSamePromptRedrawnWithTheNameIsNoNewOne", true, {{"login: ", 'U'}, {"login: a", '-'}, {"login: alice", '-'}, {"Password:", 'P'}}},
};

class AutoLoginTest : public ::testing::TestWithParam<LoginCase> {};

// Turns a whole login into one string and compares it with the table's. The signals arrive during
// ScreenChanged itself, so each handler has added its letter by the time the call returns.
TEST_P(AutoLoginTest, SaysEachStepOnlyOnceItsPromptIsThere) {
    const LoginCase& c = GetParam();
    AutoLogin login;
    login.Start(c.loginPrompt ? QString::fromUtf8(c.loginPrompt) : DefaultLoginPrompt,
                c.passwordPrompt ? QString::fromUtf8(c.passwordPrompt) : DefaultPasswordPrompt, c.withUser);
    std::string said;
    QObject::connect(&login, &AutoLogin::UserDue, [&] { said += 'U'; });
    QObject::connect(&login, &AutoLogin::PasswordDue, [&] { said += 'P'; });
    std::string expected;
    for (const Step& step : c.steps) {
        // If the string has not grown, the row drew no answer and gets '-'. EnglishForms thus
        // gives "-UP". A row that set off two signals would add two letters, and the strings would
        // differ.
        const std::size_t before = said.size();
        login.ScreenChanged(QString::fromUtf8(step.row));
        if (said.size() == before) said += '-';
        expected += step.says;
    }
    EXPECT_EQ(said, expected);
    // Each case in the table runs to the end of its login, by the password or by a refused name,
    // so nothing may be left waiting.
    EXPECT_FALSE(login.Waiting());
}

// The case's own name becomes part of the test's name. GoogleTest wants such names unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Prompts, AutoLoginTest, ::testing::ValuesIn(LoginCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutoLoginTimeTest, GivesUpOnAPromptThatDoesNotComeAndSaysWhich) {
    AutoLogin login;
    login.SetGiveUpMs(50);
    QSignalSpy gaveUp(&login, &AutoLogin::GaveUp);
    QSignalSpy user(&login, &AutoLogin::UserDue);
    login.Start(DefaultLoginPrompt, DefaultPasswordPrompt, true);
    ASSERT_TRUE(gaveUp.wait(WaitMs));
    // The signal's first argument is a text for the user. Only the words for the login prompt are
    // looked for in it, so the rest of the sentence may change freely.
    EXPECT_NE(gaveUp.at(0).at(0).toString().indexOf(QString::fromUtf8("登入提示")), -1);
    EXPECT_FALSE(login.Waiting());
    login.ScreenChanged("login:");  // too late: nothing is sent any more
    EXPECT_EQ(user.count(), 0);

    // The same object starts a second login after giving up. This time the login prompt comes, so
    // the missing one is the password prompt and the reason must name that instead.
    login.Start(DefaultLoginPrompt, DefaultPasswordPrompt, true);
    login.ScreenChanged("login:");
    ASSERT_TRUE(gaveUp.wait(WaitMs));
    // The spy keeps the signals of both logins, so the second reason is entry 1.
    EXPECT_NE(gaveUp.at(1).at(0).toString().indexOf(QString::fromUtf8("密碼提示")), -1);
}

TEST(AutoLoginTimeTest, EachPromptHasTheWholeTime) {
    // `login` sees its login prompt after `reference` started, so its wait
    // for the password prompt ends after the reference's wait.
    AutoLogin login, reference;
    // With a limit of 200 ms, `reference` starts at about 100 and ends at about 300. `login`
    // started at 0 but sees its prompt just after 100, so a fresh limit ends it just after
    // `reference`. If the prompt did not renew the time, `login` would end at about 200, and the
    // order would begin with it.
    std::string order;
    QObject::connect(&login, &AutoLogin::GaveUp, [&] { order += "login "; });
    QObject::connect(&reference, &AutoLogin::GaveUp, [&] { order += "reference "; });
    login.SetGiveUpMs(200);
    reference.SetGiveUpMs(200);
    QSignalSpy gaveUp(&login, &AutoLogin::GaveUp);
    login.Start(DefaultLoginPrompt, DefaultPasswordPrompt, true);
    WaitForLater(100ms);
    reference.Start(DefaultLoginPrompt, DefaultPasswordPrompt, true);
    login.ScreenChanged("login:");
    ASSERT_TRUE(gaveUp.wait(WaitMs));
    EXPECT_EQ(order, "reference login ");
}

// Any key the user types hands the login over, whichever prompt it waits for.
TEST(AutoLoginTypedTest, AKeyEndsTheLoginAtEachStage) {
    // The empty row leaves the login waiting for the user name prompt; "login:" takes it on to the
    // password prompt before the key is typed.
    for (const char* seenBefore : {"", "login:"}) {
        AutoLogin login;
        QSignalSpy gaveUp(&login, &AutoLogin::GaveUp);
        QSignalSpy user(&login, &AutoLogin::UserDue);
        QSignalSpy password(&login, &AutoLogin::PasswordDue);
        login.Start(DefaultLoginPrompt, DefaultPasswordPrompt, true);
        login.ScreenChanged(QString::fromUtf8(seenBefore));
        login.UserTyped();
        EXPECT_FALSE(login.Waiting()) << seenBefore;
        ASSERT_EQ(gaveUp.count(), 1) << seenBefore;
        // The reason given is that the user types the login in person, which sets this end apart
        // from a prompt that did not come.
        EXPECT_NE(gaveUp.at(0).at(0).toString().indexOf(QString::fromUtf8("自行輸入")), -1);
        // Both prompts are shown after the key to prove that neither is answered now. The one user
        // name signal allowed, in the second round, came before the key.
        login.ScreenChanged("login:");
        login.ScreenChanged("Password:");
        EXPECT_EQ(user.count(), *seenBefore ? 1 : 0) << seenBefore;
        EXPECT_EQ(password.count(), 0) << seenBefore;
        login.UserTyped();  // nothing left to end
        EXPECT_EQ(gaveUp.count(), 1);
    }
}

TEST(AutoLoginTimeTest, StoppedItNeverGivesUp) {
    AutoLogin login;
    login.SetGiveUpMs(20);
    QSignalSpy gaveUp(&login, &AutoLogin::GaveUp);
    login.Start(DefaultLoginPrompt, DefaultPasswordPrompt, true);
    // Stop comes before any event loop runs, so the 20 ms limit cannot have passed yet. The
    // marker's 100 ms then leave ample time for a timer that had stayed alive.
    login.Stop();
    WaitForLater(100ms);
    EXPECT_EQ(gaveUp.count(), 0);
}

TEST(AutoLoginTimeTest, APatternThatIsNoRegularExpressionNeverMatches) {
    AutoLogin login;
    login.SetGiveUpMs(50);
    QSignalSpy gaveUp(&login, &AutoLogin::GaveUp);
    QSignalSpy user(&login, &AutoLogin::UserDue);
    // The open parenthesis has no partner, so the pattern is invalid. The row shown is the very
    // same text: an implementation that fell back to a plain text search would match it and fail
    // the test. The login still waits out its time and gives up in the usual way.
    login.Start("(login", DefaultPasswordPrompt, true);
    login.ScreenChanged("(login");
    ASSERT_TRUE(gaveUp.wait(WaitMs));
    EXPECT_EQ(user.count(), 0);
}

// --- anti-idle -------------------------------------------------------------

TEST(AntiIdleTest, IsDueAfterTheWaitAndAgainAfterWhatItSent) {
    AntiIdle idle;
    QSignalSpy due(&idle, &AntiIdle::Due);
    // Sent begins the next wait, so the second due.wait below shows that one round leads into
    // another.
    QObject::connect(&idle, &AntiIdle::Due, &idle, &AntiIdle::Sent);  // as the page does with its NUL
    idle.Start(30ms);
    ASSERT_TRUE(due.wait(WaitMs));
    ASSERT_TRUE(due.wait(WaitMs));
}

TEST(AntiIdleTest, WhatIsSentStartsTheWaitAgain) {
    // Both wait as long; `idle` is sent to after `reference` started, so it is due after it.
    AntiIdle idle, reference;
    std::string order;
    // A draw of 0.0 takes the jitter out. With random waits of up to ten percent either way, the
    // order of the two timers would no longer prove anything.
    idle.SetDraw([] { return 0.0; });  // both wait exactly as long
    reference.SetDraw([] { return 0.0; });
    QObject::connect(&idle, &AntiIdle::Due, [&] { order += "idle "; });
    QObject::connect(&reference, &AntiIdle::Due, [&] { order += "reference "; });
    QSignalSpy due(&idle, &AntiIdle::Due);
    // `idle` would be due at 150 ms. At about 75 `reference` starts, due at about 225, and Sent
    // right after it moves `idle` to just past that. If Sent did not start the wait again, "idle "
    // would come first.
    idle.Start(150ms);
    WaitForLater(75ms);
    reference.Start(150ms);
    idle.Sent();
    ASSERT_TRUE(due.wait(WaitMs));
    EXPECT_EQ(order, "reference idle ");
}

TEST(AntiIdleTest, StoppedOrOffItIsNeverDue) {
    AntiIdle stopped, off;
    QSignalSpy stoppedDue(&stopped, &AntiIdle::Due);
    QSignalSpy offDue(&off, &AntiIdle::Due);
    stopped.Start(20ms);
    stopped.Stop();
    stopped.Sent();  // nothing sent while stopped wakes it
    // A wait of zero means switched off: Start does not set it running, and Sent afterwards must
    // not either.
    off.Start(0ms);
    off.Sent();
    EXPECT_FALSE(off.Running());
    WaitForLater(100ms);
    EXPECT_EQ(stoppedDue.count(), 0);
    EXPECT_EQ(offDue.count(), 0);
}

// std::string rather than a C string, because several cases hold NUL bytes and need an explicit
// length; a literal would end at the first NUL.
struct IdleBytesCase {
    const char* name;
    std::string configured;
    std::string sent;
};

void PrintTo(const IdleBytesCase& c, std::ostream* out) { *out << c.name; }

const IdleBytesCase IdleBytesCases[] = {
    {"NoneGivenIsTwoNuls", "", std::string(2, '\0')},
    {"OneNulIsDoubled", std::string(1, '\0'), std::string(2, '\0')},
    {"OneLetterIsDoubled", "x", "xx"},
    {"TwoBytesStayAsTheyAre", "\x1b\x1b", "\x1b\x1b"},
    {"ALongerStringStaysWhole", "ping", "ping"},
};

class AntiIdleBytesTest : public testing::TestWithParam<IdleBytesCase> {};

// A single byte is doubled and nothing at all becomes two NULs, while two bytes or more go
// unchanged. The free function and the object's setter are both checked, so they cannot drift
// apart.
TEST_P(AntiIdleBytesTest, OneWriteOfAtLeastTwoBytes) {
    EXPECT_EQ(AntiIdleBytes(GetParam().configured), GetParam().sent);
    AntiIdle idle;
    idle.SetBytes(GetParam().configured);
    EXPECT_EQ(idle.Bytes(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Strings, AntiIdleBytesTest, testing::ValuesIn(IdleBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AntiIdleTest, DefaultBytesAreTwoNuls) { EXPECT_EQ(AntiIdle().Bytes(), std::string(2, '\0')); }

// The draw runs from -1 to 1 and shifts the wait by a tenth of it at most: 0.25 of a chosen 1000
// ms adds 25 and gives 1025. A draw outside the range counts as the nearest end, so -7 gives 900
// and not 300.
struct JitterCase {
    const char* name;
    double drawn;
    long long waitMs;  // of a chosen 1000 ms
};

void PrintTo(const JitterCase& c, std::ostream* out) { *out << c.name; }

const JitterCase JitterCases[] = {
    {"Shortest", -1.0, 900}, {"Middle", 0.0, 1000}, {"Longest", 1.0, 1100},
    {"Between", 0.25, 1025}, {"BelowTheRangeIsTheShortest", -7.0, 900}, {"AboveIsTheLongest", 3.0, 1100},
};

class AntiIdleJitterTest : public testing::TestWithParam<JitterCase> {};

TEST_P(AntiIdleJitterTest, WaitsWithinTenPercent) {
    AntiIdle idle;
    // GetParam is a static member, so the lambda can call it without capturing anything.
    idle.SetDraw([] { return GetParam().drawn; });
    idle.Start(1000ms);
    // CurrentWait tells the wait as soon as it is drawn. No event loop runs here, so the test
    // takes no real time.
    EXPECT_EQ(idle.CurrentWait().count(), GetParam().waitMs);
    idle.Sent();  // drawn anew, the same way
    EXPECT_EQ(idle.CurrentWait().count(), GetParam().waitMs);
}

INSTANTIATE_TEST_SUITE_P(Draws, AntiIdleJitterTest, testing::ValuesIn(JitterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AntiIdleTest, RandomWaitsStayWithinTheJitterAndVary) {
    AntiIdle idle;
    // No SetDraw here, so the object's own random draw is used. Ten percent of 30000 is 3000,
    // hence the bounds 27000 and 33000. Each Sent draws a new wait without any timer having to
    // fire.
    idle.Start(30000ms);
    std::set<long long> waits;
    for (int i = 0; i < 200; ++i) {
        idle.Sent();
        const long long wait = idle.CurrentWait().count();
        EXPECT_GE(wait, 27000);
        EXPECT_LE(wait, 33000);
        waits.insert(wait);
    }
    EXPECT_GT(waits.size(), 1u) << "every wait alike, as a robot's keys";
}

TEST(AntiIdleTest, PausedItIsNotDueAndResumedItWaitsAfresh) {
    // `idle` is paused, then resumed after `reference` started: due after it.
    AntiIdle idle, reference;
    std::string order;
    idle.SetDraw([] { return 0.0; });
    reference.SetDraw([] { return 0.0; });
    QObject::connect(&idle, &AntiIdle::Due, [&] { order += "idle "; });
    QObject::connect(&reference, &AntiIdle::Due, [&] { order += "reference "; });
    idle.Start(20ms);
    // Paused before any event loop runs, so the 20 ms wait cannot end first. The empty order after
    // 100 ms then shows that neither the old wait nor the Sent call brought anything.
    idle.SetPaused(true);
    idle.Sent();  // what goes out while paused wakes nothing
    WaitForLater(100ms);
    EXPECT_EQ(order, "");
    QSignalSpy due(&idle, &AntiIdle::Due);
    reference.Start(20ms);
    WaitForLater(5ms);
    // Resuming begins a full wait: `reference` is due 20 ms after its start, `idle` about 5 ms
    // later. Had the pause merely held back an overdue signal, "idle " would come out first.
    idle.SetPaused(false);
    ASSERT_TRUE(due.wait(WaitMs));
    EXPECT_EQ(order, "reference idle ");
}

// --- reconnect ---------------------------------------------------------------

struct DelayCase {
    int attempt;
    int seconds;
};

// Shows the number of the try in place of raw bytes.
void PrintTo(const DelayCase& c, std::ostream* out) { *out << "try " << c.attempt; }

class ReconnectDelayTest : public ::testing::TestWithParam<DelayCase> {};

// Tries are counted from 0: the wait is 5 seconds doubled once per try, so try 3 waits 40, and try
// 4 would wait 80 but is held at 60.
TEST_P(ReconnectDelayTest, DoublesFromFiveSecondsUpToAMinute) {
    EXPECT_EQ(Reconnect::DelaySeconds(GetParam().attempt), GetParam().seconds);
}

// Try 1000 guards the doubling itself: 5 times 2 to the 1000th fits no integer, so the limit has
// to take hold before the number overflows.
const DelayCase DelayCases[] = {{0, 5}, {1, 10}, {2, 20}, {3, 40}, {4, 60}, {5, 60}, {1000, 60}};

INSTANTIATE_TEST_SUITE_P(Backoff, ReconnectDelayTest, ::testing::ValuesIn(DelayCases),
                         [](const auto& info) { return "Try" + std::to_string(info.param.attempt); });

class ReconnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A "second" lasts 2 ms here. Even the longest back-off, 60 seconds, is over in about 120
        // ms.
        reconnect.SetSecondMs(2);
        QObject::connect(&reconnect, &Reconnect::Countdown, [this](int left) { counted.push_back(left); });
    }
    // Loses the connection and waits for the try; the countdown it showed.
    std::vector<int> LoseAndWait() {
        // Cleared so that the result holds this countdown alone; its first number is then the
        // whole wait chosen for this try.
        counted.clear();
        QSignalSpy due(&reconnect, &Reconnect::Due);
        reconnect.Lost();
        // EXPECT and not ASSERT, because a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_TRUE(due.wait(WaitMs));
        return counted;
    }

    Reconnect reconnect;
    std::vector<int> counted;
};

TEST_F(ReconnectTest, CountsDownEverySecondToTheTry) {
    // The first number is told with the loss itself and the last is 1: the try takes the place of
    // a 0.
    EXPECT_EQ(LoseAndWait(), std::vector<int>({5, 4, 3, 2, 1}));
    EXPECT_FALSE(reconnect.Waiting());
}

TEST_F(ReconnectTest, TriesThatFailOrDropAtOnceWaitLongerEachTime) {
    EXPECT_EQ(LoseAndWait().front(), 5);
    EXPECT_EQ(LoseAndWait().front(), 10);  // the try failed
    reconnect.Opened();
    // Opening alone does not reset the back-off. Otherwise a host that accepts and drops at once
    // would be called every five seconds without end.
    EXPECT_EQ(LoseAndWait().front(), 20);  // it opened, but dropped at once
    EXPECT_EQ(LoseAndWait().front(), 40);
    EXPECT_EQ(LoseAndWait().front(), 60);
    EXPECT_EQ(LoseAndWait().front(), 60);
}

TEST_F(ReconnectTest, AConnectionThatLastedStartsAgainAtFiveSeconds) {
    LoseAndWait();
    LoseAndWait();
    reconnect.Opened();
    // The connection has to last StableSeconds, at 2 ms each, before the back-off starts over; the
    // extra 50 ms make sure that moment has passed. Two losses came first, so without the reset
    // the next wait would be 20.
    WaitForLater(std::chrono::milliseconds(Reconnect::StableSeconds * 2 + 50));
    EXPECT_EQ(LoseAndWait().front(), 5);
}

TEST_F(ReconnectTest, StoppingEndsTheCountdownAndTheBackoff) {
    // One completed wait raises the next to 10 seconds. That makes the final 5 proof of a reset
    // rather than simply the first value again.
    LoseAndWait();
    QSignalSpy due(&reconnect, &Reconnect::Due);
    reconnect.Lost();
    EXPECT_TRUE(reconnect.Waiting());
    reconnect.Stop();
    EXPECT_FALSE(reconnect.Waiting());
    WaitForLater(100ms);  // beyond the 10 "seconds" of that wait
    EXPECT_EQ(due.count(), 0);
    EXPECT_EQ(LoseAndWait().front(), 5);
}

// --- paste conversion --------------------------------------------------------

struct PasteCase {
    const char* name;
    QString text;
    bool raw;
    std::string bytes;   // what the host gets
    qsizetype lines;     // as the question counts them
    bool controls;       // control characters the question names
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

// Takes the length explicitly so that a NUL inside the text is kept. Latin-1 turns each byte into
// the character of the same number, so a control byte arrives as that control character.
QString Chars(const char* bytes, std::size_t size) { return QString::fromLatin1(bytes, static_cast<qsizetype>(size)); }

// In LineBreaksAsEnter CR LF, LF and a lone CR each become one CR; four breaks make four lines, as
// the last one opens no fifth. The control literals are cut into parts because "\x03b" would be
// read as one long hex escape. C1 controls are dropped from the bytes, yet still count as controls
// for the question.
const PasteCase PasteCases[] = {
    {"PlainLine", QStringLiteral("hello"), false, "hello", 1, false},
    {"LineBreaksAsEnter", QStringLiteral("a\r\nb\nc\rd\n"), false, "a\rb\rc\rd\r", 4, false},
    {"ControlBytesInCaretForm", Chars("a\x03" "b\x1a" "c\0d\x7f" "e\x08" "f", 11), false, "a^Cb^Zc^@d^?e^Hf", 1, true},
    {"ControlBytesRawWhenAsked", Chars("a\x03" "b\x1a" "c\0d\x7f" "e\x08" "f", 11), true,
     std::string("a\x03" "b\x1a" "c\0d\x7f" "e\x08" "f", 11), 1, true},
    {"TabIsABlank", QStringLiteral("a\tb"), false, "a b", 1, false},
    {"C1ControlsGoNowhere", QString::fromUtf8("a\u0085b\u009bc"), false, "abc", 1, true},
    {"EscIsTheSitesBusiness", QStringLiteral("\x1b[1mx"), false, "\x15[1mx", 1, false},
    {"Big5Kept", QString::fromUtf8("中文\n"), false, "\xa4\xa4\xa4\xe5\r", 1, false},
};

class PasteConversionTest : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteConversionTest, SendsNoStrayControlByteAndCountsForTheQuestion) {
    const PasteCase& c = GetParam();
    // With PasteEscape::CtrlU an ESC goes out as 0x15, and the shape does not count it as a
    // control character. The raw flag changes the bytes only: ShapeOfPaste gets the text alone.
    EXPECT_EQ(PasteBytesFor(c.text, PasteEscape::CtrlU, c.raw).bytes, c.bytes);
    const PasteShape shape = ShapeOfPaste(c.text);
    EXPECT_EQ(shape.lines, c.lines);
    EXPECT_EQ(shape.controls, c.controls);
    // Every paste of more than one line asks, or only those of more than five; controls ask unless switched off.
    EXPECT_EQ(PasteNeedsQuestion(shape, {1, true}), c.lines > 1 || c.controls);
    // No case has more than five lines, and controls are switched off here, so nothing may ask.
    EXPECT_EQ(PasteNeedsQuestion(shape, {5, false}), false);
    // A limit of 0 turns the question about lines off: the four-line case expects no question, and
    // only controls still ask.
    EXPECT_EQ(PasteNeedsQuestion(shape, {0, true}), c.controls);
}

INSTANTIATE_TEST_SUITE_P(Texts, PasteConversionTest, ::testing::ValuesIn(PasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Piece by piece, a CR LF or a surrogate pair right at a piece's edge goes
// as one Enter or one character.
TEST(PasteConversionPieces, NeverSplitWhatGoesAsOne) {
    const struct {
        QString atEdge;
        std::string sent;
    } edges[] = {{QStringLiteral("\r\n"), "\r"}, {QString::fromUtf8("😀"), "?"}, {QString::fromUtf8("中"), "\xa4\xa4"}};
    for (const auto& edge : edges) {
        // One short of a full piece, so a two-unit pair has its first half in the last place and
        // its second half past the edge. 中 is a single unit and just fills the piece.
        const qsizetype before = PasteConversion::PieceChars - 1;
        const QString text = QString(before, u'x') + edge.atEdge + QString(PasteConversion::PieceChars, u'y');
        PasteConversion conversion(text, PasteEscape::CtrlU, false);
        std::string pieces;
        int count = 0;
        while (!conversion.Done()) {
            pieces += conversion.Next().bytes;
            ++count;
        }
        EXPECT_EQ(pieces, std::string(before, 'x') + edge.sent + std::string(PasteConversion::PieceChars, 'y'));
        // Two pieces show that the first one grows to take in the pair. After it exactly
        // PieceChars remain; had the pair been pushed to the next piece, PieceChars + 2 would
        // remain and need a third.
        EXPECT_EQ(count, 2);
    }
}

// Our colour copy pasted on a page of another encoding: the colour codes as
// they are, the characters carried over, a two-colour character whole.
struct CarryCase {
    const char* name;
    std::string bytes;  // as copied
    Encoding from, to;
    std::string carried;
    int unmappable;
};
void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

// A default-constructed Encoding serves as Big5 in these tests.
const Encoding Big5;
const Encoding ToUtf8(EncodingKind::Utf8);
const Encoding Gb(EncodingKind::Gb18030);

// In the two-colour case a colour code stands between the two bytes of 中. UTF-8 has no halves to
// colour apart, so the character is written whole ahead of that code and takes the first colour. A
// code cut off at the end goes through as it is.
const CarryCase CarryCases[] = {
    {"Big5ToUtf8", "\x1b[1;31m\xa4\xa4\xa4\xe5\x1b[m\n", Big5, ToUtf8, "\x1b[1;31m\xe4\xb8\xad\xe6\x96\x87\x1b[m\n", 0},
    {"TwoColourCharacterGoesWholeBeforeItsSecondColour", "\x1b[31m\xa4\x1b[32m\xa4x\x1b[m\n", Big5, ToUtf8,
     "\x1b[31m\xe4\xb8\xad\x1b[32mx\x1b[m\n", 0},
    {"SymbolsToUtf8", "\xa1\xb4\xa1\xb0", Big5, ToUtf8, "\xe2\x97\x8f\xe2\x80\xbb", 0},  // ●※
    {"Utf8ToBig5", "\x1b[33m\xe4\xb8\xad\x1b[m x\n", ToUtf8, Big5, "\x1b[33m\xa4\xa4\x1b[m x\n", 0},
    {"Utf8ToBig5Unmappable", "\xf0\x9f\x98\x80\x1b[m", ToUtf8, Big5, "?\x1b[m", 1},
    {"Big5ToGb18030", "\xa4\xa4\xa4\xe5", Big5, Gb, "\xd6\xd0\xce\xc4", 0},
    {"Gb18030FourBytesToUtf8", "\x95\x32\x82\x36\x1b[m", Gb, ToUtf8, "\xf0\xa0\x80\x80\x1b[m", 0},  // U+20000
    {"OnlyCodes", "\x1b[1m\x1b[m", Big5, ToUtf8, "\x1b[1m\x1b[m", 0},
    {"CodeCutAtTheEnd", "a\x1b[3", Big5, ToUtf8, "a\x1b[3", 0},
};

class CarryTest : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryTest, TheCopyGoesInTheTargetsEncoding) {
    const CarryCase& c = GetParam();
    const PasteBytes carried = TranscodedBoardBytes(c.bytes, c.from, c.to);
    // Compared as hex so that a failure shows readable bytes instead of broken text.
    EXPECT_EQ(QByteArray::fromStdString(carried.bytes).toHex(' '), QByteArray::fromStdString(c.carried).toHex(' '));
    EXPECT_EQ(carried.unmappable, c.unmappable);
    // As pasted: ESC as the site says and CR line ends; in the copy's own encoding byte for byte.
    const PasteBytes pasted = PasteBytesForBoard(c.bytes, PasteEscape::Esc, c.from, c.to);
    std::string expected = c.carried;
    std::replace(expected.begin(), expected.end(), '\n', '\r');
    EXPECT_EQ(pasted.bytes, expected);
    EXPECT_EQ(pasted.unmappable, c.unmappable);
    std::string same = c.bytes;
    std::replace(same.begin(), same.end(), '\n', '\r');
    // With one encoding on both sides nothing is converted, so even a character split between two
    // colours keeps its halves apart.
    EXPECT_EQ(PasteBytesForBoard(c.bytes, PasteEscape::Esc, c.from, c.from).bytes, same);
}

INSTANTIATE_TEST_SUITE_P(Copies, CarryTest, ::testing::ValuesIn(CarryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// --- paste wrapping --------------------------------------------------------

struct WrapCase {
    const char* name;
    const char* text;
    // 0 turns wrapping off.
    int columns;
    const char* wrapped;
    Encoding encoding = Encoding();
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

// These stand above the table because its rows copy them while it is being initialized, in the
// order of the file.
const Encoding Utf8(EncodingKind::Utf8);
// The false makes characters of ambiguous width, such as ○, take one cell instead of two.
const Encoding Utf8Narrow(EncodingKind::Utf8, false);
const Encoding Gb18030(EncodingKind::Gb18030);

// A character takes the cells the board gives it: 中 and 文 two each, as
// their Big5 pairs do and as wide characters on a UTF-8 board.
const WrapCase WrapCases[] = {
    {"off", "abcdefghij", 0, "abcdefghij"},
    {"short_line_unchanged", "abc\ndef", 5, "abc\ndef"},
    {"ascii_broken_at_the_column", "abcdefghij", 4, "abcd\nefgh\nij"},
    {"exactly_full_line_not_broken", "abcd\nefgh", 4, "abcd\nefgh"},
    {"pair_that_would_straddle_moves_down", "abc中d", 4, "abc\n中d"},
    {"pairs_fill_evenly", "中文中文", 4, "中文\n中文"},
    {"colour_codes_take_no_column", "\x1b[1;31mabcd\x1b[m" "ef", 4, "\x1b[1;31mabcd\x1b[m\nef"},
    {"each_line_counts_afresh", "abcde\r\nabcde", 3, "abc\nde\r\nabc\nde"},
    {"surrogate_pair_kept_whole", "ab😀c", 3, "ab\n😀c", Utf8},
    {"one_column_still_takes_a_pair", "中文", 1, "中\n文"},
    // Big5 sends what it cannot carry as one "?".
    {"big5_unmappable_takes_its_question_mark", "ab😀c", 3, "ab😀\nc"},
    {"utf8_wide_straddle_moves_down", "abc中d", 4, "abc\n中d", Utf8},
    {"utf8_narrow_letters_take_one", "ąęśźŝą", 3, "ąęś\nźŝą", Utf8},
    {"utf8_combining_mark_takes_none", "e\u0301e\u0301e\u0301x", 3, "e\u0301e\u0301e\u0301\nx", Utf8},
    {"utf8_ambiguous_wide_by_default", "○○○", 4, "○○\n○", Utf8},
    {"utf8_ambiguous_narrow_when_asked", "○○○○○", 4, "○○○○\n○", Utf8Narrow},
    {"gb18030_four_bytes_take_two", "ab♥c", 4, "ab♥\nc", Gb18030},
    {"gb18030_pair_takes_two", "abc中d", 4, "abc\n中d", Gb18030},
};

class WrapPasteTest : public testing::TestWithParam<WrapCase> {};

// In "abc中d" at 4 columns the pair would end in cell 5, so the break goes before it. A character
// wider than the whole line still gets a line to itself, so "中文" at 1 column ends after two lines.
// Breaks already in the text stay as they are, CR LF included; those added are LF.
TEST_P(WrapPasteTest, BreaksLongLinesNeverInsideACharacter) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(WrapPaste(QString::fromUtf8(c.text), c.columns, c.encoding).toStdString(), std::string(c.wrapped));
}

INSTANTIATE_TEST_SUITE_P(Texts, WrapPasteTest, testing::ValuesIn(WrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- paste pieces ----------------------------------------------------------

struct PieceCase {
    const char* name;
    Encoding encoding;
    std::string character;  // after 1023 bytes of ASCII: it would cross the piece's end
};
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

const PieceCase PieceCases[] = {
    {"big5_pair", Encoding(), "\xa4\xa4"},
    {"utf8_two_bytes", Utf8, "\xc3\xa9"},
    {"utf8_three_bytes", Utf8, "\xe4\xb8\xad"},
    {"utf8_four_bytes", Utf8, "\xf0\x9f\x98\x80"},
    {"gb18030_pair", Gb18030, "\xd6\xd0"},
    {"gb18030_four_bytes", Gb18030, "\x81\x30\x81\x30"},
};

class PastePieceTest : public testing::TestWithParam<PieceCase> {};

TEST_P(PastePieceTest, APieceEndsBeforeACharacterItCannotHoldWhole) {
    // For a four-byte character the starts are ChunkBytes - 3 to ChunkBytes - 1, so three, two or
    // one of its bytes would still fit in the first piece.
    const PieceCase& c = GetParam();
    // Every start that puts the piece's end inside the character.
    for (std::size_t before = PastePacer::ChunkBytes - c.character.size() + 1; before < PastePacer::ChunkBytes; ++before) {
        const std::string bytes = std::string(before, 'a') + c.character + "tail";
        PastePacer pacer;
        std::vector<std::string> pieces;
        // Connected before Start, so that no piece can be missed, however early it comes.
        QObject::connect(&pacer, &PastePacer::Chunk, [&](const QByteArray& piece) { pieces.push_back(piece.toStdString()); });
        // The encoding is needed to find where characters begin: the GB18030 four-byte sample has
        // 0x30, an ASCII digit, as its second and fourth byte, so the high bit alone does not
        // tell.
        pacer.Start(bytes, c.encoding);
        // A pacer that never finished would otherwise hang the test; with the bound it fails on
        // the comparison of pieces.
        const QDeadlineTimer bound(5000);
        while (pacer.Running() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(pieces, (std::vector<std::string>{std::string(before, 'a'), c.character + "tail"})) << before;
    }
}

INSTANTIATE_TEST_SUITE_P(Characters, PastePieceTest, testing::ValuesIn(PieceCases),
                         [](const auto& info) { return std::string(info.param.name); });
