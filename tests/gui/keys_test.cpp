// Keys and text from the input box to a loopback host: every key of the
// tables with its modifiers, typed and committed text, paste, and what is
// kept away from the box.
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <ostream>
#include <string>
#include <vector>

#include "app_input_box.h"
#include "gui_support.h"

namespace {

struct KeyCase {
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QByteArray bytes;
};

const Qt::KeyboardModifiers None = Qt::NoModifier;
const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;
const Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;

std::vector<KeyCase> KeyCases() {
    std::vector<KeyCase> cases;
    // Enter and the navigation keys: the same bytes whatever the modifiers.
    const struct {
        const char* name;
        Qt::Key key;
        QByteArray bytes;
    } table[] = {
        {"Return", Qt::Key_Return, "\r"},    {"KeypadEnter", Qt::Key_Enter, "\r"},
        {"Up", Qt::Key_Up, "\x1b[A"},        {"Left", Qt::Key_Left, "\x1b[D"},
        {"Down", Qt::Key_Down, "\x1b[B"},    {"Right", Qt::Key_Right, "\x1b[C"},
        {"End", Qt::Key_End, "\x1b[4~"},     {"Home", Qt::Key_Home, "\x1b[1~"},
        {"Delete", Qt::Key_Delete, "\x1b[3~"}, {"PageUp", Qt::Key_PageUp, "\x1b[5~"},
        {"PageDown", Qt::Key_PageDown, "\x1b[6~"},
    };
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
    } mods[] = {{"", None}, {"Shift", Shift}, {"Ctrl", Ctrl}, {"Alt", Alt}, {"Keypad", Keypad}};
    for (const auto& t : table)
        for (const auto& m : mods) cases.push_back({std::string(m.name) + t.name, t.key, m.modifiers, t.bytes});
    const KeyCase board[] = {
        {"Backspace", Qt::Key_Backspace, None, "\x08"},
        {"Tab", Qt::Key_Tab, None, "\x09"},
        {"Escape", Qt::Key_Escape, None, "\x1b"},
        {"Insert", Qt::Key_Insert, None, "\x1b[2~"},
        {"ShiftTabAsBacktab", Qt::Key_Backtab, Shift, "\x1b[Z"},
        {"ShiftTab", Qt::Key_Tab, Shift, "\x1b[Z"},
        {"F1", Qt::Key_F1, None, "\x1bOP"},
        {"F2", Qt::Key_F2, None, "\x1bOQ"},
        {"F3", Qt::Key_F3, None, "\x1bOR"},
        {"F4", Qt::Key_F4, None, "\x1bOS"},
        {"F5", Qt::Key_F5, None, "\x1b[15~"},
        {"F6", Qt::Key_F6, None, "\x1b[17~"},
        {"F7", Qt::Key_F7, None, "\x1b[18~"},
        {"F8", Qt::Key_F8, None, "\x1b[19~"},
        {"F9", Qt::Key_F9, None, "\x1b[20~"},
        {"F10", Qt::Key_F10, None, "\x1b[21~"},
        {"F11", Qt::Key_F11, None, "\x1b[23~"},
        {"F12", Qt::Key_F12, None, "\x1b[24~"},
        {"CtrlA", Qt::Key_A, Ctrl, "\x01"},
        {"CtrlP", Qt::Key_P, Ctrl, "\x10"},
        {"CtrlU", Qt::Key_U, Ctrl, "\x15"},
        {"CtrlV", Qt::Key_V, Ctrl, "\x16"},
        {"CtrlX", Qt::Key_X, Ctrl, "\x18"},
        {"CtrlY", Qt::Key_Y, Ctrl, "\x19"},
        {"CtrlZ", Qt::Key_Z, Ctrl, "\x1a"},
        {"CtrlC", Qt::Key_C, Ctrl, "\x03"},
        {"CtrlShiftA", Qt::Key_A, Ctrl | Shift, "\x01"},
        {"CtrlBracketLeft", Qt::Key_BracketLeft, Ctrl, "\x1b"},
        {"CtrlBackslash", Qt::Key_Backslash, Ctrl, "\x1c"},
        {"CtrlBracketRight", Qt::Key_BracketRight, Ctrl, "\x1d"},
        {"CtrlCircum", Qt::Key_AsciiCircum, Ctrl | Shift, "\x1e"},
        {"CtrlUnderscore", Qt::Key_Underscore, Ctrl | Shift, "\x1f"},
        {"CtrlSpace", Qt::Key_Space, Ctrl, QByteArray("\0", 1)},
        {"CtrlAt", Qt::Key_At, Ctrl | Shift, QByteArray("\0", 1)},
        {"AltX", Qt::Key_X, Alt, "\x1bx"},
        {"AltDigit", Qt::Key_1, Alt, "\x1b" "1"},
        {"AltDot", Qt::Key_Period, Alt, "\x1b."},
    };
    cases.insert(cases.end(), std::begin(board), std::end(board));
    return cases;
}

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
    }
    // The bytes a key (or anything else) sent, up to a marker typed after it,
    // so that bytes sent late or twice show up too.
    QByteArray SentBy(const std::function<void()>& action) { return ::SentBy(host, form->edt1, action); }
    LoopbackHost host;
};

