// A keyring of the test's own: a private session bus in a temporary home,
// with gnome-keyring's Secret Service on it (or without, to be a desktop
// that has no keyring, or one whose keyring never answers). Points this
// process's HOME, XDG folders and session bus at them; both end with the
// object. Never touches the machine's.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

class PrivateKeyring {
public:
    // A keyring; none; or a service that takes the keyring's name and never answers.
    enum class With { Keyring, NoKeyring, SwallowingService };
    // The Python with the D-Bus bindings (python3-dbus, python3-gi) the swallowing service runs on.
    static constexpr const char* SwallowingPython = "/usr/bin/python3";

    // Everything started, or problem() says what is missing or failed.
    explicit PrivateKeyring(With with = With::Keyring);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    const QString& Problem() const { return problem; }
    QString Home() const { return folder.path() + "/home"; }
    const QProcessEnvironment& Environment() const { return environment; }

    // Runs secret-tool with `args` (and `input` on its standard input) on the private bus.
    QByteArray SecretTool(const QStringList& args, const QByteArray& input = {}, int* exitCode = nullptr) const;

    // True when a file under the private home holds `bytes`.
    bool HomeHolds(const QByteArray& bytes) const;

private:
    bool Fail(const QString& why);

    // Named plainly: the bus address takes the path as it is, and the
    // application's name (the default's) may hold a quote.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/zbbs-keyring-XXXXXX")};
    QProcessEnvironment environment;
    QProcess bus;
    QProcess keyring;
    QString problem;
};
