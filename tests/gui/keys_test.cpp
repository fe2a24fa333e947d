// Keys and text from the input box: the key table as a function (every key
// with its modifiers), then a few keys of each kind, typed and committed
// text and paste through a real window to a loopback host.
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLabel>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_input_box.h"
#include "app/app_keys.h"
#include "session/paste.h"
#include "gui_support.h"

namespace {

// Checks what the input box sends, first without a window and then through one. TranslateKey is
// called on each row that KeyCases builds, and its action and bytes are compared with the row. The
// KeyTest fixture connects a form to a loopback host before each test; most of those tests wrap an
// action in SentBy, which types a marker afterwards and returns what the host got before it. Tests
// that count writes on a paste or a commit, or that end the connection, watch the host directly,
// because the marker would add a write or could not arrive.
const Qt::KeyboardModifiers None = Qt::NoModifier;
const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;
const Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

// --- the key table: key + modifiers (+ the text the key types) -> what to do ---

struct KeyCase {
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    KeyAction action;
    // Compared in each case, not just for Send, so a row with another action must leave it empty.
    std::string bytes;  // for Send
    // Left empty, it stands for a key event that carries no text; the Alt rows use both forms,
    // since TranslateKey must then take the letter from the key and Shift.
    QString text = {};  // what the key types, as the keyboard reports it
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. A failure then prints the case's name and not a dump of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// Builds 11 keys times 7 modifier sets, 77 cases, and adds the single cases after them. The names
// become test names, so they must be unique across both groups and hold only letters, digits or
// underscores.
std::vector<KeyCase> KeyCases() {
    std::vector<KeyCase> cases;
    // Enter and the navigation keys: the same bytes whatever the modifiers,
    // but for the page keys.
    const struct {
        const char* name;
        Qt::Key key;
        // A plain C string is enough here because none of these sequences holds a zero byte.
        const char* bytes;
    } table[] = {
        {"Return", Qt::Key_Return, "\r"},    {"KeypadEnter", Qt::Key_Enter, "\r"},
        {"Up", Qt::Key_Up, "\x1b[A"},        {"Left", Qt::Key_Left, "\x1b[D"},
        {"Down", Qt::Key_Down, "\x1b[B"},    {"Right", Qt::Key_Right, "\x1b[C"},
        {"End", Qt::Key_End, "\x1b[4~"},     {"Home", Qt::Key_Home, "\x1b[1~"},
        {"Delete", Qt::Key_Delete, "\x1b[3~"}, {"PageUp", Qt::Key_PageUp, "\x1b[5~"},
        {"PageDown", Qt::Key_PageDown, "\x1b[6~"},
    };
    // The name goes in front of the key's name, so the empty one for no modifier leaves "Up" as it
    // is and Ctrl gives "CtrlUp".
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
    } mods[] = {{"", None},          {"Shift", Shift},         {"Ctrl", Ctrl},
                {"Alt", Alt},        {"Keypad", Keypad},       {"CtrlShift", Ctrl | Shift},
                {"CtrlAlt", Ctrl | Alt}};
    for (const auto& t : table)
        for (const auto& m : mods) {
            // Ctrl+PgUp and Ctrl+PgDn move between the window's pages instead.
            const bool page = m.modifiers == Ctrl && (t.key == Qt::Key_PageUp || t.key == Qt::Key_PageDown);
            // Shift with PgUp, PgDn, Up and Down moves through the history.
            const bool history = m.modifiers == Shift && (t.key == Qt::Key_PageUp || t.key == Qt::Key_PageDown ||
                                                          t.key == Qt::Key_Up || t.key == Qt::Key_Down);
            // Both flags compare the whole modifier set, not one bit of it. Ctrl with PageUp gives
            // "CtrlPageUp", Page and no bytes; Ctrl+Shift with PageUp matches neither flag and
            // stays a Send of "\x1b[5~".
            cases.push_back({std::string(m.name) + t.name, t.key, m.modifiers,
                             page ? KeyAction::Page : history ? KeyAction::History : KeyAction::Send,
                             page || history ? "" : t.bytes});
        }
    // Cases that follow no common pattern. The Ctrl rows that send a control byte expect the low
    // five bits of the key's code: A is 0x41 and gives 0x01, the backslash is 0x5c and gives 0x1c.
    // A zero byte needs std::string("\0", 1), since the constructor from a C string would stop at
    // it and give an empty string. "\x1b" "0" is split because a hex escape takes in as many hex
    // digits as follow it.
    const KeyCase more[] = {
        {"Backspace", Qt::Key_Backspace, None, KeyAction::Send, "\x08"},
        {"Tab", Qt::Key_Tab, None, KeyAction::Send, "\x09"},
        {"Escape", Qt::Key_Escape, None, KeyAction::Send, "\x1b"},
        {"Insert", Qt::Key_Insert, None, KeyAction::Send, "\x1b[2~"},
        {"ShiftTabAsBacktab", Qt::Key_Backtab, Shift, KeyAction::Send, "\x1b[Z"},
        {"ShiftTab", Qt::Key_Tab, Shift, KeyAction::Send, "\x1b[Z"},
        {"F1", Qt::Key_F1, None, KeyAction::Send, "\x1bOP"},
        {"F2", Qt::Key_F2, None, KeyAction::Send, "\x1bOQ"},
        {"F3", Qt::Key_F3, None, KeyAction::Send, "\x1bOR"},
        {"F4", Qt::Key_F4, None, KeyAction::Send, "\x1bOS"},
        {"F5", Qt::Key_F5, None, KeyAction::Send, "\x1b[15~"},
        {"F6", Qt::Key_F6, None, KeyAction::Send, "\x1b[17~"},
        {"F7", Qt::Key_F7, None, KeyAction::Send, "\x1b[18~"},
        {"F8", Qt::Key_F8, None, KeyAction::Send, "\x1b[19~"},
        {"F9", Qt::Key_F9, None, KeyAction::Send, "\x1b[20~"},
        {"F10", Qt::Key_F10, None, KeyAction::Send, "\x1b[21~"},
        {"F11", Qt::Key_F11, None, KeyAction::Send, "\x1b[23~"},
        {"F12", Qt::Key_F12, None, KeyAction::Send, "\x1b[24~"},
        {"CtrlA", Qt::Key_A, Ctrl, KeyAction::Send, "\x01"},
        {"CtrlP", Qt::Key_P, Ctrl, KeyAction::Send, "\x10"},
        {"CtrlU", Qt::Key_U, Ctrl, KeyAction::Send, "\x15"},
        {"CtrlV", Qt::Key_V, Ctrl, KeyAction::Send, "\x16"},
        {"CtrlX", Qt::Key_X, Ctrl, KeyAction::Send, "\x18"},
        {"CtrlY", Qt::Key_Y, Ctrl, KeyAction::Send, "\x19"},
        {"CtrlZ", Qt::Key_Z, Ctrl, KeyAction::Send, "\x1a"},
        {"CtrlC", Qt::Key_C, Ctrl, KeyAction::Send, "\x03"},
        {"CtrlBracketLeft", Qt::Key_BracketLeft, Ctrl, KeyAction::Send, "\x1b"},
        {"CtrlBackslash", Qt::Key_Backslash, Ctrl, KeyAction::Send, "\x1c"},
        {"CtrlBracketRight", Qt::Key_BracketRight, Ctrl, KeyAction::Send, "\x1d"},
        {"CtrlCircum", Qt::Key_AsciiCircum, Ctrl | Shift, KeyAction::Send, "\x1e"},
        {"CtrlUnderscore", Qt::Key_Underscore, Ctrl | Shift, KeyAction::Send, "\x1f"},
        {"CtrlSpace", Qt::Key_Space, Ctrl, KeyAction::Send, std::string("\0", 1)},
        {"CtrlAt", Qt::Key_At, Ctrl | Shift, KeyAction::Send, std::string("\0", 1)},
        {"CtrlDigit", Qt::Key_1, Ctrl, KeyAction::None, ""},
        {"AltX", Qt::Key_X, Alt, KeyAction::Send, "\x1bx", QStringLiteral("x")},
        {"AltXWithoutText", Qt::Key_X, Alt, KeyAction::Send, "\x1bx"},
        {"AltShiftXWithoutText", Qt::Key_X, Alt | Shift, KeyAction::Send, "\x1bX"},
        {"AltTakesTheTypedText", Qt::Key_X, Alt | Shift, KeyAction::Send, "\x1bX", QStringLiteral("X")},
        {"AltDigitZero", Qt::Key_0, Alt, KeyAction::Send, "\x1b" "0", QStringLiteral("0")},
        // Page keys: for the window, never for the host.
        {"AltDigitIsAPage", Qt::Key_1, Alt, KeyAction::Page, "", QStringLiteral("1")},
        {"CtrlShiftLSelectsAll", Qt::Key_L, Ctrl | Shift, KeyAction::SelectAll, ""},
        // The toolbar's keys: never sent, left to the buttons; the board keeps Ctrl+letter.
        {"CtrlShiftOIsConnect", Qt::Key_O, Ctrl | Shift, KeyAction::None, ""},
        {"CtrlShiftXIsDisconnect", Qt::Key_X, Ctrl | Shift, KeyAction::None, ""},
        {"CtrlShiftSIsSites", Qt::Key_S, Ctrl | Shift, KeyAction::None, ""},
        {"CtrlShiftHIsAbout", Qt::Key_H, Ctrl | Shift, KeyAction::None, ""},
        {"CtrlOGoesToTheBoard", Qt::Key_O, Ctrl, KeyAction::Send, "\x0f"},
        {"CtrlSGoesToTheBoard", Qt::Key_S, Ctrl, KeyAction::Send, "\x13"},
        {"CtrlHGoesToTheBoard", Qt::Key_H, Ctrl, KeyAction::Send, "\x08"},
        {"CtrlLGoesToTheBoard", Qt::Key_L, Ctrl, KeyAction::Send, "\x0c"},
        {"CtrlShiftTNewPage", Qt::Key_T, Ctrl | Shift, KeyAction::Page, ""},
        {"CtrlShiftWClosePage", Qt::Key_W, Ctrl | Shift, KeyAction::Page, ""},
        {"CtrlShiftDDuplicate", Qt::Key_D, Ctrl | Shift, KeyAction::Page, ""},
        {"CtrlShiftRReconnect", Qt::Key_R, Ctrl | Shift, KeyAction::Page, ""},
        {"CtrlTabNextPage", Qt::Key_Tab, Ctrl, KeyAction::Page, ""},
        {"CtrlPageUpPreviousPage", Qt::Key_PageUp, Ctrl, KeyAction::Page, ""},
        {"CtrlShiftFSearches", Qt::Key_F, Ctrl | Shift, KeyAction::Search, ""},
        {"CtrlShiftEReadsTheArticle", Qt::Key_E, Ctrl | Shift, KeyAction::SaveArticle, ""},
        {"CtrlEGoesToTheBoard", Qt::Key_E, Ctrl, KeyAction::Send, "\x05"},
        {"CtrlFGoesToTheBoard", Qt::Key_F, Ctrl, KeyAction::Send, "\x06"},
        {"AltDot", Qt::Key_Period, Alt, KeyAction::Send, "\x1b.", QStringLiteral(".")},
        {"AltBig5Text", Qt::Key_unknown, Alt, KeyAction::Send, "\x1b\xa4\xa4", QString::fromUtf8("中")},
        {"AltControlText", Qt::Key_unknown, Alt, KeyAction::None, "", QStringLiteral("\x01")},
        {"CtrlAltLetterIsLeftToTheBox", Qt::Key_A, Ctrl | Alt, KeyAction::None, "", QStringLiteral("a")},
        {"PlainLetterIsLeftToTheBox", Qt::Key_A, None, KeyAction::None, "", QStringLiteral("a")},
        {"ShiftLetterIsLeftToTheBox", Qt::Key_A, Shift, KeyAction::None, "", QStringLiteral("A")},
        {"CtrlShiftCCopies", Qt::Key_C, Ctrl | Shift, KeyAction::Copy, ""},
        {"CtrlShiftACopiesWithColours", Qt::Key_A, Ctrl | Shift, KeyAction::CopyColour, ""},
        {"CtrlAltShiftAIsLeftToTheBox", Qt::Key_A, Ctrl | Alt | Shift, KeyAction::None, ""},
        {"CtrlInsertCopies", Qt::Key_Insert, Ctrl, KeyAction::Copy, ""},
        {"CtrlShiftVPastes", Qt::Key_V, Ctrl | Shift, KeyAction::Paste, ""},
        {"ShiftInsertPastes", Qt::Key_Insert, Shift, KeyAction::Paste, ""},
        {"CtrlShiftInsertSendsInsert", Qt::Key_Insert, Ctrl | Shift, KeyAction::Send, "\x1b[2~"},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    return cases;
}

// Holds no state: TranslateKey needs neither a window nor a connection, so each key is a quick
// test of its own.
class KeyTableTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTableTest, GivesItsActionAndBytes) {
    const KeyCase& c = GetParam();
    const KeyResult result = TranslateKey(c.key, c.modifiers, c.text);
    EXPECT_EQ(result.action, c.action);
    // Hex makes control bytes readable in a failure. Both conversions go by the string's length,
    // so the zero byte of Ctrl+Space shows as "00" and can't pass for an empty result.
    EXPECT_EQ(QByteArray::fromStdString(result.bytes).toHex(' '), QByteArray::fromStdString(c.bytes).toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTableTest, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return info.param.name; });

// --- keys through a real window to a loopback host ------------------------------

class KeyTest : public GuiTest {
protected:
    // The base class sets up first, then the form connects. A failed ASSERT_TRUE here makes
    // googletest skip the test's body, so the tests may take the connection for granted.
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
    }
    // The bytes a key (or anything else) sent, up to a marker typed after it,
    // so that bytes sent late or twice show up too.
    QByteArray SentBy(const std::function<void()>& action) { return ::SentBy(host, form->edt1(), action); }
    // Made anew with the fixture for each test, so bytes left over from one test can't turn up in
    // the next.
    LoopbackHost host;
};