class KeyTableTest : public KeyTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTableTest, SendsItsBytesAndLeavesTheBoxEmpty) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1, c.key, c.modifiers); }).toHex(' '), c.bytes.toHex(' '));
    EXPECT_EQ(form->edt1->text(), QString());
    EXPECT_TRUE(ShownErrors().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTableTest, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(KeyTest, AutoRepeatSendsOncePerRepeat) {
    const QByteArray sent = SentBy([&] {
        for (int i = 0; i < 3; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), /*autorep=*/i > 0);
            QCoreApplication::sendEvent(form->edt1, &press);
        }
    });
    EXPECT_EQ(sent, QByteArray("\x1b[B\x1b[B\x1b[B"));
}

TEST_F(KeyTest, AltTakesTheTextTheKeyTypes) {
    const QByteArray sent = SentBy([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Alt | Shift, QStringLiteral("X"));
        QCoreApplication::sendEvent(form->edt1, &press);
    });
    EXPECT_EQ(sent, QByteArray("\x1bX"));
}

TEST_F(KeyTest, TypedTextGoesOutAtOnce) {
    EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1, Qt::Key_A); }), QByteArray("a"));
    EXPECT_EQ(SentBy([&] { QTest::keyClicks(form->edt1, QStringLiteral("Hi, there!")); }),
              QByteArray("Hi, there!"));
    EXPECT_EQ(form->edt1->text(), QString());
}

TEST_F(KeyTest, InputMethodCommitSendsBig5AndPreeditSendsNothing) {
    EXPECT_EQ(SentBy([&] {
                  QInputMethodEvent commit;
                  commit.setCommitString(QString::fromUtf8("中"));
                  QCoreApplication::sendEvent(form->edt1, &commit);
              }).toHex(' '),
              QByteArray("a4 a4"));
    EXPECT_EQ(SentBy([&] {
                  QInputMethodEvent preedit(QStringLiteral("zhong"), {});
                  QCoreApplication::sendEvent(form->edt1, &preedit);
              }),
              QByteArray());
    // The composition ends in two characters at once: one write.
    host.Forget();
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("中文"));
    QCoreApplication::sendEvent(form->edt1, &commit);
    ASSERT_TRUE(host.WaitForEnd("\xa4\xe5"));
    EXPECT_EQ(host.received.toHex(' '), QByteArray("a4 a4 a4 e5"));
    EXPECT_EQ(host.reads.size(), 1);
}

TEST_F(KeyTest, PasteKeysSendTheClipboardInOneWriteWithCarriageReturns) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } pasteKeys[] = {{"CtrlShiftV", Qt::Key_V, Ctrl | Shift}, {"ShiftInsert", Qt::Key_Insert, Shift}};
    for (const auto& k : pasteKeys) {
        clipboard->setText(QString::fromUtf8("第一行\nline two\r\nend 😀"));
        host.Forget();
        QTest::keyClick(form->edt1, k.key, k.modifiers);
        const QByteArray expected = "\xb2\xc4\xa4\x40\xa6\xe6\rline two\rend ?";
        ASSERT_TRUE(host.WaitForEnd("end ?")) << k.name;
        EXPECT_EQ(host.received.toHex(' '), expected.toHex(' ')) << k.name;
        EXPECT_EQ(host.reads.size(), 1) << k.name;
        EXPECT_EQ(form->edt1->text(), QString()) << k.name;
    }
    // Ctrl+V is the control byte, not a paste.
    EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1, Qt::Key_V, Ctrl); }), QByteArray("\x16"));
}

TEST_F(KeyTest, CopyKeysSendNothing) {
    EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1, Qt::Key_C, Ctrl | Shift); }), QByteArray());
    EXPECT_EQ(SentBy([&] { QTest::keyClick(form->edt1, Qt::Key_Insert, Ctrl); }), QByteArray());
}

TEST_F(KeyTest, TabDoesNotMoveTheFocus) {
    form->activateWindow();
    form->edt1->setFocus();
    SentBy([&] { QTest::keyClick(form->edt1, Qt::Key_Tab); });
    EXPECT_EQ(form->focusWidget(), form->edt1);
}

TEST(KeysBeforeConnecting, AreDroppedAndTheBoxStaysUsable) {
    TForm1 window;
    QTest::keyClicks(window.edt1, QStringLiteral("abc"));
    QTest::keyClick(window.edt1, Qt::Key_Up);
    QTest::keyClick(window.edt1, Qt::Key_Backspace);
    EXPECT_EQ(window.edt1->text(), QString());
    EXPECT_TRUE(ShownErrors().isEmpty());
}

}  // namespace
