// The screen as screen readers get it, on a desktop of the test's own: an X
// server, a session bus and the accessibility bus with its launcher, started
// as a screen reader's desktop has them. Through Qt's accessibility API: the
// terminal object, its text, offsets, caret, selection and the events a
// host's echo and a cleared screen send. From outside, over AT-SPI: the
// built client on the demo board, read with pyatspi as a screen reader reads.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "accessibility/screen_access.h"
#include "app/app_error_box.h"
#include "app/app_keys.h"
#include "gui/gui_support.h"
#include "private_desktop.h"
#include "server_programs.h"
#include "telnet/telnet_processor.h"
#include "terminal/interpreter.h"

namespace {

constexpr int StartWaitMs = 30000;
const char* const Launcher = "/usr/libexec/at-spi-bus-launcher";
const char* const Python = "/usr/bin/python3";  // Debian's, which has pyatspi

// The desktop: X server, session bus and the accessibility bus's launcher,
// which says a screen reader runs (as a screen reader does when it starts),
// all in a temporary folder and ended with the tests.
class Desktop : public ::testing::Environment {
public:
    void SetUp() override {
        missing = PrivateDesktop::Missing({{"Xvfb", "xvfb"},
                                           {"dbus-daemon", "dbus-daemon"},
                                           {"dbus-send", "dbus-bin"},
                                           {Launcher, "at-spi2-core"},
                                           {"xdotool", "xdotool"},
                                           {Python, "python3"}});
        if (QProcess::execute(QString::fromLatin1(Python), {"-c", "import pyatspi"}) != 0)
            missing += QStringLiteral("pyatspi is missing: install the Debian package python3-pyatspi; ");
        if (!missing.isEmpty()) return;
        // Set by hand, this would bring in another accessibility bus than the desktop's.
        qunsetenv("AT_SPI_BUS_ADDRESS");
        qunsetenv("QT_QPA_PLATFORM");  // the programs started here choose xcb themselves
        if (!desk.Start() || !StartLauncher()) {
            problem = desk.problem;
            return;
        }
        environment = desk.environment;
        // Qt reads the screen reader's flag once, as it starts, and a busy
        // machine can make it miss the answer; what is tested here is what
        // the client gives over the bus once Qt is on it.
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        qputenv("QT_QPA_PLATFORM", "xcb");
        application = MakeTestApplication();
    }
    void TearDown() override {
        application.reset();
        PrivateDesktop::End(launcher);
        desk.Stop();
    }

    QString missing;  // what the desktop needs and cannot find
    QString problem;  // why it could not start otherwise; empty when it did
    QProcessEnvironment environment;

private:
    bool StartLauncher() {
        // Qt uses the accessibility bus only when its launcher is on the
        // session bus as the program starts, and only while it says a screen
        // reader runs.
        launcher.setProcessEnvironment(desk.environment);
        launcher.setStandardOutputFile(QProcess::nullDevice());
        launcher.setStandardErrorFile(QProcess::nullDevice());
        launcher.start(QString::fromLatin1(Launcher), {"--launch-immediately", "--a11y=1", "--screen-reader=1"});
        QDeadlineTimer deadline(PrivateDesktop::StartWaitMs);
        for (;;) {
            QProcess ask;
            ask.setProcessEnvironment(desk.environment);
            ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus.GetAddress"});
            ask.waitForFinished(StartWaitMs);
            if (ask.readAllStandardOutput().contains("unix:")) return true;
            if (deadline.hasExpired()) return desk.Fail("wait for the accessibility bus");
            QThread::msleep(100);
        }
    }
    PrivateDesktop desk;
    QProcess launcher;
    std::unique_ptr<ZbbsApplication> application;
};

Desktop* const desktop = static_cast<Desktop*>(::testing::AddGlobalTestEnvironment(new Desktop));

// What Qt's accessibility sent, as the screen reader's side would get it.
struct Sent {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QObject* object = nullptr;
    int position = -1;
    QString removed;
    QString inserted;
    int caret = -1;
    int selectionEnd = -1;  // a selection's; its start in `position`
};
std::vector<Sent>& SentEvents() {
    static std::vector<Sent> events;
    return events;
}

void RecordEvent(QAccessibleEvent* event) {
    Sent sent;
    sent.type = event->type();
    sent.object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        sent.position = e->changePosition();
        sent.inserted = e->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        sent.position = e->changePosition();
        sent.removed = e->textRemoved();
        break;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        sent.position = e->changePosition();
        sent.removed = e->textRemoved();
        sent.inserted = e->textInserted();
        break;
    }
    case QAccessible::TextCaretMoved:
        sent.caret = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        sent.position = e->selectionStart();
        sent.selectionEnd = e->selectionEnd();
        break;
    }
    default:
        break;
    }
    SentEvents().push_back(sent);
}

