// sshd and the libssh login server for the SSH tests: configs, keys and
// logs stay in temporary folders; every wait is bounded and says which it was.
#include "ssh_servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <vector>
#include <QRegularExpression>

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives the SSH tests two real servers to connect to. Sshd::Start makes a host key with MakeKey,
// writes the key list and a config, and tries up to three ports; Launch starts the process and
// reads its log until the listening line shows. LoginServer runs inside the test program: its
// constructor listens, makes a key and starts a thread, where Serve takes one connection at a time
// and ServeSession answers its messages. The test's thread reads the answers under a mutex and
// ends the server through two atomics. This constant bounds the waits on processes, in
// milliseconds.
constexpr int WaitMs = 10000;
constexpr const char* SshdProgram = "/usr/sbin/sshd";  // sshd re-executes itself: an absolute path

// Truncates, so that a second config written on a retry leaves no tail of the first. A short write
// counts as failure.
bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A listening socket on 127.0.0.1 with a port the kernel chose.
int ListenOnLoopback(int& port) {
    // Close-on-exec keeps the socket out of ssh-keygen and sshd, which the tests start while it
    // may be open; an inherited copy would hold the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The braces leave the port at zero, which asks the kernel to choose one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The tests run left to right and stop at the first failure, so bind is not tried on a bad
    // descriptor. getsockname then overwrites the address with the real one, and that is where the
    // port is read from.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        // Leaves the caller's port as it was.
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A free port for sshd, which binds it itself a moment later; a clash is
// noticed in its log and retried.
int FreePort() {
    // Remains 0 when no listening socket could be made.
    int port = 0;
    const int fd = ListenOnLoopback(port);
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

QString CurrentUser() {
    // getpwuid returns storage that a later call may overwrite, so the name is copied into a
    // QString at once.
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

}  // namespace

// Passing the passphrase with -N stops ssh-keygen from asking for it on a terminal. The path must
// not exist yet, or ssh-keygen would ask whether to overwrite it.
KeyPair MakeKey(const QString& path, QString& error) {
    QProcess keygen;
    keygen.setProcessChannelMode(QProcess::MergedChannels);
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                                                QStringLiteral("zbbs-test"), QStringLiteral("-f"), path});
    // The wait also returns false when the program could not be started, so a missing ssh-keygen
    // ends up here as well, with no output to show.
    if (!keygen.waitForFinished(WaitMs) || keygen.exitCode() != 0) {
        error = QStringLiteral("ssh-keygen for %1 did not finish in time or failed: %2")
                    .arg(path, QString::fromLocal8Bit(keygen.readAll()));
        return {};
    }
    QFile pub(path + QStringLiteral(".pub"));
    if (!pub.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("ssh-keygen wrote no %1.pub").arg(path);
        return {};
    }
    // Trimmed so that the line can be cut into fields, or have text added after it, without a
    // stray line end.
    return {path, QString::fromLatin1(pub.readAll()).trimmed()};
}

// Defined here and not in the header because the unique_ptr member needs QProcess to be a complete
// type.
Sshd::Sshd() = default;

// Asks sshd to end and kills it if it has not done so in time. This body runs before the members
// are destroyed, so the process is gone before its temporary folder is removed. The process is
// null when Start gave up before Launch.
Sshd::~Sshd() {
    if (process) {
        process->terminate();
        if (!process->waitForFinished(WaitMs)) {
            process->kill();
            process->waitForFinished(WaitMs);
        }
    }
}

// What is read from the process here is returned but not added to the stored log, so output that
// came after start-up appears in the result of one call.
QString Sshd::Log() const { return log + (process ? QString::fromLocal8Bit(process->readAllStandardError()) : QString()); }

