// Hostile and broken hosts against the real window: resets in the middle of
// a sequence, endless sequences, negotiation storms, a host that acknowledges
// blindly, floods while typing, closes right after data, and connects that
// fail. Each checks the client shows or sends exactly what it should and
// keeps working afterwards.
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <atomic>
#include <string>

#include "../gui/gui_support.h"
#include "app/app_input_box.h"
#include "connection/failure_text.h"
#include "render/big5.h"
#include "scripted_host.h"
#include "telnet/telnet_processor.h"
#include "terminal/interpreter.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZBBS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZBBS_ASAN 1
#endif
#endif

namespace {

constexpr char IAC = '\xff', SB = '\xfa', SE = '\xf0', WILL = '\xfb', WONT = '\xfc', DO = '\xfd', DONT = '\xfe';
const std::string TerminalTypeIs = std::string{IAC, SB, 24, 0} + "DEC-VT100" + std::string{IAC, SE};

std::string Row(const ScreenBuffer& screen, int row) {
    return std::string(reinterpret_cast<const char*>(screen.text[row]), static_cast<std::size_t>(screen.rowLength[row]));
}

// The screen a fresh client shows for these data bytes.
ScreenBuffer ScreenFor(std::string_view bytes, int times = 1) {
    ScreenBuffer screen;
    ClearScreen(screen);  // as the window starts
    ParserState state;
    for (int i = 0; i < times; ++i) ParseTerminalData(screen, state, bytes);
    return screen;
}

// Resident set size of this process in kB.
long ResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

class FaultTest : public GuiTest {
protected:
    bool Connect(const ScriptedHost& host) {
        // Made, though a quick host may have closed it again already.
        return ConnectAndWait(QStringLiteral("127.0.0.1"), QString::number(host.Port())) &&
               form->idt1()->State() != ConnectionState::Idle;
    }
};

// --- resets ------------------------------------------------------------------

struct ResetCase {
    const char* name;
    std::string beforeReset;  // sent by the first host, which then resets
    std::string nextHost;     // sent by the host connected to afterwards
    std::string shownRow;     // row 0 at the end
    std::string nextAnswers;  // what the second host must receive
};
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class ResetTest : public FaultTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetTest, ResetLeavesTheScreenAndTheNextConnectionStartsClean) {
    const ResetCase& c = GetParam();
    std::atomic<bool> resetNow{false};
    ScriptedHost first([&](ScriptedHost& h) {
        if (h.Send(c.beforeReset) && h.WaitUntil([&] { return resetNow.load(); })) h.Reset();
    });
    ASSERT_TRUE(Connect(first));
    ASSERT_TRUE(WaitFor([&] { return form->screen().rowLength[0] == 2; }));
    resetNow = true;
    ASSERT_TRUE(WaitFor([&] { return !form->idt1()->Connected(); }));
    EXPECT_EQ(Row(form->screen(), 0), "AB");
    EXPECT_TRUE(ShownErrors().isEmpty());
    // The dead connection says so at the next key, once.
    QTest::keyClick(form->edt1(), Qt::Key_X);
    EXPECT_EQ(ShownErrors(), QStringList(QStringLiteral("Connection Closed Gracefully.")));
    form->edt1()->clear();

    ScriptedHost second([&](ScriptedHost& h) {
        if (h.Send(c.nextHost)) h.WaitUntil([] { return false; });
    });
    ASSERT_TRUE(Connect(second));
    ASSERT_TRUE(WaitFor([&] { return Row(form->screen(), 0) == c.shownRow; })) << Row(form->screen(), 0);
    EXPECT_TRUE(WaitFor([&] { return second.Received() == c.nextAnswers; })) << second.Received().size();
    EXPECT_EQ(form->screen().pen, DefaultAttr);
    EXPECT_EQ(ShownErrors().size(), 1);
}