// The ten cases run over one connection, so a key that leaves something behind in the box or in
// the session can also show up in the case after it.
TEST_F(KeyTest, KeysOfEachKindReachTheHostAndLeaveTheBoxEmpty) {
    // One of each kind the window handles differently: a table key, a
    // modified navigation key, a function key, a control byte, Alt with a
    // letter, a key the box would take for itself, and the copy key.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Empty where the window keeps the key to itself. The marker still has to arrive, so
        // "nothing sent" is a result and not a wait that ran out.
        QByteArray bytes;
    } cases[] = {
        {"Return", Qt::Key_Return, None, "\r"},       {"CtrlUp", Qt::Key_Up, Ctrl, "\x1b[A"},
        {"ShiftUpShowsTheHistory", Qt::Key_Up, Shift, ""}, {"ShiftPageUpShowsTheHistory", Qt::Key_PageUp, Shift, ""},
        {"F5", Qt::Key_F5, None, "\x1b[15~"},          {"CtrlA", Qt::Key_A, Ctrl, "\x01"},
        {"AltX", Qt::Key_X, Alt, "\x1bx"},             {"Backspace", Qt::Key_Backspace, None, "\x08"},
        {"CtrlShiftCCopies", Qt::Key_C, Ctrl | Shift, ""}, {"CtrlInsertCopies", Qt::Key_Insert, Ctrl, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1(), c.key, c.modifiers); }).toHex(' '), c.bytes.toHex(' '))
            << c.name;
        // The marker goes in through the same box, so this also shows that neither the key nor the
        // marker stays there as text.
        EXPECT_EQ(form->edt1()->text(), QString()) << c.name;
    }
    EXPECT_TRUE(ShownErrors().isEmpty());
}