QString Sshd::Start(const QString& authorizedKey) {
    if (::access(SshdProgram, X_OK) != 0) {
        return QStringLiteral("%1 is missing (Debian package openssh-server)").arg(SshdProgram);
    }
    if (!dir.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    QString error;
    hostKey = MakeKey(dir.filePath(QStringLiteral("host_ed25519")), error);
    // An empty public line is how MakeKey reports failure; the reason is then in the error text.
    if (hostKey.publicLine.isEmpty()) {
        return error;
    }
    const QString authorizedKeys = dir.filePath(QStringLiteral("authorized_keys"));
    const QString board = QStringLiteral(ZBBS_BUILD_DIR "/demo-host");
    if (!WriteFile(authorizedKeys, authorizedKey.toLatin1() + "\n")) {
        return QStringLiteral("cannot write %1").arg(authorizedKeys);
    }
    // Between FreePort closing the port and sshd binding it, another program may take it. That
    // clash alone leads to another round with a new port; success and other errors return at once.
    // After three clashes the last error goes back to the caller.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port = FreePort();
        // Login by key is the one way in. StrictModes is off so that the owner and mode of the
        // temporary folder do not matter, and root may log in with a key because the tests may run
        // as root. LogLevel INFO is needed for the line Launch waits for. The four strings go in
        // through one arg call, so a percent sign in a path is not taken for a placeholder.
        const QString config = QStringLiteral(
                                   "ListenAddress 127.0.0.1:%1\n"
                                   "HostKey %2\n"
                                   "PidFile none\n"
                                   "AuthorizedKeysFile %3\n"
                                   "AllowUsers %4\n"
                                   "StrictModes no\n"
                                   "UsePAM no\n"
                                   "PubkeyAuthentication yes\n"
                                   "PasswordAuthentication no\n"
                                   "KbdInteractiveAuthentication no\n"
                                   "PermitRootLogin prohibit-password\n"
                                   "ForceCommand %5 --stdio\n"
                                   "PermitUserRC no\n"
                                   "PrintMotd no\n"
                                   "PrintLastLog no\n"
                                   "UseDNS no\n"
                                   "LogLevel INFO\n")
                                   .arg(port)
                                   .arg(hostKey.path, authorizedKeys, CurrentUser(), board);
        const QString configPath = dir.filePath(QStringLiteral("sshd_config"));
        if (!WriteFile(configPath, config.toLocal8Bit())) {
            return QStringLiteral("cannot write %1").arg(configPath);
        }
        error = Launch(configPath);
        if (error.isEmpty() || !error.contains(QStringLiteral("Address already in use"))) {
            return error;
        }
    }
    return error;
}

// Starts sshd and waits until it says it listens. Run as root, sshd runs in
// a mount namespace of its own, so nothing outside the test changes: a
// private /run gives it the privilege-separation folder /run/sshd when the
// machine has none, and an empty folder over the user's home keeps the
// user's shell start-up files (which bash reads under sshd) out of the board.
QString Sshd::Launch(const QString& config) {
    // Assigning destroys the process of an earlier attempt. The stored log is kept across
    // attempts, and the port in the awaited line tells this start from the last.
    process = std::make_unique<QProcess>();
    // -D keeps sshd in the foreground as our child, and -e sends its log to stderr, which is read
    // below.
    const QStringList sshdArguments = {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config};
    const passwd* user = ::getpwuid(::getuid());
    if (::geteuid() == 0 && user != nullptr) {
        const QString emptyHome = dir.filePath(QStringLiteral("empty-home"));
        QDir().mkpath(emptyHome);
        // The shell receives the sshd path as $0 and the options as "$@". Each exec keeps the
        // process ID, so terminate() in the destructor reaches sshd itself and not a wrapper.
        // Because of set -e, a failed mount ends the script before sshd starts.
        QStringList arguments = {
            QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("set -e; [ -d /run/sshd ] || { mount -t tmpfs -o mode=755 zbbs-test-run /run; "
                           "mkdir -m 755 /run/sshd; }; mount --bind \"$ZBBS_EMPTY_HOME\" \"$ZBBS_USER_HOME\"; "
                           "exec \"$0\" \"$@\""),
            QString::fromLatin1(SshdProgram)};
        arguments += sshdArguments;
        // The two folders travel as environment variables and are quoted in the script, so blanks
        // or quotes in a path are not parsed as shell code.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZBBS_EMPTY_HOME"), emptyHome);
        environment.insert(QStringLiteral("ZBBS_USER_HOME"), QString::fromLocal8Bit(user->pw_dir));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("unshare"), arguments);
    } else {
        process->start(QString::fromLatin1(SshdProgram), sshdArguments);
    }
    if (!process->waitForStarted(WaitMs)) {
        return QStringLiteral("sshd did not start: %1").arg(process->errorString());
    }
    const QString ready = QStringLiteral("Server listening on 127.0.0.1 port %1").arg(port);
    const QDeadlineTimer deadline(WaitMs);
    while (!log.contains(ready)) {
        if (process->state() == QProcess::NotRunning || deadline.hasExpired()) {
            // Collects what was written since the last read, often the very line that says why
            // sshd ended.
            log += QString::fromLocal8Bit(process->readAllStandardError());
            return QStringLiteral("waiting for sshd to listen: %1; its log:\n%2")
                .arg(process->state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                              : QStringLiteral("timed out"),
                     log);
        }
        // The short wait lets the loop look at the process state and the deadline again; its
        // result is not needed, as stderr is read either way.
        process->waitForReadyRead(100);
        log += QString::fromLocal8Bit(process->readAllStandardError());
    }
    return {};
}

