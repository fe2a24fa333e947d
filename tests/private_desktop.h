// A desktop of a test program's own: an X server that picks a free display
// and a session bus, both in a temporary folder that is also the programs'
// home, with the environment for the programs the tests start there. The
// program's own process takes the same display, bus and folders.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QStandardPaths>
#include <initializer_list>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

class PrivateDesktop {
public:
    static constexpr int StartWaitMs = 30000;

    struct Tool {
        const char* program;  // a name on the PATH, or a full path
        const char* package;  // the Debian package that has it
    };
    // Says which of `tools` cannot be run and which package to install; empty when all can.
    static QString Missing(std::initializer_list<Tool> tools) {
        QString missing;
        for (const Tool& tool : tools)
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool.program)).isEmpty() &&
                !QFileInfo(QString::fromLatin1(tool.program)).isExecutable())
                missing += QStringLiteral("%1 is missing: install the Debian package %2 (scripts/deps does); ")
                               .arg(QString::fromLatin1(tool.program), QString::fromLatin1(tool.package));
        return missing;
    }

    // False, with `problem` saying which wait timed out, when either did not start.
    bool Start() {
        const QString root = folder.path();
        for (const char* sub : {"home", "config", "data", "cache", "run"}) QDir(root).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        Set("HOME", root + "/home");
        Set("XDG_CONFIG_HOME", root + "/config");
        Set("XDG_DATA_HOME", root + "/data");
        Set("XDG_CACHE_HOME", root + "/cache");
        Set("XDG_RUNTIME_DIR", root + "/run");
        // The server picks a free display and writes its number on its output.
        // On a busy machine a server has been seen to name its display and
        // then take no one there: another is started, so that no test meets
        // a display nobody answers on.
        for (int attempt = 1;; ++attempt) {
            x.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"});
            if (!x.waitForReadyRead(StartWaitMs)) return Fail("wait for Xvfb's display number");
            const QString display = QString::fromLatin1(x.readAllStandardOutput().trimmed());
            if (Answers(display)) {
                Set("DISPLAY", ":" + display);
                break;
            }
            End(x);
            if (attempt == 3) return Fail("wait for an X server that answers on its display");
        }
        const QString address = "unix:path=" + root + "/bus";
        bus.setProcessEnvironment(environment);
        bus.start("dbus-daemon", {"--session", "--nofork", "--address=" + address, "--print-address=1"});
        if (!bus.waitForReadyRead(StartWaitMs)) return Fail("wait for the session bus");
        Set("DBUS_SESSION_BUS_ADDRESS", address);
        return true;
    }
    void Stop() {
        End(bus);
        End(x);
    }
    // Asks a program of the desktop to end, and ends it when it does not.
    static void End(QProcess& program) {
        program.terminate();
        if (!program.waitForFinished(5000)) program.kill();
        program.waitForFinished(5000);
    }
    // Whether the X server of `display` takes a connection on its socket now.
    bool Answers(const QString& display) {
        for (int tries = 0; tries < 50 && x.state() == QProcess::Running; ++tries) {
            QLocalSocket socket;
            socket.connectToServer("/tmp/.X11-unix/X" + display);
            if (socket.waitForConnected(1000)) return true;
            QThread::msleep(20);
        }
        return false;
    }
    bool Fail(const char* what) {
        problem = QStringLiteral("timed out: %1").arg(QString::fromLatin1(what));
        return false;
    }
    QString Folder() const { return folder.path(); }

    QProcessEnvironment environment;
    QString problem;  // why the desktop could not start; empty when it did

private:
    // For the programs the tests start and for this one.
    void Set(const char* name, const QString& value) {
        environment.insert(QString::fromLatin1(name), value);
        qputenv(name, value.toUtf8());
    }

    QTemporaryDir folder;
    QProcess x, bus;
};