// A toolbar key runs the button's command and reaches no host: 斷線's key
// closes the connection, and the host got nothing before the close.
TEST_F(KeyTest, ToolbarKeyRunsTheCommandAndSendsNothing) {
    // The tool tip is compared in the platform's own spelling of the shortcut, which differs
    // between systems.
    const QString key = QKeySequence(WindowKeys::Disconnect).toString(QKeySequence::NativeText);
    EXPECT_TRUE(form->btn2->toolTip().contains(key)) << form->btn2->toolTip().toStdString();
    // Drops what the host got while connecting, so that the check for no bytes covers this key
    // alone. SentBy would not do here: the key closes the connection, and a marker typed
    // afterwards could not reach the host.
    host.Forget();
    // The keys are written out and not taken from WindowKeys::Disconnect, so a change of that
    // constant makes this test fail.
    QTest::keyClick(form->edt1(), Qt::Key_X, Ctrl | Shift);
    // The close comes after all bytes sent before it on the stream, so once the host has seen it,
    // an empty "received" is final.
    ASSERT_TRUE(WaitFor([&] { return host.peerClosed; })) << "the host sees the close";
    EXPECT_FALSE(form->idt1()->Connected());
    EXPECT_EQ(host.received.toHex(' '), QByteArray());
    EXPECT_EQ(form->edt1()->text(), QString());
}