// An event a screen reader speaks from: a change of the text, the caret, the
// selection or the name.
bool Speaks(const Sent& sent) {
    switch (sent.type) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::NameChanged:
        return true;
    default:
        return false;
    }
}

class ScreenReaderTest : public GuiTest {
protected:
    void SetUp() override {
        if (!desktop->missing.isEmpty()) {
            FAIL() << desktop->missing.toStdString();
        }
        ASSERT_TRUE(desktop->problem.isEmpty()) << desktop->problem.toStdString();
        ASSERT_TRUE(WaitFor([] { return QAccessible::isActive(); }, StartWaitMs))
            << "wait for Qt to take the accessibility bus";
        SentEvents().clear();
        QAccessible::installUpdateHandler(RecordEvent);
        GuiTest::SetUp();
        ASSERT_TRUE(ConnectTo(host));
    }
    void TearDown() override {
        GuiTest::TearDown();
        QAccessible::installUpdateHandler(nullptr);
    }

    QAccessibleInterface* Terminal() const { return QAccessible::queryAccessibleInterface(form->PaintBox1()); }
    QAccessibleTextInterface* Text() const { return Terminal()->textInterface(); }
    QString WholeText() const { return Text()->text(0, Text()->characterCount()); }
    // Sends a screen as the reply to a key (so the caret stays on the host
    // cursor) and waits until it shows, the cursor where it leaves it, and
    // screen readers were told of it.
    void ShowScreen(const QByteArray& bytes, int cursorRow, int cursorCol) {
        form->ts1()->PaintBox1Access->KeySent();
        host.Send(bytes);
        ASSERT_TRUE(WaitFor([&] {
            return form->screen().cursorRow == cursorRow && form->screen().cursorCol == cursorCol &&
                   !form->ts1()->PaintBox1Access->Waiting();
        })) << "wait for the screen";
    }
    // The first event of `type` for the screen recorded from `from` on, once it came.
    std::optional<Sent> WaitForEvent(QAccessible::Event type, std::size_t from = 0) {
        std::optional<Sent> found;
        WaitFor([&] {
            for (std::size_t i = from; i < SentEvents().size(); ++i)
                if (SentEvents()[i].type == type && SentEvents()[i].object == form->PaintBox1()) {
                    found = SentEvents()[i];
                    return true;
                }
            return false;
        });
        return found;
    }

    LoopbackHost host;
    // Row 0 a title, row 2 "ab中文cd" with the cursor on 文.
    const QByteArray screen = "\x1b[H\x1b[2J\xc5\x77\xaa\xef zbbs\x1b[3;1Hab\xa4\xa4\xa4\xe5" "cd\x1b[3;5H";
    const QString screenText = QString::fromUtf8("歡迎 zbbs\n\nab中文cd") + QString(21, u'\n');
};

TEST_F(ScreenReaderTest, TerminalReadsTheScreenCharacterByCharacter) {
    ShowScreen(screen, 2, 4);
    QAccessibleInterface* terminal = Terminal();
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->role(), QAccessible::Terminal);
    EXPECT_EQ(terminal->text(QAccessible::Name), form->pgc1->tabText(form->pgc1->currentIndex()));
    ASSERT_NE(terminal->textInterface(), nullptr);
    EXPECT_EQ(WholeText(), screenText);
    EXPECT_EQ(Text()->characterCount(), screenText.size());

    const int row2 = screenText.indexOf(u'a');
    EXPECT_EQ(Text()->cursorPosition(), row2 + 3) << "the caret on 文, the host cursor's character";
    int start = -1, end = -1;
    EXPECT_EQ(Text()->textAtOffset(row2 + 2, QAccessible::CharBoundary, &start, &end), QString::fromUtf8("中"));
    EXPECT_EQ(end - start, 1) << "a double-byte character is one character";
    EXPECT_EQ(Text()->textAtOffset(row2 + 2, QAccessible::WordBoundary, &start, &end), QString::fromUtf8("ab中文cd"));
    EXPECT_EQ(Text()->textAtOffset(row2, QAccessible::LineBoundary, &start, &end), QString::fromUtf8("ab中文cd\n"));
    EXPECT_EQ(Text()->textAfterOffset(0, QAccessible::LineBoundary, &start, &end), QStringLiteral("\n"));
    EXPECT_EQ(Text()->textBeforeOffset(row2, QAccessible::LineBoundary, &start, &end), QStringLiteral("\n"));

    // 中 fills columns 2 and 3 of row 2; 'c' after it column 6.
    const CellGeometry cells = form->ScreenCells();
    const QPoint origin = form->PaintBox1()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(Text()->characterRect(row2 + 2),
              QRect(origin + QPoint(2 * cells.cellWidth, 2 * cells.rowPitch), QSize(2 * cells.cellWidth, cells.rowPitch)));
    EXPECT_EQ(Text()->characterRect(row2 + 4).topLeft(), origin + QPoint(6 * cells.cellWidth, 2 * cells.rowPitch));
    const QPoint rightHalf = origin + QPoint(3 * cells.cellWidth + 1, 2 * cells.rowPitch + 1);
    EXPECT_EQ(Text()->offsetAtPoint(rightHalf), row2 + 2);
}

