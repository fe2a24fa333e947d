// vttest, the VT100 test program, run by a real telnet server on loopback
// (inetutils' telnetd with vttest as its login program) and shown by the
// main window: its screens must land on our screen where vttest draws them.
#include "../gui/gui_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "render/painter.h"
#include "../server_programs.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string Telnetd = ServerProgram("ZBBS_TELNETD", "/usr/sbin/telnetd");
const std::string VttestProgram = ServerProgram("ZBBS_VTTEST", "/usr/bin/vttest");

// Takes connections on 127.0.0.1 and hands each socket to telnetd, the way
// inetd does (the socket as its standard input and output).
class TelnetdHost : public QTcpServer {
public:
    explicit TelnetdHost(std::string program) : program(std::move(program)) {}
    ~TelnetdHost() override { Stop(); }

    // Gives each server a few seconds to end its session after the client
    // closed, then kills what is left.
    void Stop() {
        for (const pid_t server : servers) {
            if (!WaitFor([&] { return ::waitpid(server, nullptr, WNOHANG) == server; }, 5000)) {
                ::kill(server, SIGKILL);
                ::waitpid(server, nullptr, 0);
            }
        }
        servers.clear();
    }

protected:
    void incomingConnection(qintptr socket) override {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, static_cast<int>(socket), 0);
        posix_spawn_file_actions_adddup2(&actions, static_cast<int>(socket), 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(Telnetd.c_str()), const_cast<char*>("-h"), const_cast<char*>("-E"),
                        program.data(), nullptr};
        pid_t server = 0;
        if (posix_spawn(&server, Telnetd.c_str(), &actions, nullptr, argv, environ) == 0) servers.push_back(server);
        posix_spawn_file_actions_destroy(&actions);
        ::close(static_cast<int>(socket));
    }

private:
    std::string program;
    std::vector<pid_t> servers;
};

// vttest's first cursor-movement screen on 24 x 80: a border of '*' on rows
// 1 and 24 and columns 1 and 80, one of '+' right inside it, and in the
// middle a frame of E's (left of the alignment pattern) around the text.
// Every row is drawn out to column 80, so every row shows all 80 columns.
const char* const MovementScreen[ScreenRows] = {
    "********************************************************************************",
    "*++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+        EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE        +*",
    "*+        E                                                          E        +*",
    "*+        E The screen should be cleared,  and have an unbroken bor- E        +*",
    "*+        E der of *'s and +'s around the edge,   and exactly in the E        +*",
    "*+        E middle  there should be a frame of E's around this  text E        +*",
    "*+        E with  one (1) free position around it.    Push <RETURN>  E        +*",
    "*+        E                                                          E        +*",
    "*+        EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE        +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*+                                                                            +*",
    "*++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++*",
    "********************************************************************************",
};
constexpr int MovementCursorRow = 13;  // just after "Push <RETURN>"
constexpr int MovementCursorCol = 67;

// Texts of vttest's main menu and where they start (0-based).
struct Placed {
    int row;
    std::size_t col;
    const char* text;
};
const Placed MenuTexts[] = {
    {2, 9, "VT100 test program, version "},
    {4, 9, "Choose test type:"},
    {6, 10, "0. Exit"},
    {7, 10, "1. Test of cursor movements"},
    {18, 10, "12. Modify test-parameters"},
    {20, 10, "Enter choice number (0 - 12): "},
};
constexpr int MenuCursorRow = 20;  // after the prompt, waiting for the choice
constexpr int MenuCursorCol = 40;

class Vttest : public GuiTest {
protected:
    // What the window shows of a row (its text up to the row's shown length).
    std::string Shown(int row) const { return std::string(RowText(form->screen(), row)); }
    bool CursorAt(int row, int col) const {
        return form->screen().cursorRow == row && form->screen().cursorCol == col;
    }
    bool MenuShown() const {
        for (const Placed& p : MenuTexts) {
            const std::string shown = Shown(p.row);
            const std::size_t length = std::strlen(p.text);
            if (shown.size() < p.col + length || shown.compare(p.col, length, p.text) != 0) return false;
        }
        return CursorAt(MenuCursorRow, MenuCursorCol);
    }
    bool MovementScreenShown() const {
        for (int row = 0; row < ScreenRows; ++row)
            if (Shown(row) != MovementScreen[row]) return false;
        return CursorAt(MovementCursorRow, MovementCursorCol);
    }
};

TEST_F(Vttest, MenuAndCursorMovementFrameLandInPlace) {
    ZBBS_REQUIRE_SERVER(Telnetd, "inetutils-telnetd");
    ZBBS_REQUIRE_SERVER(VttestProgram, "vttest");

    // telnetd splits its -E command at blanks: a path without any.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zbbs-vttest-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("session"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\nexec ") + VttestProgram.c_str() + "\n");  // TERM as telnetd negotiated it
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TelnetdHost host(script.toStdString());
    ASSERT_TRUE(host.listen(QHostAddress(QHostAddress::LocalHost), 0));

    ASSERT_TRUE(ConnectAndWait(QStringLiteral("127.0.0.1"), QString::number(host.serverPort())));
    ASSERT_TRUE(form->idt1()->Connected()) << ShownErrors().join(u'\n').toStdString();

    // vttest asks for the terminal's identity first (the window answers),
    // then draws its menu and waits for a choice.
    EXPECT_TRUE(WaitFor([&] { return MenuShown(); }, 15000)) << ScreenDump().toStdString();

    QTest::keyClick(form->edt1(), Qt::Key_1);
    QTest::keyClick(form->edt1(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return MovementScreenShown(); }, 15000)) << ScreenDump().toStdString();
    for (int row = 0; row < ScreenRows; ++row) {
        EXPECT_EQ(Shown(row), MovementScreen[row]) << "row " << row;
        for (int col = 0; col < ScreenCols; ++col)
            if (!(form->screen().attr[row][col] == DefaultAttr)) {
                ADD_FAILURE() << "cell " << row << "," << col << " is not in the default colours";
                break;
            }
    }

    form->btn2->click();
    host.Stop();
}

}  // namespace