// The events are built by hand because the click helpers of QTest don't mark a press as a repeat.
// The first press (i = 0) is an ordinary one and the next two are repeats, with no release between
// them.
TEST_F(KeyTest, AutoRepeatSendsOncePerRepeat) {
    const QByteArray sent = SentBy([&] {
        for (int i = 0; i < 3; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), /*autorep=*/i > 0);
            QCoreApplication::sendEvent(form->edt1(), &press);
        }
    });
    EXPECT_EQ(sent, QByteArray("\x1b[B\x1b[B\x1b[B"));
}

// Checks the bytes and their order, first for one key and then for a run of keys with capitals, a
// space and punctuation; how many writes they take is not checked.
TEST_F(KeyTest, TypedTextGoesOutAtOnce) {
    EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1(), Qt::Key_A); }), QByteArray("a"));
    EXPECT_EQ(SentBy([&] { QTest::keyClicks(form->edt1(), QStringLiteral("Hi, there!")); }),
              QByteArray("Hi, there!"));
    EXPECT_EQ(form->edt1()->text(), QString());
}

// A commit string is finished text and goes out as Big5; preedit text is still being composed and
// must stay local until it is committed.
TEST_F(KeyTest, InputMethodCommitSendsBig5AndPreeditSendsNothing) {
    EXPECT_EQ(SentBy([&] {
                  QInputMethodEvent commit;
                  commit.setCommitString(QString::fromUtf8("中"));
                  QCoreApplication::sendEvent(form->edt1(), &commit);
              }).toHex(' '),
              QByteArray("a4 a4"));
    // The marker follows while the composition is still open, so typed text has to get through in
    // that state as well.
    EXPECT_EQ(SentBy([&] {
                  QInputMethodEvent preedit(QStringLiteral("zhong"), {});
                  QCoreApplication::sendEvent(form->edt1(), &preedit);
              }),
              QByteArray());
    // The composition ends in two characters at once: one write.
    host.Forget();
    // SendCount covers the whole connection, so only the difference counts. The event is sent
    // without SentBy, whose marker would add a write of its own.
    const std::size_t writesBefore = form->idt1()->SendCount();
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("中文"));
    QCoreApplication::sendEvent(form->edt1(), &commit);
    // Waits for the two bytes of the second character, so the full text is there before it is
    // compared.
    ASSERT_TRUE(host.WaitForEnd("\xa4\xe5"));
    EXPECT_EQ(host.received.toHex(' '), QByteArray("a4 a4 a4 e5"));
    EXPECT_EQ(form->idt1()->SendCount() - writesBefore, 1u);
}

