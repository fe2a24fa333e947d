// Starting and ending the private bus and keyring.
#include "private_keyring.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {
// The limit for each single wait, not for the whole start; SecretTool uses it too.
constexpr int StartWaitMs = 30000;
}

// Starts things in the order they depend on each other: folders, environment, bus, then the
// service. The first failure sets problem and returns, leaving an object whose destructor still
// ends whatever runs.
PrivateKeyring::PrivateKeyring(With with) {
    const struct {
        const char* program;
        const char* package;
    } tools[] = {{"dbus-daemon", "dbus-daemon"}, {"dbus-send", "dbus-bin"},
                 {"gnome-keyring-daemon", "gnome-keyring"}, {"secret-tool", "libsecret-tools"}};
    // Checked before the process's environment is changed, and for the kinds without a real
    // keyring as well.
    for (const auto& tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool.program)).isEmpty()) {
            Fail(QStringLiteral("%1 is missing: install the Debian package %2 (scripts/deps does)")
                     .arg(QString::fromLatin1(tool.program), QString::fromLatin1(tool.package)));
            return;
        }
    const QString root = folder.path();
    for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache", "run"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    // Access for the owner alone, as the XDG rules ask of a runtime directory.
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment = QProcessEnvironment::systemEnvironment();
    const QString address = "unix:path=" + root + "/bus";
    const std::pair<const char*, QString> variables[] = {
        {"HOME", root + "/home"},
        {"XDG_CONFIG_HOME", root + "/home/.config"},
        {"XDG_DATA_HOME", root + "/home/.local/share"},
        {"XDG_CACHE_HOME", root + "/home/.cache"},
        {"XDG_RUNTIME_DIR", root + "/run"},
        {"DBUS_SESSION_BUS_ADDRESS", address},
    };
    for (const auto& [name, value] : variables) {
        environment.insert(QString::fromLatin1(name), value);
        // The children get environment; this process needs the same values for itself, because the
        // code under test runs in it. They must be set before it first connects to the session
        // bus.
        qputenv(name, value.toUtf8());
    }
    environment.remove("DISPLAY");  // no prompter window for the keyring to open

    // A bus of our own rules: nothing is started on demand, so the only
    // keyring on it is the one started below, if any.
    QFile config(root + "/bus.conf");
    config.open(QIODevice::WriteOnly);
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>" + address.toHtmlEscaped().toUtf8() + "</listen>\n"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    bus.setProcessEnvironment(environment);
    bus.setStandardErrorFile(root + "/bus.log");
    // --nofork keeps the daemon our direct child, so that the destructor can end it. It prints its
    // address once it listens, and that output is what the wait below looks for.
    bus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--nopidfile", "--print-address=1"});
    if (!bus.waitForReadyRead(StartWaitMs)) {
        QFile log(root + "/bus.log");
        log.open(QIODevice::ReadOnly);
        Fail("the private session bus did not start: " + QString::fromUtf8(log.readAll()));
        return;
    }
    // The bus stays up with nobody owning the keyring's name.
    if (with == With::NoKeyring) return;

    keyring.setProcessEnvironment(environment);
    keyring.setStandardOutputFile(QProcess::nullDevice());
    keyring.setStandardErrorFile(root + "/keyring.log");
    if (with == With::SwallowingService) {
        // Takes the Secret Service's name and answers nothing it is asked.
        keyring.start(SwallowingPython, {"-c", QStringLiteral(
            "import dbus, dbus.lowlevel, dbus.mainloop.glib\n"
            "from gi.repository import GLib\n"
            "dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)\n"
            "bus = dbus.SessionBus()\n"
            "bus.add_message_filter(lambda b, m: dbus.lowlevel.HANDLER_RESULT_HANDLED)\n"
            "bus.request_name('org.freedesktop.secrets')\n"
            "GLib.MainLoop().run()\n")});
    } else {
        // Unlocked with a password of the test's own, so that nothing prompts.
        keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    }
    if (!keyring.waitForStarted(StartWaitMs)) {
        Fail("the Secret Service did not start");
        return;
    }
    // Written without a line end: closing the channel below tells the daemon that the password is
    // complete.
    if (with == With::Keyring) keyring.write("test keyring password");
    keyring.waitForBytesWritten(StartWaitMs);  // no event loop runs here to write it
    keyring.closeWriteChannel();
    const QStringList owned = {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                               "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"};
    QDeadlineTimer deadline(StartWaitMs);
    // A started process may not have taken its name yet, so the bus is asked again after pauses of
    // 50 ms until it answers true. A service that has ended stops the loop early instead of using
    // up the 30 seconds.
    for (;;) {
        QProcess ask;
        ask.setProcessEnvironment(environment);
        ask.start("dbus-send", owned);
        ask.waitForFinished(StartWaitMs);
        if (ask.readAllStandardOutput().contains("true")) break;
        if (deadline.hasExpired() || keyring.state() == QProcess::NotRunning) {
            QFile log(root + "/keyring.log");
            log.open(QIODevice::ReadOnly);
            Fail("the Secret Service did not take its name on the private bus: " + QString::fromUtf8(log.readAll()));
            return;
        }
        QThread::msleep(50);
    }
}

PrivateKeyring::~PrivateKeyring() {
    // The keyring goes first, being a client of the bus. Each gets 5 seconds to end by itself
    // before it is killed. The folder is a member, so it is removed after this body has dealt with
    // the processes that write to it.
    for (QProcess* p : {&keyring, &bus}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) p->kill();
        p->waitForFinished(5000);
    }
}

bool PrivateKeyring::Fail(const QString& why) {
    problem = why;
    return false;
}

QByteArray PrivateKeyring::SecretTool(const QStringList& args, const QByteArray& input, int* exitCode) const {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start("secret-tool", args);
    if (!input.isEmpty()) {
        tool.write(input);
        tool.waitForBytesWritten(StartWaitMs);
    }
    // Closed even without input, so a tool that reads it meets the end instead of waiting.
    tool.closeWriteChannel();
    tool.waitForFinished(StartWaitMs);
    // A tool that crashed has no usable exit code, so -1 is given for it.
    if (exitCode) *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return tool.readAllStandardOutput();
}

bool PrivateKeyring::HomeHolds(const QByteArray& bytes) const {
    // Covers the whole temporary folder, the logs included, not just home. Hidden entries are
    // asked for because the data folder lies under home/.local; a file that cannot be opened
    // counts as not holding the bytes.
    QDirIterator files(folder.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes)) return true;
    }
    return false;
}
