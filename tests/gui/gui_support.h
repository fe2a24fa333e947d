// Shared by the window tests: the application object, the error-box capture,
// a scripted loopback host that records what the client sends, bounded waits,
// and a fixture that builds the three forms as the program does.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "app/Unit1.h"
#include "app/app_input_box.h"
#include "app/app_questions.h"
#include "../connection/connection_support.h"
#include "connection/connection.h"
#include "app/Unit2.h"
#include "app/Unit3.h"

// Takes the desktop's part for a URL scheme (QDesktopServices::setUrlHandler
// with "Open"): records what would have been opened.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

// Texts the error box would have shown, in order.
QStringList& ShownErrors();
// Points the configuration folder (site file, recent addresses) at one of
// the test program's own, never the machine's.
void UseOwnConfigurationFolder();

// All waits of one test together end within this much time after the test
// started, well inside CTest's 300 s per test: a test that hangs fails with
// its own messages instead of being killed without any.
inline constexpr int TestWaitBudgetMs = 240000;
// Restarted as each test starts (gui_support.cpp).
QDeadlineTimer& TestWaitDeadline();

class ZbbsApplication;
// The application object as the window tests use it, on the platform the
// environment names: fonts as on a board user's desktop, errors into ShownErrors().
std::unique_ptr<ZbbsApplication> MakeTestApplication();

// Runs events until `done` holds or `ms` have passed (or the test's budget
// is spent); false on time-out, after saying on stderr which wait it was.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE()) {
    const qint64 left = TestWaitDeadline().remainingTime();
    const QDeadlineTimer deadline(std::min<qint64>(ms, std::max<qint64>(left, 0)));
    while (!done()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "%s:%d: the wait timed out after %d ms%s\n", file, line, ms,
                         TestWaitDeadline().hasExpired() ? " (the test's time for waits is spent)" : "");
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(2);
    }
    return true;
}

// Runs `act` on the modal widget named `name` once it is up; the looks stop
// when `context` goes (at the end of the test at the latest).
template <class Widget>
void WhenModal(QObject* context, const QString& name, std::function<void(Widget&)> act) {
    auto* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
    if (widget != nullptr && widget->objectName() == name) {
        act(*widget);
    } else {
        QTimer::singleShot(10, context, [=] { WhenModal<Widget>(context, name, act); });
    }
}

// The pages' question clock held still for one test and moved by hand.
class QuestionClockHeld {
public:
    QuestionClockHeld() : steady(std::exchange(PageQuestions::Clock(), [this] { return now; })) {}
    ~QuestionClockHeld() { PageQuestions::Clock() = steady; }
    QuestionClockHeld(const QuestionClockHeld&) = delete;
    QuestionClockHeld& operator=(const QuestionClockHeld&) = delete;
    qint64 now = 0;

private:
    std::function<qint64()> steady;
};

// Types `text` as the user does: each key goes to whatever takes the keys
// at that moment, an open dialog's box included (`fallback` when nothing has
// the focus).
inline void TypeAsTheUser(const QString& text, QWidget* fallback) {
    for (const QChar c : text) {
        QWidget* target = QApplication::focusWidget();
        if (QWidget* modal = QApplication::activeModalWidget())
            target = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
        QTest::keyClick(target != nullptr ? target : fallback, c.toLatin1());
    }
}

// Runs events until the timers due now (started before this call) have fired.
inline bool RunTimersDueNow(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    QTimer marker;
    marker.setSingleShot(true);
    bool fired = false;
    QObject::connect(&marker, &QTimer::timeout, [&] { fired = true; });
    marker.start(0);
    return WaitFor([&] { return fired; }, 10000, file, line);
}

// A host on 127.0.0.1 at an ephemeral port that takes one client at a time
// and records what the client sends.
class LoopbackHost {
public:
    LoopbackHost() {
        server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                peer = socket;
                ++accepted;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    if (socket != peer) return;
                    received += bytes;
                });
                QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
                    if (socket == peer) peerClosed = true;
                });
            }
        });
    }
    // The sockets outlive the members the handlers above read (the server,
    // their parent, goes last): they must not report their own close.
    ~LoopbackHost() {
        for (QTcpSocket* socket : server.findChildren<QTcpSocket*>()) socket->disconnect();
    }
    quint16 Port() const { return server.serverPort(); }
    bool WaitForClient(int count = 1, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return WaitFor([&] { return accepted >= count; }, 10000, file, line);
    }
    void Send(const QByteArray& bytes) {
        peer->write(bytes);
        peer->flush();
    }
    void Close() { peer->disconnectFromHost(); }
    void Forget() {
        received.clear();
    }
    // Waits until the bytes received end with `marker`.
    bool WaitForEnd(const QByteArray& marker, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return WaitFor([&] { return received.endsWith(marker); }, 10000, file, line);
    }

    QTcpServer server;
    QPointer<QTcpSocket> peer;
    int accepted = 0;
    bool peerClosed = false;
    QByteArray received;
};

// The bytes `action` made the client send to `host`, up to a marker key
// typed into `box` after it, so that bytes sent late or twice show up too.
inline QByteArray SentBy(LoopbackHost& host, QWidget* box, const std::function<void()>& action) {
    host.Forget();
    action();
    QTest::keyClick(box, Qt::Key_Bar, Qt::NoModifier);
    if (!host.WaitForEnd("|")) return "(nothing arrived)";
    return host.received.chopped(1);
}

// The three forms as start-up makes them; the timers are stopped so that
// tests drive the cursor routine and the focus keeper themselves.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShownErrors().clear();
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);
        Form3 = new TForm3(Form1);
        Form1->Timer1()->stop();
        Form1->tmr1->stop();
        Form1->show();
        QCoreApplication::processEvents();
        form = Form1;
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
        Form2 = nullptr;
        Form3 = nullptr;
    }

    // The connect command, the dialog answered with these texts and a button.
    void RunConnect(const QString& hostText, const QString& portText, bool choose = true) {
        QTimer::singleShot(0, Form3, [=] {
            Form3->Edit1->setText(hostText);
            Form3->Edit2->setText(portText);
            (choose ? Form3->Button1 : Form3->Button2)->click();
        });
        form->btn1->click();
        // A desktop hands the focus back to the main window when the dialog closes.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form)) << "wait for the main window's focus";
    }
    // Connects to `host` and waits until it has taken the client.
    bool ConnectTo(LoopbackHost& host) {
        const int before = host.accepted;
        RunConnect(QStringLiteral("127.0.0.1"), QString::number(host.Port()));
        return host.WaitForClient(before + 1) && WaitFor([&] { return form->idt1()->Connected(); });
    }
    // Runs the connect command and waits until the attempt is over, either way.
    bool ConnectAndWait(const QString& hostText, const QString& portText) {
        RunConnect(hostText, portText);
        return WaitFor([&] { return !form->idt1()->Connecting(); });
    }
    // Runs events until `done` holds for the current page's screen and its
    // picture shows it (received data is painted at the next display frame).
    bool WaitForScreen(const std::function<bool()>& done, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) {
        return WaitFor([&] { return done() && !form->CurrentSession()->PaintPending(); }, 10000, file, line);
    }
    // Screen rows as text (trailing blanks cut) and the cursor, as screen-dump prints them.
    QByteArray ScreenDump() const;

    TForm1* form = nullptr;
};