const ResetCase ResetCases[] = {
    {"MidEscapeSequence", "AB\x1b[1;3", "CD", "ABCD", ""},
    {"MidSgrAfterIntermediate", "AB\x1b[1 ", "CD", "ABCD", ""},
    {"MidNegotiationOption", std::string("AB") + IAC + DO, "CD", "ABCD", ""},
    {"MidSubnegotiation", std::string("AB") + IAC + SB + '\x18' + '\x01' + IAC,
     std::string{IAC, SB, 24, 1, IAC, SE} + "CD", "ABCD", TerminalTypeIs},
};

INSTANTIATE_TEST_SUITE_P(Faults, ResetTest, ::testing::ValuesIn(ResetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- an escape sequence that never ends ----------------------------------------

TEST_F(FaultTest, TenMegabytesOfOneSequenceKeepMemoryAndScreen) {
    // The parser's place between chunks is a fixed-size value.
    static_assert(sizeof(ParserState) <= 512);
    std::atomic<bool> go{false};
    ScriptedHost host([&](ScriptedHost& h) {
        if (!h.Send("\x1b[1;31mBEFORE\x1b[m") || !h.WaitUntil([&] { return go.load(); }) || !h.Send("\x1b[")) return;
        std::string block;
        while (block.size() < 64 * 1024) block += "0123456789;";
        for (std::size_t sent = 0; sent < 10 * 1024 * 1024; sent += block.size())
            if (!h.Send(block)) return;
        if (h.Send("mAFTER")) h.WaitUntil([] { return false; });
    });
    ASSERT_TRUE(Connect(host));
    ASSERT_TRUE(WaitFor([&] { return form->screen().rowLength[0] == 6; }));
    const long before = ResidentKb();
    go = true;
    ASSERT_TRUE(WaitFor([&] { return form->screen().rowLength[0] == 11; }, 200000));
    const long after = ResidentKb();

    const ScreenBuffer expected = ScreenFor("\x1b[1;31mBEFORE\x1b[mAFTER");
    EXPECT_EQ(form->screen(), expected);
    EXPECT_EQ(Row(form->screen(), 0), "BEFOREAFTER");
#ifndef ZBBS_ASAN
    // AddressSanitizer keeps freed memory in quarantine, so only a plain build measures.
    EXPECT_LT(after - before, 8 * 1024) << "RSS grew from " << before << " kB to " << after << " kB";
#else
    (void)before;
    (void)after;
#endif
}

// --- a negotiation storm ---------------------------------------------------------

TEST_F(FaultTest, NegotiationStormIsAnsweredWhileTheWindowRepaintsAndTicks) {
    // One round of commands, repeated: the first rounds are answered as the
    // processor's table says until each option has had its answers, every
    // round's TERMINAL-TYPE SEND all along.
    const std::string round = std::string{IAC, WILL, 1, IAC, WILL, 3, IAC, WILL, 25, IAC, WONT, 1, IAC, DO, 24,
                                          IAC, DO, 1, IAC, DO, 31, IAC, DONT, 24, IAC, SB, 24, 1, IAC, SE, IAC, SB, 31, 0, IAC, SE};
    constexpr int CommandsPerRound = 10, Parts = 4, RoundsPerPart = 100000 / CommandsPerRound / Parts;
    std::string part;
    for (int i = 0; i < RoundsPerPart; ++i) part += round;
    const std::string expected = [&] {
        TelnetProcessor processor;
        processor.SetTerminal("DEC-VT100");
        std::string data, answers;
        for (int k = 0; k < Parts; ++k) processor.Process(part, data, answers);
        return answers;
    }();
    ASSERT_GT(expected.size(), Parts * RoundsPerPart * TerminalTypeIs.size());

    // Ticks and paints are counted while the storm goes on; the host sends
    // its next part only after the window has ticked and painted again.
    std::atomic<int> ticks{0}, paints{0}, partsSent{0};
    ScriptedHost host([&](ScriptedHost& h) {
        for (int k = 0; k < Parts; ++k) {
            const int t = ticks, p = paints;
            if (!h.Send(part)) return;
            partsSent = k + 1;
            if (!h.WaitUntil([&] { return ticks > t && paints > p; })) return;
        }
        h.WaitUntil([] { return false; });
    });
    struct PaintCounter : QObject {
        std::atomic<int>* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    form->PaintBox1()->installEventFilter(&counter);
    QObject::connect(form->Timer1(), &QTimer::timeout, form, [&] { ++ticks; });
    form->Timer1()->start();

    ASSERT_TRUE(Connect(host));
    EXPECT_TRUE(WaitFor([&] { return host.Received().size() >= expected.size(); }, 200000))
        << host.Received().size() << " of " << expected.size() << " answer bytes after " << partsSent << " parts";
    EXPECT_EQ(host.Received(), expected);
    EXPECT_EQ(partsSent, Parts);
    EXPECT_TRUE(form->idt1()->Connected());
    EXPECT_EQ(form->screen().rowLength[0], 0);  // commands only: nothing to show
    form->PaintBox1()->removeEventFilter(&counter);
}

// --- a host that acknowledges everything -------------------------------------

// Replies to every option command the client sends as a simple server does,
// without looking at what was agreed: DONT with WONT, WILL and WONT with
// DONT, DO with WILL. Gives the commands answered so far.
int AcknowledgeBlindly(ScriptedHost& h, std::size_t& seen) {
    const std::string got = h.Received();
    std::string replies;
    int commands = 0;
    while (seen + 2 < got.size() || (seen < got.size() && got[seen] != IAC)) {
        if (got[seen] != IAC) {
            ++seen;
        } else if (got[seen + 1] == SB) {
            const std::size_t end = got.find(std::string{IAC, SE}, seen);
            if (end == std::string::npos) break;
            seen = end + 2;
        } else {
            const char verb = got[seen + 1], option = got[seen + 2];
            replies += {IAC, verb == DONT ? WONT : verb == DO ? WILL : DONT, option};
            ++commands;
            seen += 3;
        }
    }
    if (!replies.empty()) h.Send(replies);
    return commands;
}

// Counts the option commands (IAC verb option) in what the client sent.
int OptionCommands(const std::string& bytes) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == IAC && bytes[i + 1] >= WILL && bytes[i + 1] <= DONT) {
            ++count;
            i += 2;
        }
    }
    return count;
}