// The order matters: the known_hosts line needs the port, and the thread needs the listener and
// the key file, so it starts last. If a key step fails, the known_hosts line stays empty, which is
// what the tests check before they go on.
LoginServer::LoginServer(Settings settings) : settings(std::move(settings)) {
    listener = ListenOnLoopback(port);
    ssh_key key = nullptr;
    char* base64 = nullptr;
    hostKeyPath = dir.filePath(QStringLiteral("host_ed25519"));
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) == SSH_OK &&
        ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, hostKeyPath.toLocal8Bit().constData()) == SSH_OK &&
        ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK) {
        knownHostsLine = "[127.0.0.1]:" + std::to_string(port) + " ssh-ed25519 " + base64;
    }
    // libssh allocated both, and the text has been copied into the known_hosts line by now.
    ssh_string_free_char(base64);
    ssh_key_free(key);
    thread = std::thread([this] { Serve(); });
}

LoginServer::~LoginServer() {
    // Set before the shutdown, so that the thread, once woken, finds it and leaves its loops. The
    // shutdown breaks off a read on the current connection; closing that descriptor is left to the
    // thread that owns it. The listener is closed after the join because Serve polls it until
    // then.
    stop = true;
    if (const int fd = accepted.load(); fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
    thread.join();
    ::close(listener);
}

std::vector<std::string> LoginServer::Answers() {
    // Returns a copy made under the lock, since the server thread may be adding an answer.
    std::lock_guard lock(mutex);
    return answers;
}

void LoginServer::Serve() {
    pollfd waiting{listener, POLLIN, 0};
    while (!stop) {
        if (::poll(&waiting, 1, 100) <= 0) {
            continue;  // looks at `stop` ten times a second
        }
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Published before the handshake, so the destructor can interrupt a key exchange that
        // hangs as well as a login.
        accepted = fd;
        ssh_bind bind = ssh_bind_new();
        ssh_session session = ssh_new();
        // The bind object carries the host key and does not listen; the connection was accepted
        // above.
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY, hostKeyPath.toLocal8Bit().constData());
        // libssh takes this in seconds, so 10000 ms becomes 10.
        const long timeout = WaitMs / 1000;
        ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
        if (ssh_bind_accept_fd(bind, session, fd) == SSH_OK && ssh_handle_key_exchange(session) == SSH_OK) {
            ServeSession(session);
        }
        // Cleared before the descriptor is closed; otherwise the destructor could shut down a
        // number that had been given to something else.
        accepted = -1;
        ssh_disconnect(session);  // closes `fd`
        ssh_free(session);
        ssh_bind_free(bind);
    }
}