TEST_F(ScreenReaderTest, SelectionIsATextSelectionBothWays) {
    ShowScreen(screen, 2, 4);
    const int row2 = screenText.indexOf(u'a');
    EXPECT_EQ(Text()->selectionCount(), 0);
    form->SelectCells({{2, 2}, {2, 5}});
    ASSERT_EQ(Text()->selectionCount(), 1);
    int start = -1, end = -1;
    Text()->selection(0, &start, &end);
    EXPECT_EQ(screenText.mid(start, end - start), QString::fromUtf8("中文"));
    ASSERT_TRUE(WaitForEvent(QAccessible::TextSelectionChanged)) << "the selection's change is told";

    Text()->setSelection(0, row2 + 1, row2 + 3);  // "b中"
    ASSERT_TRUE(form->HasSelection());
    EXPECT_EQ(form->Selection(), (CellRange{{2, 1}, {2, 3}}));
    EXPECT_EQ(form->SelectedText(), QString::fromUtf8("b中"));
    Text()->removeSelection(0);
    EXPECT_FALSE(form->HasSelection());
}

TEST_F(ScreenReaderTest, EchoedKeyIsAnInsertAndTheCaretFollows) {
    // A prompt, the cursor after it; the screen reader has read the screen.
    ShowScreen("\x1b[H\x1b[2J\x1b[22;5H\xa1\xd6 ", 21, 7);
    const QString before = WholeText();
    const int caret = Text()->cursorPosition();
    EXPECT_EQ(before.mid(caret - 6, 6), QString::fromUtf8("    ＞ "));
    const std::size_t from = SentEvents().size();

    QTest::keyClick(form->edt1(), Qt::Key_X, Qt::NoModifier, 0);
    ASSERT_TRUE(host.WaitForEnd("x"));
    host.Send("x");
    const std::optional<Sent> insert = WaitForEvent(QAccessible::TextInserted, from);
    ASSERT_TRUE(insert) << "wait for the echo's insert";
    EXPECT_EQ(insert->position, caret);
    EXPECT_EQ(insert->inserted, QStringLiteral("x"));
    const std::optional<Sent> moved = WaitForEvent(QAccessible::TextCaretMoved, from);
    ASSERT_TRUE(moved) << "wait for the caret's move";
    EXPECT_EQ(Text()->cursorPosition(), caret + 1);
    EXPECT_EQ(WholeText(), before.left(caret) + "x" + before.mid(caret));
    for (std::size_t i = from; i < SentEvents().size(); ++i) {
        if (SentEvents()[i].object != form->PaintBox1()) continue;
        EXPECT_NE(SentEvents()[i].type, QAccessible::TextRemoved) << "nothing of the screen was taken out";
    }
}

TEST_F(ScreenReaderTest, ClearedScreenTakesOutTheTextInOneChange) {
    ShowScreen(screen, 2, 4);
    ASSERT_EQ(WholeText(), screenText);  // what the screen reader knows
    const std::size_t from = SentEvents().size();
    ShowScreen("\x1b[H\x1b[2J", 0, 0);
    const std::optional<Sent> update = WaitForEvent(QAccessible::TextUpdated, from);
    ASSERT_TRUE(update) << "wait for the change";
    EXPECT_EQ(update->position, 0);
    EXPECT_EQ(update->removed, QString::fromUtf8("歡迎 zbbs\n\nab中文cd"));
    EXPECT_EQ(update->inserted, QStringLiteral("\n\n"));
    EXPECT_EQ(WholeText(), QString(23, u'\n'));
    ASSERT_TRUE(WaitForEvent(QAccessible::TextCaretMoved, from));
    EXPECT_EQ(Text()->cursorPosition(), 0);
}