// Text the board reads in Big5-UAO, whichever way it reaches the box.
enum class Way { Typed, Committed, Pasted };

// One text, the way it enters the box and the bytes the host must get, so that typing, committing
// and pasting are held to the same conversion.
struct UaoTextCase {
    const char* name;
    Way way;
    QString text;
    QByteArray bytes;
};

void PrintTo(const UaoTextCase& c, std::ostream* out) { *out << c.name; }

// Each character outside ASCII becomes two bytes, half-width kana included, while ASCII stays one.
// The kaomoji has five of the first kind and two brackets, 12 bytes in all.
const UaoTextCase UaoTextCases[] = {
    {"TypedHeart", Way::Typed, QStringLiteral("♥"), "\x9d\xde"},
    {"CommittedHiragana", Way::Committed, QStringLiteral("こんにちは"), "\xc6\xf9\xc7\x7a\xc7\x52\xc7\x48\xc7\x56"},
    {"CommittedHalfwidthKana", Way::Committed, QStringLiteral("ｶﾀ"), "\xc8\xd5\xc8\xdf"},
    {"PastedSimplified", Way::Pasted, QStringLiteral("简体"), "\x8a\xe9\xca\x5e"},
    {"PastedKaomoji", Way::Pasted, QStringLiteral("ヽ(ﾟ▽ﾟ)ノ"), "\xc6\xda(\xc8\xfe\xa1\xbe\xc8\xfe)\xc7\xca"},
};

// KeyTest is already a googletest fixture, so only the parameter interface is added; TestWithParam
// would bring in the Test base class a second time.
class UaoTextTest : public KeyTest, public ::testing::WithParamInterface<UaoTextCase> {};