TEST_F(FaultTest, BlindlyAcknowledgingHostGetsNoEndlessExchange) {
    // A board's opening: banner, then its seven commands in one write.
    const std::string opening = std::string("\xC5w\0", 3) +
                                std::string{IAC, DO, 24, IAC, SB, 24, 1, IAC, SE, IAC, DO, 31, IAC, WILL, 1,
                                            IAC, WILL, 3, IAC, WILL, 0, IAC, DO, 0} +
                                "\x1b[H\x1b[2Jwelcome";
    // The table's first answers, then one more: the host's DONT TTYPE
    // withdraws what its DO asked for. Its other replies only confirm.
    const std::string expected = std::string{IAC, WILL, 24} + TerminalTypeIs +
                                 std::string{IAC, WONT, 31, IAC, DO, 1, IAC, DONT, 3, IAC, DONT, 0, IAC, WONT, 0} +
                                 std::string{IAC, WONT, 24};
    std::atomic<int> acknowledged{0};
    ScriptedHost host([&](ScriptedHost& h) {
        if (!h.Send(opening)) return;
        std::size_t seen = 0;
        while (h.WaitUntil([&] { return h.Received().size() > seen; })) acknowledged += AcknowledgeBlindly(h, seen);
    });
    std::atomic<int> ticks{0};
    QObject::connect(form->Timer1(), &QTimer::timeout, form, [&] { ++ticks; });
    form->Timer1()->start();
    form->tmr1->start();

    ASSERT_TRUE(Connect(host));
    ASSERT_TRUE(WaitFor([&] { return acknowledged >= OptionCommands(expected); }))
        << "waiting for the host to acknowledge the first answers: " << acknowledged;
    // The window's timers keep ticking while the host waits for more.
    const int ticksBefore = ticks;
    ASSERT_TRUE(WaitFor([&] { return ticks >= ticksBefore + 4; })) << "waiting for the window's timer to tick";
    const std::string received = host.Received();
    EXPECT_EQ(OptionCommands(received), OptionCommands(expected));
    EXPECT_EQ(received.substr(0, expected.size() + 3), expected) << received.size() << " bytes in all";
    EXPECT_EQ(Row(form->screen(), 0), "welcome");
    EXPECT_TRUE(form->idt1()->Connected());
}

