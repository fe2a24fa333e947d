// The connection against a telnet server we did not write: inetutils'
// telnetd, started the way inetd starts it (the accepted socket as its
// standard input and output), running a small script instead of login.
#include "connection/connection.h"
#include "connection_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "../server_programs.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

const std::string Telnetd = ServerProgram("ZBBS_TELNETD", "/usr/sbin/telnetd");

TEST(RealTelnetd, NegotiatesTerminalTypeAndCarriesData) {
    ZBBS_REQUIRE_SERVER(Telnetd, "inetutils-telnetd");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("session"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"TERM=[$TERM]\"\nexec cat\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    Listener listener;
    ASSERT_NE(listener.port, 0);

    Connection connection;
    std::string received;
    QObject::connect(&connection, &Connection::DataAvailable,
                     [&](const QByteArray& chunk) { received += chunk.toStdString(); });
    connection.Terminal = "DEC-VT100";
    connection.Connect(TelnetAddress("127.0.0.1", listener.port));
    // The kernel completes the handshake on the listening socket.
    ASSERT_TRUE(WaitUntil([&] { return connection.Connected(); })) << "wait for the connection";

    const int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, accepted, 0);
    posix_spawn_file_actions_adddup2(&actions, accepted, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string program = script.toStdString();
    char* argv[] = {const_cast<char*>(Telnetd.c_str()), const_cast<char*>("-h"), const_cast<char*>("-E"),
                    const_cast<char*>(program.c_str()), nullptr};
    pid_t server = 0;
    const int spawned = posix_spawn(&server, Telnetd.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(accepted);
    ASSERT_EQ(spawned, 0);

    // telnetd asks for the terminal type before it starts the session and
    // hands our answer to it as TERM, in lower case.
    const bool greeted = WaitUntil([&] { return received.find("]") != std::string::npos; });
    EXPECT_TRUE(greeted) << "received: " << received;
    EXPECT_NE(received.find("TERM=[dec-vt100]"), std::string::npos) << "received: " << received;

    // Data flows both ways through the server's terminal.
    connection.Write("zbbs-ping\r");
    EXPECT_TRUE(WaitUntil([&] { return received.find("zbbs-ping") != std::string::npos; }))
        << "received: " << received;
    EXPECT_TRUE(connection.Connected());

    // Our close ends the server's session; make sure it is gone either way.
    connection.Disconnect();
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(server, &status, WNOHANG) == server; })) {
        ::kill(server, SIGKILL);
        ::waitpid(server, &status, 0);
    }
}

}  // namespace