TEST_P(UaoTextTest, GoesOutAsUaoBytes) {
    const UaoTextCase& c = GetParam();
    const QByteArray sent = SentBy([&] {
        switch (c.way) {
        case Way::Typed: {
            // No Qt key stands for such a character, so the event carries it as text under
            // Key_unknown, and the box has to go by the text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, None, c.text);
            QCoreApplication::sendEvent(form->edt1(), &press);
            break;
        }
        case Way::Committed: {
            QInputMethodEvent commit;
            commit.setCommitString(c.text);
            QCoreApplication::sendEvent(form->edt1(), &commit);
            break;
        }
        case Way::Pasted:
            // The clipboard has to be filled before the key, which pastes what it holds at that
            // moment.
            QGuiApplication::clipboard()->setText(c.text);
            QTest::keyClick(form->edt1(), Qt::Key_V, Ctrl | Shift);
            break;
        }
    });
    EXPECT_EQ(sent.toHex(' '), c.bytes.toHex(' '));
    EXPECT_EQ(form->edt1()->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(Text, UaoTextTest, ::testing::ValuesIn(UaoTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both paste keys must do the same: turn LF and CR LF each into one CR, replace a character
// without a code by "?", and hand the result over in a single write.
TEST_F(KeyTest, PasteKeysSendTheClipboardInOneWriteWithCarriageReturns) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } pasteKeys[] = {{"CtrlShiftV", Qt::Key_V, Ctrl | Shift}, {"ShiftInsert", Qt::Key_Insert, Shift}};
    for (const auto& k : pasteKeys) {
        clipboard->setText(QString::fromUtf8("第一行\nline two\r\nend 😀"));
        // Clears the first key's bytes, which would otherwise already end in "end ?" and satisfy
        // the wait for the second key at once.
        host.Forget();
        const std::size_t writesBefore = form->idt1()->SendCount();
        QTest::keyClick(form->edt1(), k.key, k.modifiers);
        const QByteArray expected = "\xb2\xc4\xa4\x40\xa6\xe6\rline two\rend ?";
        ASSERT_TRUE(host.WaitForEnd("end ?")) << k.name;
        EXPECT_EQ(host.received.toHex(' '), expected.toHex(' ')) << k.name;
        // The paste is sent without a marker, so the write counted here can only be its own.
        EXPECT_EQ(form->idt1()->SendCount() - writesBefore, 1u) << k.name;
        EXPECT_EQ(form->edt1()->text(), QString()) << k.name;
    }
    // Ctrl+V is the control byte, not a paste.
    EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1(), Qt::Key_V, Ctrl); }), QByteArray("\x16"));
}

// The same coloured text is pasted under each escape mode. Only what becomes of ESC differs: 0x15,
// 0x1b or nothing. The line feed still becomes CR and the emoji "?".
TEST_F(KeyTest, PasteSendsEscAsTheSiteSaysAndCountsCharactersWithoutACode) {
    const struct {
        const char* name;
        PasteEscape escape;
        QByteArray bytes;
    } modes[] = {
        {"CtrlU", PasteEscape::CtrlU, "\x15[1;31m\xa4\xa4\x15[m\r?"},
        {"Esc", PasteEscape::Esc, "\x1b[1;31m\xa4\xa4\x1b[m\r?"},
        {"Strip", PasteEscape::Strip, "[1;31m\xa4\xa4[m\r?"},
    };
    QLabel* status = form->findChild<QLabel*>(QStringLiteral("statusLine"));
    // Stops the test here if the label isn't found, since the loop below uses the pointer.
    ASSERT_NE(status, nullptr);
    for (const auto& m : modes) {
        // Set on the live session, so the next paste must follow the new mode without a reconnect.
        form->CurrentSession()->options.pasteEscape = m.escape;
        QGuiApplication::clipboard()->setText(QString::fromUtf8("\x1b[1;31m中\x1b[m\n😀"));
        EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1(), Qt::Key_Insert, Shift); }).toHex(' '), m.bytes.toHex(' '))
            << m.name;
        // isVisibleTo asks whether the label would show along with the form, so the answer doesn't
        // depend on the form itself being on the screen.
        EXPECT_TRUE(status->isVisibleTo(form)) << m.name;
        // The emoji takes two UTF-16 units in a QString but counts as one character, hence 1. The
        // message must come up although the paste itself went through.
        EXPECT_EQ(status->text(), PasteUnmappableText(1)) << m.name;
    }
}