// --- a flood while the user types -----------------------------------------------

TEST_F(FaultTest, TypedKeysAndTimerTicksComeBeforeTheEndOfAFlood) {
    std::string block;
    for (int line = 0; block.size() < 1024 * 1024; ++line)
        block += "\x1b[3" + std::to_string(line % 8) + "mflood line " + std::to_string(line) + " of a long text\r\n";
    // The host sends 50 MB without a pause until block 40. After each of the
    // first blocks the user presses a key, queued to the window's thread as
    // the window system would; the socket's buffers let the host run only a
    // few megabytes ahead of what the window has read, so every key reaches
    // the host long before block 40, unless the window reads all that is
    // waiting before it turns to its events.
    const std::string keys = "abcdefgh";
    constexpr int Blocks = 50, PauseAfter = 40;
    std::atomic<int> blocksSent{0}, ticks{0};
    std::atomic<bool> tickedInPause{false};
    std::string keysBeforePause;  // written by the host before it sends block 41
    std::atomic<bool> windowConnected{false};
    ScriptedHost host([&](ScriptedHost& h) {
        // Keys pressed while the window is still connecting are dropped by
        // design: the first key waits until the window has the connection.
        if (!h.WaitUntil([&] { return windowConnected.load(); })) return;
        for (int k = 0; k < Blocks; ++k) {
            if (k == PauseAfter) {
                keysBeforePause = h.Received();
                // Qt runs timers only when the event loop has nothing else to
                // do; a host that pauses must see the window tick.
                const int before = ticks;
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                if (!h.WaitUntil([&] { return ticks > before || std::chrono::steady_clock::now() > giveUp; })) return;
                tickedInPause = ticks > before;
            }
            if (!h.Send(block)) return;
            blocksSent = k + 1;
            if (k < static_cast<int>(keys.size()))
                QMetaObject::invokeMethod(form->edt1(), [this, key = keys[k]] {
                    QTest::keyClicks(form->edt1(), QString(QChar(key)));
                }, Qt::QueuedConnection);
        }
        h.WaitUntil([] { return false; });
    });
    QObject::connect(form->Timer1(), &QTimer::timeout, form, [&] { ++ticks; });
    form->Timer1()->setInterval(20);
    ASSERT_TRUE(Connect(host));
    ASSERT_TRUE(form->idt1()->Connected());
    windowConnected = true;
    form->Timer1()->start();

    ASSERT_TRUE(WaitFor([&] { return blocksSent == Blocks; }, 180000)) << blocksSent << " MB sent";
    EXPECT_EQ(keysBeforePause, keys) << "keys the host had after " << PauseAfter << " MB";
    EXPECT_TRUE(tickedInPause) << "no tick while the host waited for one";
    EXPECT_TRUE(WaitFor([&] { return host.Received() == keys; })) << host.Received();
    EXPECT_TRUE(ShownErrors().isEmpty());

    // The whole flood reached the screen.
    form->Timer1()->stop();
    const ScreenBuffer expected = ScreenFor(block, Blocks);
    EXPECT_TRUE(WaitFor([&] { return form->screen() == expected; }, 40000)) << Row(form->screen(), 22);
}

// --- the host closes right after its last data ----------------------------------

TEST_F(FaultTest, DataSentJustBeforeTheCloseIsOnTheScreen) {
    std::string text;
    for (int line = 0; text.size() < 600 * 1024; ++line) text += "line " + std::to_string(line) + "\r\n";
    text += "\x1b[2J\x1b[5;10H\x1b[1;33mlast words";
    ScriptedHost host([&](ScriptedHost& h) {
        if (h.Send(text)) h.Close();
    });
    ASSERT_TRUE(Connect(host));
    // Everything before the close is delivered while the connection is still open.
    ASSERT_TRUE(WaitFor([&] { return !form->idt1()->Connected(); }, 120000));
    EXPECT_EQ(form->screen(), ScreenFor(text));
    EXPECT_EQ(Row(form->screen(), 4).substr(9), "last words");
    EXPECT_TRUE(ShownErrors().isEmpty());
}