// A UTF-8 row with an emoji, one character of two UTF-16 units in two
// cells, before a word: every offset in and out counts it once.
TEST_F(ScreenReaderTest, AnEmojiIsOneCharacterInEveryOffset) {
    LoopbackHost utf8;
    form->CurrentSession()->Connect(Connection::BoardAddress(QStringLiteral("127.0.0.1:%1").arg(utf8.Port())), QString(),
                                    Encoding(EncodingKind::Utf8));
    ASSERT_TRUE(utf8.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return form->idt1()->Connected(); }));
    form->ts1()->PaintBox1Access->KeySent();
    utf8.Send("\x1b[H\x1b[2J\xf0\x9f\x98\x80 word\x1b[1;8H");
    ASSERT_TRUE(WaitFor([&] { return form->screen().cursorCol == 7 && !form->ts1()->PaintBox1Access->Waiting(); }));
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    ASSERT_EQ(WholeText(), emoji + " word" + QString(23, u'\n'));
    EXPECT_EQ(Text()->characterCount(), 6 + 23);
    EXPECT_EQ(Text()->cursorPosition(), 6) << "after the word";
    EXPECT_EQ(Text()->text(2, 6), "word");

    const struct {
        const char* name;
        QString (QAccessibleTextInterface::*read)(int, QAccessible::TextBoundaryType, int*, int*) const;
        int offset;
        QAccessible::TextBoundaryType boundary;
        QString piece;
        int start, end;
    } pieces[] = {
        {"the emoji", &QAccessibleTextInterface::textAtOffset, 0, QAccessible::CharBoundary, emoji, 0, 1},
        {"the word", &QAccessibleTextInterface::textAtOffset, 3, QAccessible::WordBoundary, "word", 2, 6},
        {"after the emoji", &QAccessibleTextInterface::textAfterOffset, 0, QAccessible::CharBoundary, " ", 1, 2},
        {"before the word", &QAccessibleTextInterface::textBeforeOffset, 2, QAccessible::CharBoundary, " ", 1, 2},
        {"before the blank", &QAccessibleTextInterface::textBeforeOffset, 1, QAccessible::CharBoundary, emoji, 0, 1},
        {"the line", &QAccessibleTextInterface::textAtOffset, 4, QAccessible::LineBoundary, emoji + " word\n", 0, 7},
    };
    for (const auto& p : pieces) {
        int start = -1, end = -1;
        EXPECT_EQ((Text()->*p.read)(p.offset, p.boundary, &start, &end), p.piece) << p.name;
        EXPECT_EQ(start, p.start) << p.name;
        EXPECT_EQ(end, p.end) << p.name;
    }

    // Cells and characters: the emoji fills columns 0 and 1, 'w' is column 3.
    const CellGeometry cells = form->ScreenCells();
    const QPoint origin = form->PaintBox1()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(Text()->characterRect(0), QRect(origin, QSize(2 * cells.cellWidth, cells.rowPitch)));
    EXPECT_EQ(Text()->characterRect(2).topLeft(), origin + QPoint(3 * cells.cellWidth, 0));
    EXPECT_EQ(Text()->offsetAtPoint(origin + QPoint(cells.cellWidth + 1, 1)), 0) << "the emoji's right half";
    EXPECT_EQ(Text()->offsetAtPoint(origin + QPoint(3 * cells.cellWidth + 1, 1)), 2);

    // The selection, both ways.
    const std::size_t from = SentEvents().size();
    form->SelectCells({{0, 3}, {0, 6}});
    int start = -1, end = -1;
    Text()->selection(0, &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 6);
    const std::optional<Sent> selected = WaitForEvent(QAccessible::TextSelectionChanged, from);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->position, 2);
    EXPECT_EQ(selected->selectionEnd, 6);
    Text()->setSelection(0, 0, 3);
    EXPECT_EQ(form->Selection(), (CellRange{{0, 0}, {0, 3}}));
    EXPECT_EQ(form->SelectedText(), emoji + " w");

    // The echo after the word is told where the word ends.
    const std::size_t beforeEcho = SentEvents().size();
    form->ts1()->PaintBox1Access->KeySent();
    utf8.Send("x");
    const std::optional<Sent> insert = WaitForEvent(QAccessible::TextInserted, beforeEcho);
    ASSERT_TRUE(insert) << "wait for the echo's insert";
    EXPECT_EQ(insert->position, 6);
    EXPECT_EQ(insert->inserted, "x");
    ASSERT_TRUE(WaitForEvent(QAccessible::TextCaretMoved, beforeEcho));
    EXPECT_EQ(Text()->cursorPosition(), 7);
}

TEST_F(ScreenReaderTest, TheInputBoxsFocusIsTheTerminals) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->edt1()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return form->edt1()->hasFocus(); }));
    // The input box's own focus goes out first; the terminal's comes after it.
    const std::optional<Sent> focus = WaitForEvent(QAccessible::Focus);
    ASSERT_TRUE(focus) << "wait for the terminal's focus";
    EXPECT_TRUE(Terminal()->state().focused);
    const auto last = std::find_if(SentEvents().rbegin(), SentEvents().rend(),
                                   [](const Sent& sent) { return sent.type == QAccessible::Focus; });
    EXPECT_EQ(last->object, form->PaintBox1()) << "the last focus a screen reader hears of";
}