// Covers a long paste that runs to its end and one that Esc cuts short. The first one's progress
// text goes away when it is done; the second leaves a message saying how far it got.
TEST_F(KeyTest, LongPasteGoesInPiecesWithItsProgressAndEscStopsIt) {
    QLabel* status = form->findChild<QLabel*>(QStringLiteral("statusLine"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisibleTo(form)) << "shown only with something to say";
    // Whole: every byte in order, in more than one write.
    const QString big = QString::fromUtf8("中").repeated(1500) + QStringLiteral("END");
    // 1500 characters of two bytes each and "END" make 3003 bytes. In pieces of 1024 that is 1024
    // + 1024 + 955, the three writes expected below.
    QGuiApplication::clipboard()->setText(big);
    host.Forget();
    const std::size_t writesBefore = form->idt1()->SendCount();
    QTest::keyClick(form->edt1(), Qt::Key_Insert, Shift);
    // Read straight after the key: the first piece has gone by then, and the others wait for the
    // event loop.
    EXPECT_TRUE(status->text().startsWith(QString::fromUtf8("貼上中 1024 / 3003"))) << status->text().toStdString();
    ASSERT_TRUE(host.WaitForEnd("END"));
    EXPECT_EQ(host.received, QByteArray("\xa4\xa4").repeated(1500) + "END");
    EXPECT_EQ(form->idt1()->SendCount() - writesBefore, 3u);
    EXPECT_FALSE(status->isVisibleTo(form));

    // Stopped: Esc ends it after the first piece and goes nowhere itself.
    QGuiApplication::clipboard()->setText(QString(20000, u'a'));
    // Esc comes right behind the paste key, before the second piece. The marker then shows that
    // neither the rest of the text nor the Esc itself was sent.
    const QByteArray sent = SentBy([&] {
        QTest::keyClick(form->edt1(), Qt::Key_Insert, Shift);
        QTest::keyClick(form->edt1(), Qt::Key_Escape);
    });
    EXPECT_EQ(sent, QByteArray(PastePacer::ChunkBytes, 'a'));
    // The progress is counted in bytes; each "a" is one byte, so the total is 20000.
    EXPECT_EQ(status->text(), PasteStoppedText(PastePacer::ChunkBytes, 20000));
    // With no paste under way, Esc is the host's again.
    EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1(), Qt::Key_Escape); }), QByteArray("\x1b"));
}