// --- connects that fail -----------------------------------------------------------

struct FailedConnectCase {
    const char* name;
    QString host;
    QString port;  // "free" for a port nothing listens on
    QStringList messages;  // any one of them
    bool refused = false;  // refused before anything changes: the open connection goes on
};
void PrintTo(const FailedConnectCase& c, std::ostream* os) { *os << c.name; }

class FailedConnectTest : public FaultTest, public ::testing::WithParamInterface<FailedConnectCase> {};

TEST_P(FailedConnectTest, ShowsItsErrorLeavesNoConnectionAndTheNextConnectWorks) {
    const FailedConnectCase& c = GetParam();
    LoopbackHost open;
    ASSERT_TRUE(ConnectTo(open));

    ASSERT_TRUE(ConnectAndWait(c.host, c.port == QStringLiteral("free") ? QString::number(FreePort()) : c.port));
    ASSERT_EQ(ShownErrors().size(), 1);
    EXPECT_TRUE(c.messages.contains(ShownErrors().front())) << ShownErrors().front().toStdString();
    if (c.refused) {
        // The page and its session as they were: typing still reaches the open host.
        EXPECT_TRUE(form->idt1()->Connected());
        QTest::keyClicks(form->edt1(), QStringLiteral("still"));
        EXPECT_TRUE(open.WaitForEnd("still"));
        EXPECT_FALSE(open.peerClosed);
        EXPECT_EQ(ShownErrors().size(), 1);
        return;
    }
    EXPECT_FALSE(form->idt1()->Connected());
    // Tried in a page of its own: the open connection goes on beside it.
    EXPECT_EQ(form->PageCount(), 2);
    EXPECT_TRUE(form->Page(0)->session->idt1->Connected());
    EXPECT_FALSE(open.peerClosed);
    // Keys go nowhere, silently, and the box stays usable.
    QTest::keyClicks(form->edt1(), QStringLiteral("ab"));
    EXPECT_EQ(form->edt1()->text(), QString());
    EXPECT_EQ(ShownErrors().size(), 1);

    LoopbackHost next;
    ASSERT_TRUE(ConnectTo(next));
    next.Send("\x1b[2J\x1b[Hnext host");
    EXPECT_TRUE(WaitFor([&] { return Row(form->screen(), 0) == "next host"; }));
    QTest::keyClicks(form->edt1(), QStringLiteral("ok"));
    EXPECT_TRUE(next.WaitForEnd("ok"));
    EXPECT_EQ(next.received, QByteArray("ok"));
    EXPECT_EQ(ShownErrors().size(), 1);
}

const FailedConnectCase FailedConnectCases[] = {
    {"NothingListens", QStringLiteral("127.0.0.1"), QStringLiteral("free"),
     {QStringLiteral("Socket Error # 111\nConnection refused.")}},
    // Without any resolver (an offline machine) the lookup fails as temporary instead.
    {"NameDoesNotResolve", QStringLiteral("no-such-host.invalid"), QStringLiteral("23"),
     {QStringLiteral("Socket Error # 11001\nHost not found."),
      QStringLiteral("Socket Error # 11002\nTemporary failure in name resolution.")}},
    // Refused before any network activity, in the window's words, the detail below.
    {"EmptyHost", QString(), QStringLiteral("23"), {FailureText(Failure::NoHost, QStringLiteral("Host is empty."))}, true},
    {"PortZero", QStringLiteral("127.0.0.1"), QStringLiteral("0"),
     {FailureText(Failure::BadPort, QStringLiteral("Invalid port 0."))}, true},
    {"PortAbove65535", QStringLiteral("127.0.0.1"), QStringLiteral("99999"),
     {FailureText(Failure::BadPort, QStringLiteral("Invalid port 99999."))}, true},
    // The conversion's own message stands as it is, as the detail.
    {"PortNotANumber", QStringLiteral("127.0.0.1"), QStringLiteral("abc"),
     {FailureText(Failure::BadPort, QStringLiteral("'abc' is not a valid integer value."))}, true},
    {"BadAddress", QStringLiteral("telnet://h:x"), QStringLiteral("23"),
     // The error box ends a message that ends in a character after "." with one.
     {FailureText(Failure::BadAddress, QString::fromUtf8("位址「telnet://h:x」裡的連接埠「x」不是 1 到 65535 的數字")) + u'.'},
     true},
};