TEST_F(ScreenReaderTest, EachPageIsATerminalOfItsOwnAndOnlyTheShownOneSpeaks) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    LoopbackHost other;
    SessionPage* first = form->ts1();
    SessionPage* second = form->AddPage();
    form->ConnectPageTo(second, QStringLiteral("telnet://127.0.0.1:%1").arg(other.Port()));
    ASSERT_TRUE(other.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return second->session->idt1->Connected(); }));
    QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(second->PaintBox1);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(hidden, Terminal());
    EXPECT_EQ(hidden->role(), QAccessible::Terminal);
    EXPECT_EQ(hidden->text(QAccessible::Name), QStringLiteral("127.0.0.1:%1").arg(other.Port()));
    EXPECT_EQ(Terminal()->text(QAccessible::Name), QStringLiteral("127.0.0.1:%1").arg(host.Port()));

    // The hidden page's screen changes: readable, but never announced over
    // the shown page, whose own change comes after it.
    const std::size_t from = SentEvents().size();
    other.Send(screen);
    ASSERT_TRUE(WaitFor([&] { return second->session->screen.cursorRow == 2 && second->session->screen.cursorCol == 4; }));
    EXPECT_EQ(hidden->textInterface()->text(0, hidden->textInterface()->characterCount()), screenText);
    WholeText();  // read, as a screen reader reads the terminal it is on
    host.Send("\x1b[24;1Hshown");
    ASSERT_TRUE(WaitForEvent(QAccessible::TextInserted, from)) << "wait for the shown page's change";
    for (std::size_t i = from; i < SentEvents().size(); ++i)
        EXPECT_FALSE(Speaks(SentEvents()[i]) && SentEvents()[i].object == second->PaintBox1)
            << "the hidden page spoke: " << SentEvents()[i].type;

    // Shown, it has the focus and speaks; the page now hidden is silent.
    const std::size_t shown = SentEvents().size();
    form->pgc1->setCurrentWidget(second);
    ASSERT_TRUE(WaitForEvent(QAccessible::Focus, shown)) << "wait for the terminal's focus";
    EXPECT_TRUE(Terminal()->state().focused);
    host.Send("\x1b[H\x1b[2J");
    ASSERT_TRUE(WaitFor([&] { return first->session->screen.cursorRow == 0 && first->session->screen.cursorCol == 0; }));
    other.Send("\x1b[H\x1b[2J");
    ASSERT_TRUE(WaitForEvent(QAccessible::TextUpdated, shown)) << "wait for the shown page's change";
    for (std::size_t i = shown; i < SentEvents().size(); ++i)
        EXPECT_FALSE(Speaks(SentEvents()[i]) && SentEvents()[i].object == first->PaintBox1)
            << "the hidden page spoke: " << SentEvents()[i].type;
}

TEST_F(ScreenReaderTest, AKeysReplyIsToldAtOnceAlsoWhenTheKeyWentUnheard) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ShowScreen("\x1b[H\x1b[2J\x1b[22;5H\xa1\xd6 ", 21, 7);
    // The key goes while the page is in the background, where nothing is
    // heard; the page is shown and read before the reply comes.
    SessionPage* first = form->ts1();
    form->pgc1->setCurrentWidget(form->AddPage());
    QTest::keyClick(first->edt1, Qt::Key_X, Qt::NoModifier, 0);
    ASSERT_TRUE(host.WaitForEnd("x"));
    const std::size_t shown = SentEvents().size();
    form->pgc1->setCurrentWidget(first);
    ASSERT_EQ(form->ts1(), first);
    WholeText();  // read, as a screen reader reads the terminal it is on
    bool toldWithTheReply = false;
    const QMetaObject::Connection watch = QObject::connect(first->session, &Session::DataInterpreted, [&] {
        for (std::size_t i = shown; i < SentEvents().size(); ++i)
            toldWithTheReply = toldWithTheReply || (SentEvents()[i].type == QAccessible::TextInserted &&
                                                    SentEvents()[i].inserted == QStringLiteral("x"));
    });
    host.Send("x");
    ASSERT_TRUE(WaitFor([&] { return first->session->screen.cursorCol == 8; })) << "wait for the echo";
    QObject::disconnect(watch);
    EXPECT_TRUE(toldWithTheReply) << "the echo's insert went out as the echo was interpreted, not a batch later";
}