// Answers messages until a shell is granted, the client leaves or the server stops. The header
// names the session as void* and so needs no libssh; the cast is undone here.
void LoginServer::ServeSession(void* opaque) {
    auto session = static_cast<ssh_session>(opaque);
    const int methods = (settings.keyboardInteractive ? SSH_AUTH_METHOD_INTERACTIVE : 0) |
                        (settings.password ? SSH_AUTH_METHOD_PASSWORD : 0);
    bool authenticated = false;
    ssh_channel channel = nullptr;
    bool shell = false;
    while (!shell && !stop) {
        ssh_message message = ssh_message_get(session);
        if (message == nullptr) {
            break;  // the client went away
        }
        const int type = ssh_message_type(message);
        const int subtype = ssh_message_subtype(message);
        // Says whether a branch has answered this message. What is still unanswered at the end of
        // the round gets the default reply, so the client is not left waiting.
        bool replied = false;
        if (type == SSH_REQUEST_AUTH && subtype == SSH_AUTH_METHOD_INTERACTIVE && settings.keyboardInteractive) {
            // The first request of a round carries no answers and is met with the prompts. The
            // client's next message has the same type and subtype, but is marked as the response.
            if (ssh_message_auth_kbdint_is_response(message) == 0) {
                // All entries point at the same prompt text, which lives in the settings and
                // outlasts the call. The zeros in echo ask the client to hide what is typed.
                std::vector<const char*> prompts(static_cast<std::size_t>(settings.promptCount),
                                                       settings.prompt.c_str());
                std::vector<char> echo(prompts.size(), 0);
                ssh_message_auth_interactive_request(message, "Board login", "One question.",
                                                     static_cast<unsigned int>(prompts.size()),
                                                     prompts.data(), echo.data());
                replied = true;
            } else {
                // Just the first answer is looked at, however many prompts were sent. A response
                // with none is recorded as empty text.
                const char* answer =
                    ssh_userauth_kbdint_getnanswers(session) > 0 ? ssh_userauth_kbdint_getanswer(session, 0) : nullptr;
                const std::string given = answer != nullptr ? answer : "";
                // Recorded before the comparison, so wrong answers are in the list too. After a
                // wrong one, replied stays false and the default reply below turns the login down.
                Record(given);
                if (given == settings.secret) {
                    ssh_message_auth_reply_success(message, 0);
                    authenticated = replied = true;
                }
            }
        } else if (type == SSH_REQUEST_AUTH && subtype == SSH_AUTH_METHOD_PASSWORD && settings.password) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // the message API's one way to read it
            const char* password = ssh_message_auth_password(message);
#pragma GCC diagnostic pop
            // Copied because the password belongs to the message, which is freed at the end of the
            // round.
            const std::string given = password != nullptr ? password : "";
            Record(given);
            if (given == settings.secret) {
                ssh_message_auth_reply_success(message, 0);
                authenticated = replied = true;
            }
        } else if (authenticated && type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION) {
            // Reached after a successful login; before that, a request to open a channel gets the
            // default reply.
            channel = ssh_message_channel_request_open_reply_accept(message);
            replied = channel != nullptr;
        } else if (channel != nullptr && type == SSH_REQUEST_CHANNEL &&
                   (subtype == SSH_CHANNEL_REQUEST_PTY || subtype == SSH_CHANNEL_REQUEST_SHELL)) {
            ssh_message_channel_request_reply_success(message);
            // A terminal request is granted and the loop goes on; the shell request ends it.
            shell = subtype == SSH_CHANNEL_REQUEST_SHELL;
            replied = true;
        }
        if (!replied) {
            // The refusal lists these methods, which is how the client learns what it may try
            // next.
            ssh_message_auth_set_methods(message, methods);
            ssh_message_reply_default(message);
        }
        ssh_message_free(message);
    }
    if (shell) {
        // Nine bytes: seven letters, CR and LF. End-of-file and close follow in that order, so the
        // client sees the data first and then an orderly end.
        ssh_channel_write(channel, "welcome\r\n", 9);
        ssh_channel_send_eof(channel);
        ssh_channel_close(channel);
    }
    // A client may open a channel and leave without asking for a shell, so this does not depend on
    // the flag.
    if (channel != nullptr) {
        ssh_channel_free(channel);
    }
}

void LoginServer::Record(const std::string& answer) {
    std::lock_guard lock(mutex);
    answers.push_back(answer);
}