INSTANTIATE_TEST_SUITE_P(Faults, FailedConnectTest, ::testing::ValuesIn(FailedConnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- typed text never becomes a telnet command ------------------------------------

TEST(TypedTextTest, NoCharacterEncodesToTheByteFF) {
    // Every code point, lone surrogates included, one per conversion unit.
    QString all;
    all.reserve(0x110000 * 2);
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            all += QChar(static_cast<char16_t>(c));
        } else {
            const char32_t one[] = {c};
            all += QString::fromUcs4(one, 1);
        }
    }
    const std::string bytes = UnicodeToBig5Uao(all);
    EXPECT_EQ(bytes.find('\xff'), std::string::npos);
    // Each character went out as one or two bytes.
    EXPECT_GE(bytes.size(), std::size_t{0x110000});
    EXPECT_LE(bytes.size(), std::size_t{0x110000} * 2);
}

// --- a paste and the page's next connection ------------------------------------

// A long paste paced to one host stops when its page connects elsewhere or
// is disconnected: not a byte of it reaches the next host.
struct PasteCutCase {
    const char* name;
    bool toNextHost;  // the page follows a link to another host; else 斷線
};
void PrintTo(const PasteCutCase& c, std::ostream* os) { *os << c.name; }

class PasteCutTest : public FaultTest, public ::testing::WithParamInterface<PasteCutCase> {};

TEST_P(PasteCutTest, StopsThePasteAndSaysSo) {
    const PasteCutCase& c = GetParam();
    std::atomic<bool> done{false};
    ScriptedHost first([&](ScriptedHost& h) { h.WaitUntil([&] { return done.load(); }); });
    // The next host asks for the terminal type once the client is there: the
    // answer is the only thing it may get.
    ScriptedHost next([&](ScriptedHost& h) {
        h.Send(std::string{IAC, DO, 24, IAC, SB, 24, 1, IAC, SE});
        h.WaitUntil([&] { return done.load(); });
    });
    ASSERT_TRUE(Connect(first));
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    form->PasteText(QString(102400, u'x'));
    ASSERT_TRUE(WaitFor([&] { return first.Received().size() >= 2048; }));
    ASSERT_TRUE(form->CurrentSession()->pastePacer->Running());
    if (c.toNextHost)
        form->ConnectPageTo(form->ts1(), QStringLiteral("telnet://127.0.0.1:%1").arg(next.Port()));
    else
        form->btn2Click();
    EXPECT_FALSE(form->CurrentSession()->pastePacer->Running());
    EXPECT_NE(form->Status().indexOf(QString::fromUtf8("貼上已停止")), -1) << form->Status().toStdString();
    EXPECT_TRUE(form->statusLine->isVisible());
    if (c.toNextHost) {
        ASSERT_TRUE(WaitFor([&] { return next.Received().find(TerminalTypeIs) != std::string::npos; }));
        // The pacer's next piece would have gone by the time two more of a
        // paste to this host went.
        form->PasteText(QString(3000, u'y'));
        ASSERT_TRUE(WaitFor([&] { return next.Received().find(std::string(3000, 'y')) != std::string::npos; }));
        EXPECT_EQ(next.Received().find('x'), std::string::npos);
    }
    done = true;
}

const PasteCutCase PasteCutCases[] = {{"ConnectingThePageToAnotherHost", true}, {"Disconnecting", false}};

INSTANTIATE_TEST_SUITE_P(Faults, PasteCutTest, ::testing::ValuesIn(PasteCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