// --- a recorded board: moving in its menus and lists -------------------------------

QByteArray RecordedStep(const QString& name) {
    QFile file(QStringLiteral(ZBBS_CORPUS_DIR "/pttbbs-session/list-navigation/") + name + ".bin");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The recorded steps before `step`, in order.
QByteArray RecordedStepsBefore(const QString& step) {
    QDir dir(QStringLiteral(ZBBS_CORPUS_DIR "/pttbbs-session/list-navigation"));
    QByteArray stream;
    for (const QString& name : dir.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
        if (name.startsWith(step)) break;
        stream += RecordedStep(name.chopped(4));
    }
    return stream;
}

// Where the host cursor ends after a recorded stream, its telnet commands taken out.
CellPos CursorAfter(const QByteArray& stream) {
    TelnetProcessor telnet;
    telnet.SetTerminal("DEC-VT100");
    std::string data, answers;
    telnet.Process(std::string_view(stream.constData(), stream.size()), data, answers);
    ScreenBuffer screen;
    ParserState state;
    ParseTerminalData(screen, state, data);
    return {screen.cursorRow, screen.cursorCol};
}

struct ListMoveCase {
    const char* name;
    const char* step;  // the recorded step of the key
    Qt::Key key;
};
void PrintTo(const ListMoveCase& c, std::ostream* os) { *os << c.name; }

const ListMoveCase listMoveCases[] = {
    {"MenuDown", "04_menu_down_1", Qt::Key_Down},
    {"MenuUp", "09_menu_up_1", Qt::Key_Up},
    {"MenuLetterJumpsThreeRows", "11_menu_letter_c_jump", Qt::Key_C},
    {"BoardListDown", "14_board_list_down_1", Qt::Key_Down},
    {"BoardListDownWrapsToTheTop", "17_board_list_down_4_wraps_to_top", Qt::Key_Down},
    {"ArticleListHome", "20_article_list_home", Qt::Key_Home},
    {"ArticleListEnd", "26_article_list_end", Qt::Key_End},
};

class ScreenReaderListTest : public ScreenReaderTest, public ::testing::WithParamInterface<ListMoveCase> {};

TEST_P(ScreenReaderListTest, TheSelectedRowAloneIsSpokenAndTheCaretGoesOntoIt) {
    const ListMoveCase& c = GetParam();
    const QByteArray before = RecordedStepsBefore(c.step);
    const QByteArray reply = RecordedStep(c.step);
    ASSERT_FALSE(before.isEmpty() || reply.isEmpty()) << "no recorded session in " ZBBS_CORPUS_DIR;
    const CellPos left = CursorAfter(before), went = CursorAfter(before + reply);
    ASSERT_NE(left.row, went.row) << "a step that moves the list's mark";
    ShowScreen(before, left.row, left.col);
    WholeText();  // read, as a screen reader reads the terminal it is on
    const std::size_t from = SentEvents().size();

    QTest::keyClick(form->edt1(), c.key, Qt::NoModifier, 0);
    const std::string key = c.key == Qt::Key_C ? "c" : TranslateKey(c.key, Qt::NoModifier, {}).bytes;
    ASSERT_TRUE(host.WaitForEnd(QByteArray::fromStdString(key)));
    host.Send(reply);
    ASSERT_TRUE(WaitForEvent(QAccessible::TextCaretMoved, from)) << "wait for the caret";

    // The caret at the end of the selected row, which holds the mark.
    const QString text = WholeText();
    const int caret = Text()->cursorPosition();
    int start = -1, end = -1;
    const QString line = Text()->textAtOffset(caret, QAccessible::LineBoundary, &start, &end).chopped(1);
    EXPECT_EQ(caret, end - 1) << "the caret at the row's end";
    EXPECT_EQ(text.count(u'\n', Qt::CaseSensitive), ScreenRows - 1);
    EXPECT_EQ(text.left(start).count(u'\n'), went.row) << "the caret on the host cursor's row";
    EXPECT_TRUE(line.contains(u'>')) << line.toStdString();
    // Of what went out, only the selected row carries words: the row left
    // loses its mark, nothing more.
    std::optional<Sent> last;
    for (std::size_t i = from; i < SentEvents().size(); ++i) {
        const Sent& sent = SentEvents()[i];
        if (sent.object != form->PaintBox1()) continue;
        if (sent.type != QAccessible::TextInserted && sent.type != QAccessible::TextUpdated) continue;
        if (last) {
            EXPECT_FALSE(last->inserted.contains(QRegularExpression(QStringLiteral("\\w"))))
                << "more than the selected row spoken: " << last->inserted.toStdString();
        }
        last = sent;
    }
    ASSERT_TRUE(last) << "the selected row's text went out";
    EXPECT_EQ(last->inserted, line);
    EXPECT_EQ(last->position, start);
}

INSTANTIATE_TEST_SUITE_P(, ScreenReaderListTest, ::testing::ValuesIn(listMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- from outside ----------------------------------------------------------------

// A program of the test's own, ended with it.
class Program {
public:
    Program(const QString& path, const QStringList& args) {
        process.setProcessEnvironment(desktop->environment);
        process.start(path, args);
    }
    ~Program() { PrivateDesktop::End(process); }
    QProcess process;
};

// The reader's findings as an object, or why there are none.
QJsonObject ReaderFindings(QProcess& reader, std::string& why) {
    const QByteArray output = reader.readAllStandardOutput();
    const QJsonObject found = QJsonDocument::fromJson(output).object();
    if (found.isEmpty()) why = output.toStdString() + reader.readAllStandardError().toStdString();
    if (found.contains("error")) why = found.value("error").toString().toStdString();
    return why.empty() ? found : QJsonObject();
}

// Runs read_terminal.py on `client` with `arguments` (after its process id)
// while `host` sends `reply` once the client sent `key`; the findings, or
// why there are none.
QJsonObject ReadAnswering(const Program& client, const QStringList& arguments, LoopbackHost& host, const QByteArray& key,
                          const QByteArray& reply, bool& answered, std::string& why) {
    QProcess reader;
    reader.setProcessEnvironment(desktop->environment);
    reader.start(QString::fromLatin1(Python), QStringList{ZBBS_SOURCE_DIR "/tests/accessibility/read_terminal.py",
                                                          QString::number(client.process.processId())} + arguments);
    const bool finished = WaitFor(
        [&] {
            if (!answered && host.received.endsWith(key)) {
                host.Send(reply);
                answered = true;
            }
            return reader.state() == QProcess::NotRunning;
        },
        4 * StartWaitMs);
    if (!finished) {
        why = "the reader did not finish";
        return {};
    }
    return ReaderFindings(reader, why);
}

TEST(ScreenReaderOutside, PyatspiReadsTheWelcomeScreenAndHearsTheEcho) {
    if (!desktop->missing.isEmpty()) {
        FAIL() << desktop->missing.toStdString();
    }
    ASSERT_TRUE(desktop->problem.isEmpty()) << desktop->problem.toStdString();
    Program board(ZBBS_BUILD_DIR "/demo-host", {"0"});
    ASSERT_TRUE(board.process.waitForReadyRead(StartWaitMs)) << "wait for the demo board";
    const QString line = QString::fromLatin1(board.process.readLine());
    const QString port = line.section(u':', 2).section(u' ', 0, 0);
    ASSERT_FALSE(port.isEmpty()) << line.toStdString();

    Program client(ZBBS_BUILD_DIR "/zbbs", {"telnet://127.0.0.1:" + port});
    ASSERT_TRUE(client.process.waitForStarted(StartWaitMs));
    QProcess reader;
    reader.setProcessEnvironment(desktop->environment);
    reader.start(QString::fromLatin1(Python), {ZBBS_SOURCE_DIR "/tests/accessibility/read_terminal.py",
                                              QString::number(client.process.processId()),
                                              QString::fromUtf8("歡迎光臨 zbbs 示範站"), "x"});
    ASSERT_TRUE(reader.waitForFinished(4 * StartWaitMs)) << "wait for the reader";
    std::string why;
    const QJsonObject found = ReaderFindings(reader, why);
    ASSERT_TRUE(why.empty()) << why;

    EXPECT_TRUE(found.value("name").toString().contains("127.0.0.1:" + port)) << "named after its session";
    const QString text = found.value("text").toString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("這是一個離線的示範主機"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("請輸入文字，主機會回顯"))) << text.toStdString();
    EXPECT_EQ(text.count(u'\n'), ScreenRows - 1);
    bool echoed = false;
    for (const QJsonValue& insert : found.value("inserted").toArray())
        echoed = echoed || (insert.toObject().value("text").toString() == "x" &&
                            insert.toObject().value("offset").toInt() == found.value("caret").toInt());
    EXPECT_TRUE(echoed) << "an insert of the echoed key at the caret: "
                        << QJsonDocument(found).toJson(QJsonDocument::Compact).toStdString();
}

TEST(ScreenReaderOutside, PyatspiHearsTheRowDownSelectsOnARecordedBoard) {
    if (!desktop->missing.isEmpty()) {
        FAIL() << desktop->missing.toStdString();
    }
    ASSERT_TRUE(desktop->problem.isEmpty()) << desktop->problem.toStdString();
    const QByteArray menu = RecordedStepsBefore("04_menu_down_1");
    const QByteArray reply = RecordedStep("04_menu_down_1");
    ASSERT_FALSE(menu.isEmpty() || reply.isEmpty()) << "no recorded session in " ZBBS_CORPUS_DIR;
    LoopbackHost host;
    Program client(ZBBS_BUILD_DIR "/zbbs", {QStringLiteral("telnet://127.0.0.1:%1").arg(host.Port())});
    ASSERT_TRUE(host.WaitForClient());
    host.Send(menu);  // the main menu, its mark on (C)lass

    // The board answers Down as it did when it was recorded.
    const QByteArray down = QByteArray::fromStdString(TranslateKey(Qt::Key_Down, Qt::NoModifier, {}).bytes);
    bool answered = false;
    std::string why;
    const QJsonObject found = ReadAnswering(client, {"(C)lass", "Down", "(M)ail"}, host, down, reply, answered, why);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(answered);

    // The caret went onto the row selected, and that row is what arrived at it.
    const QString line = found.value("caret_line").toString();
    EXPECT_TRUE(line.contains(QStringLiteral("> (M)ail"))) << line.toStdString();
    const QJsonArray inserted = found.value("inserted").toArray();
    ASSERT_FALSE(inserted.isEmpty());
    const QJsonObject last = inserted.last().toObject();
    EXPECT_EQ(last.value("text").toString() + u'\n', line);
    EXPECT_EQ(last.value("offset").toInt() + last.value("length").toInt(), found.value("caret_after").toInt())
        << "the row ends at the caret";
    for (qsizetype i = 0; i + 1 < inserted.size(); ++i)
        EXPECT_FALSE(inserted[i].toObject().value("text").toString().contains(QRegularExpression(QStringLiteral("\\w"))))
            << "more than the selected row arrived: " << inserted[i].toObject().value("text").toString().toStdString();
}

// A UTF-8 row with an emoji (one character, two UTF-16 units) before a word,
// read from outside: every offset counts the emoji once, as the reader does.
TEST(ScreenReaderOutside, PyatspiCountsAnEmojiAsOneCharacter) {
    if (!desktop->missing.isEmpty()) {
        FAIL() << desktop->missing.toStdString();
    }
    ASSERT_TRUE(desktop->problem.isEmpty()) << desktop->problem.toStdString();
    LoopbackHost host;
    const QString folder = desktop->environment.value("XDG_CONFIG_HOME") + "/zbbs";
    QDir().mkpath(folder);
    QFile sites(folder + "/sites.ini");
    ASSERT_TRUE(sites.open(QIODevice::WriteOnly));
    sites.write(QStringLiteral("[emoji]\naddress=127.0.0.1:%1\nencoding=utf-8\n").arg(host.Port()).toUtf8());
    sites.close();
    Program client(ZBBS_BUILD_DIR "/zbbs", {"--site=emoji"});
    ASSERT_TRUE(host.WaitForClient());
    host.Send("\x1b[H\x1b[2J\xf0\x9f\x98\x80 word\x1b[1;8H");  // the cursor after the word

    bool echoed = false;
    std::string why;
    const QJsonObject found = ReadAnswering(client, {"word", "x", "x", "word"}, host, "x", "x", echoed, why);
    ASSERT_TRUE(why.empty()) << why;
    const std::string dump = QJsonDocument(found).toJson(QJsonDocument::Compact).toStdString();

    const QList<uint> characters = found.value("text").toString().toUcs4();
    const int at = static_cast<int>(characters.indexOf(u'w'));
    ASSERT_EQ(at, 2) << "the emoji and a blank before the word: " << dump;
    EXPECT_EQ(found.value("count").toInt(), characters.size()) << dump;
    const QJsonObject word = found.value("word").toObject();
    EXPECT_EQ(word.value("offset").toInt(), at);
    EXPECT_EQ(word.value("text").toString(), "word") << dump;
    EXPECT_EQ(word.value("start").toInt(), at) << dump;
    EXPECT_EQ(word.value("end").toInt(), at + 4) << dump;
    EXPECT_EQ(word.value("range").toString(), "word") << dump;
    EXPECT_EQ(found.value("caret").toInt(), at + 4) << "the caret after the word: " << dump;
    bool heard = false;
    for (const QJsonValue& insert : found.value("inserted").toArray())
        heard = heard || (insert.toObject().value("text").toString() == "x" && insert.toObject().value("offset").toInt() == at + 4);
    EXPECT_TRUE(heard) << "the echo's insert where the reader finds the word's end: " << dump;
    EXPECT_EQ(found.value("caret_after").toInt(), at + 5) << dump;
}

}  // namespace