// Several lines or control characters ask first: 取消 sends nothing, 貼上
// sends the text with its control characters in caret form, or as they are
// when the paste was asked raw; one plain line goes without a question.
TEST_F(KeyTest, APasteOfSeveralLinesOrControlsAsksFirst) {
    const struct {
        const char* name;
        QString text;
        bool raw;
        bool asked;
        // The button to press, true for 貼上; without effect in a case where no question comes up.
        bool answer;
        QByteArray sent;
    } cases[] = {
        {"OneLineGoesAtOnce", QStringLiteral("plain"), false, false, true, "plain"},
        {"LinesAskAndGo", QStringLiteral("one\ntwo"), false, true, true, "one\rtwo"},
        {"CancelSendsNothing", QStringLiteral("one\ntwo"), false, true, false, ""},
        {"ControlsAskAndGoVisible", QStringLiteral("a\x03z\x7f"), false, true, true, "a^Cz^?"},
        {"RawGoesAsItIs", QStringLiteral("a\x03z\x7f"), true, true, true, "a\x03z\x7f"},
    };
    form->ts1()->pasteQuestions = {1, true};  // every paste of more than one line asks
    for (const auto& c : cases) {
        QObject context;  // a question left unasked is not answered for the next case
        bool asked = false;
        // Set up before the paste, because the box appears while SentBy runs its action and
        // nothing else would answer it.
        WhenModal<QMessageBox>(&context, QStringLiteral("pasteQuestion"), [&](QMessageBox& box) {
            asked = true;
            box.button(c.answer ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // Calls PasteText directly so that a case can choose the raw form.
        EXPECT_EQ(SentBy([&] { form->ts1()->PasteText(c.text, c.raw); }), c.sent) << c.name;
        // Checked apart from the bytes: a plain line that was wrongly asked about and then
        // confirmed would still send the right text.
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

// Shows that conversion leaves room for the event loop, that Esc ends such a paste, and that a
// text one character over the limit is refused whole with a single message.
TEST_F(KeyTest, APasteConvertsPieceByPieceAndOnePastTheBoundIsRefused) {
    // Only the first piece is converted before the window goes on.
    const QString big(3 * PasteConversion::PieceChars, u'z');
    // The text is three pieces long, so the call returns with two still to convert. Until they are
    // done the session counts as pasting, but the pacer has nothing to send.
    form->ts1()->PasteText(big);
    EXPECT_TRUE(form->CurrentSession()->Pasting());
    EXPECT_EQ(form->CurrentSession()->pastePacer->Total(), 0) << "it goes once converted whole";
    // The event loop runs during the wait and converts the rest. "z" is one byte, so the byte
    // total equals the number of characters.
    ASSERT_TRUE(WaitFor([&] { return form->CurrentSession()->pastePacer->Total() == big.size(); }));
    QTest::keyClick(form->edt1(), Qt::Key_Escape);
    EXPECT_FALSE(form->CurrentSession()->Pasting());
    // Empties the list so that the count below is the refusal's alone.
    ShownErrors().clear();
    EXPECT_EQ(SentBy([&] { form->ts1()->PasteText(QString(MaxPasteChars + 1, u'x')); }), QByteArray());
    ASSERT_EQ(ShownErrors().size(), 1);
    EXPECT_TRUE(ShownErrors().front().startsWith(PasteTooLongText(MaxPasteChars + 1)));
}

// The "a" stands in its own literal because it is a hex digit and would otherwise be read as part
// of the escape before it.
TEST_F(KeyTest, DoubleByteKeysGoOverAWholeCharacterWhenTheSiteAsks) {
    // 中 in columns 0-1, "a" in column 2, the cursor on the "a".
    host.Send("\x1b[2J\x1b[1;1H\xa4\xa4" "a\x1b[1;3H");
    // The sequence counts columns from 1 and the screen from 0, so "1;3H" is cursorCol 2. Both
    // values are awaited because the data may arrive in parts.
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[0] == 3 && form->screen().cursorCol == 2; }));
    // Left and Backspace go by the cells before the cursor, the pair in columns 0-1, and double.
    // Right and Delete go by the cell under it, the single "a", and don't. All cases rely on the
    // cursor staying in column 2.
    const struct {
        const char* name;
        bool doubleByteKeys;
        Qt::Key key;
        QByteArray bytes;
    } cases[] = {
        {"LeftOff", false, Qt::Key_Left, "\x1b[D"},
        {"BackspaceOff", false, Qt::Key_Backspace, "\x08"},
        {"LeftOverThePair", true, Qt::Key_Left, "\x1b[D\x1b[D"},
        {"BackspaceOverThePair", true, Qt::Key_Backspace, "\x08\x08"},
        {"RightOverASingleByte", true, Qt::Key_Right, "\x1b[C"},
        {"DeleteOfASingleByte", true, Qt::Key_Delete, "\x1b[3~"},
    };
    for (const auto& c : cases) {
        form->CurrentSession()->options.doubleByteKeys = c.doubleByteKeys;
        // Counted inside the action, so the write of the marker that follows is left out.
        std::size_t writes = 0;
        EXPECT_EQ(SentBy([&] {
                      const std::size_t before = form->idt1()->SendCount();
                      QTest::keyClick(form->edt1(), c.key);
                      writes = form->idt1()->SendCount() - before;
                  }).toHex(' '),
                  c.bytes.toHex(' '))
            << c.name;
        // A board that cancels a doubled key only when both come in one read gets them in one write.
        EXPECT_EQ(writes, 1u) << c.name;
    }
}

// In Qt, Tab by default moves the focus to the next widget; here it belongs to the host, so the
// box has to keep the focus. The bytes are ignored, as the key table covers them.
TEST_F(KeyTest, TabDoesNotMoveTheFocus) {
    form->activateWindow();
    form->edt1()->setFocus();
    SentBy([&] { QTest::keyClick(form->edt1(), Qt::Key_Tab); });
    // The form's focusWidget is the child that last took the focus, and it can be asked even if
    // the window isn't the active one.
    EXPECT_EQ(form->focusWidget(), form->edt1());
}

// Uses no fixture, since those tests connect first. A letter, a table key and Backspace each go to
// a window with no host: they must raise no error, and the letters must not pile up in the box to
// be sent later.
TEST(KeysBeforeConnecting, AreDroppedAndTheBoxStaysUsable) {
    TForm1 window;
    QTest::keyClicks(window.edt1(), QStringLiteral("abc"));
    QTest::keyClick(window.edt1(), Qt::Key_Up);
    QTest::keyClick(window.edt1(), Qt::Key_Backspace);
    EXPECT_EQ(window.edt1()->text(), QString());
    EXPECT_TRUE(ShownErrors().isEmpty());
}

}  // namespace
