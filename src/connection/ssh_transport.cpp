// The SSH transport's worker: every libssh call runs on one thread of its
// own, so a slow host, a lookup or a login never holds the GUI thread. What
// reaches the GUI thread is posted there: bytes, the outcome, questions.
#include "connection/ssh_transport.h"

#include "connection/connection_error.h"
#include "connection/failure_text.h"
#include "connection/secret_wipe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QMetaObject>
#include <QRandomGenerator>

#include <libssh/libssh.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// One read from the channel; the next read waits until the GUI thread has
// taken this one, so a flooding host cannot pile bytes up in memory.
constexpr std::size_t MaxChunk = 64 * 1024;

// A backstop for libssh's own waits; the connection's timeout and Close()
// end an attempt much sooner.
constexpr long LibsshTimeoutSeconds = 60;

// Keyboard-interactive and password logins each get this many tries before
// the attempt is given up, as OpenSSH's client gives.
constexpr int LoginTries = 3;

// The answer as UTF-8 (what SSH sends); the text it came in is wiped, as far
// as this program holds the only copy of it.
std::string TakeUtf8(QString& text) {
    QByteArray utf8 = text.toUtf8();
    std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    utf8.fill('\0');
    text.fill(QChar(u'\0'));
    text.clear();
    return bytes;
}

QString Text(const char* utf8) { return QString::fromUtf8(utf8 != nullptr ? utf8 : ""); }

QString ErrnoText(int err) {
    const char* text = strerrordesc_np(err);
    return Text(text != nullptr ? text : "Unknown error");
}

// known_hosts as it stands, or why it cannot be read. A missing file is an
// empty one; one that is there and cannot be read is an error, never a
// host that was not seen before.
struct KnownHostsFile {
    QByteArray text;
    QString error;
};

KnownHostsFile ReadKnownHosts(const QString& path) {
    KnownHostsFile file;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) file.error = QStringLiteral("Cannot read %1: %2.").arg(path, ErrnoText(errno));
        return file;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            file.text.append(buffer, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            file.error = QStringLiteral("Cannot read %1: %2.").arg(path, ErrnoText(errno));
            break;
        }
    }
    ::close(fd);
    return file;
}

// The fields of each entry of known_hosts (comments and blank lines left out).
std::vector<QList<QByteArray>> KnownHostsEntries(const QByteArray& text) {
    std::vector<QList<QByteArray>> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.simplified();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
        entries.push_back(trimmed.split(' '));
    }
    return entries;
}

// Whether an "@revoked" entry names this key (whatever hosts it lists: a
// revoked key is not trusted anywhere).
bool IsRevoked(const QByteArray& knownHosts, const QByteArray& keyBase64) {
    for (const QList<QByteArray>& fields : KnownHostsEntries(knownHosts)) {
        if (fields.size() >= 4 && fields[0] == "@revoked" && fields[3] == keyBase64) return true;
    }
    return false;
}

// Whether the file names hosts in the clear: a key added to it is then
// written the same way, as OpenSSH does.
bool HasPlainEntries(const QByteArray& knownHosts) {
    for (const QList<QByteArray>& fields : KnownHostsEntries(knownHosts)) {
        if (!fields[0].startsWith('@') && !fields[0].startsWith("|1|")) return true;
    }
    return false;
}

// A host name as OpenSSH's HashKnownHosts writes it: "|1|" salt "|" the
// HMAC-SHA1 of the name under that salt, both in base64.
QByteArray HashedHostName(const QString& host) {
    QByteArray salt(20, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = QMessageAuthenticationCode::hash(host.toUtf8(), salt, QCryptographicHash::Sha1);
    return "|1|" + salt.toBase64() + "|" + hash.toBase64();
}

}  // namespace

struct SshTransport::Shared {
    ~Shared() {
        ::close(wakeRead);
        ::close(wakeWrite);
    }

    // Wakes the worker out of its poll.
    void Wake() const {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
    }

    // Tells the worker to end: nothing more is posted, a question waited
    // for is given up, a blocking libssh call breaks off.
    void Stop() {
        {
            std::lock_guard lock(mutex);
            owner = nullptr;
            stop = true;
            if (socket >= 0) {
                ::shutdown(socket, SHUT_RDWR);
            }
            answered.notify_all();
        }
        Wake();
    }

    std::mutex mutex;
    std::condition_variable answered;
    SshTransport* owner = nullptr;  // null once the transport closed; posts go here
    bool stop = false;              // Close() was called
    bool ended = false;             // the worker is done with libssh and this state
    int socket = -1;                // the session's socket while the worker has one
    SecretQueue outgoing;           // bytes from Send() not yet written
    std::size_t writing = 0;        // bytes the worker took from `outgoing` and is writing
    bool chunkInFlight = false;     // a posted chunk the GUI thread has not taken yet
    std::uint64_t chunksPosted = 0;
    int ptyCols = 0;           // the pty's size the GUI thread asks for
    int ptyRows = 0;
    bool ptyResized = false;   // ... and the worker has not sent yet

    // The answer to the question being asked.
    bool hasAnswer = false;
    bool answerGiven = false;  // false: the user cancelled
    ConnectPrompts::HostKeyAnswer hostKeyAnswer = ConnectPrompts::HostKeyAnswer::Cancel;
    std::vector<std::string> secrets;  // wiped by the worker after use

    int wakeRead = -1;
    int wakeWrite = -1;
};

namespace {

// Every worker thread, ended and joined when the application object goes,
// before exit() takes OpenSSL down: a worker still in libssh then (sending
// its goodbye, freeing the session) would crash the program as it quits.
// Not at the static's own end: OpenSSL sets up its exit handler lazily, in
// a worker, after this exists, and so would run first.
class WorkerThreads {
public:
    static WorkerThreads& Instance() {
        static WorkerThreads threads;
        return threads;
    }

    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() { EndAll(); }

    // Runs `run` on a thread of its own; `state` is the worker's, marked
    // ended as its last step. Threads that have ended are joined here, so
    // the list holds only the ones that may still run.
    void Start(std::shared_ptr<SshTransport::Shared> state, std::function<void()> run) {
        std::lock_guard lock(mutex);
        if (!endsWithTheApplication && QCoreApplication::instance() != nullptr) {
            qAddPostRoutine([] { Instance().EndAll(); });
            endsWithTheApplication = true;
        }
        std::erase_if(workers, [](Worker& worker) {
            {
                std::lock_guard stateLock(worker.state->mutex);
                if (!worker.state->ended) return false;
            }
            worker.thread.join();  // it has only its return left
            return true;
        });
        std::thread thread([state, run = std::move(run)] {
            run();
            std::lock_guard lock(state->mutex);
            state->ended = true;
        });
        workers.push_back({std::move(thread), std::move(state)});
    }

private:
    // Ends the workers still running (their transports may never have
    // closed) and waits for them; once stopped, each ends within one call.
    void EndAll() {
        std::vector<Worker> left;
        {
            std::lock_guard lock(mutex);
            left.swap(workers);
            endsWithTheApplication = false;
        }
        for (Worker& worker : left) {
            worker.state->Stop();
        }
        for (Worker& worker : left) {
            worker.thread.join();
        }
    }

    struct Worker {
        std::thread thread;
        std::shared_ptr<SshTransport::Shared> state;
    };
    std::mutex mutex;
    std::vector<Worker> workers;
    bool endsWithTheApplication = false;  // EndAll() is among the application's post routines
};

}  // namespace

// Runs one connection attempt and then the session, on the worker thread.
class SshWorker {
public:
    SshWorker(std::shared_ptr<SshTransport::Shared> shared, SshTarget target)
        : shared(std::move(shared)), target(std::move(target)) {}

    ~SshWorker() {
        if (channel != nullptr) {
            ssh_channel_free(channel);
        }
        if (session != nullptr) {
            {
                std::lock_guard lock(shared->mutex);
                shared->socket = -1;  // closed below
            }
            // libssh closes the socket it was given when the connection
            // broke, and leaves it open when it disconnects: then it is ours.
            const int socket = ssh_get_fd(session);
            ssh_disconnect(session);
            ssh_free(session);
            if (socket >= 0) {
                ::close(socket);
            }
        }
        std::lock_guard lock(shared->mutex);
        WipeSecrets(shared->secrets);
        shared->outgoing.Wipe();
    }

    void Run() {
        if (!Connect() || !CheckHostKey() || !LogIn() || !StartShell()) {
            return;
        }
        Post([](SshTransport& t) { emit t.Opened(); });
        Pump();
    }

private:
    enum class Outcome { Accepted, Rejected, Cancelled, Error };

    bool Stopped() {
        std::lock_guard lock(shared->mutex);
        return shared->stop;
    }

    // Runs `f` on the GUI thread unless the transport has closed meanwhile.
    void Post(std::function<void(SshTransport&)> f) {
        std::lock_guard lock(shared->mutex);
        if (SshTransport* owner = shared->owner) {
            QMetaObject::invokeMethod(
                owner,
                [owner, f = std::move(f)] {
                    if (!owner->closed) {
                        f(*owner);
                    }
                },
                Qt::QueuedConnection);
        }
    }

    // Ends the attempt: the message goes to the error box. After Close()
    // nothing is reported at all.
    bool Fail(const QString& message) {
        Post([message](SshTransport& t) {
            t.closed = true;
            emit t.Failed(message);
        });
        return false;
    }

    // The failure's text with libssh's own account of it below.
    bool FailWithSshError(Failure failure) { return Fail(FailureText(failure, Text(ssh_get_error(session)))); }
    // Ends the attempt the user declined; nothing goes to the error box.
    bool Cancel() {
        Post([](SshTransport& t) {
            t.closed = true;
            emit t.Cancelled();
        });
        return false;
    }


    // Asks on the GUI thread and waits for the answer, which `ask` hands
    // on through Answered() whenever the user gives it; false when the
    // transport closed first. Only this thread waits: the window goes on.
    using SharedState = std::shared_ptr<SshTransport::Shared>;
    bool Ask(std::function<void(SshTransport&, const SharedState&)> ask) {
        std::unique_lock lock(shared->mutex);
        SshTransport* owner = shared->owner;
        if (owner == nullptr || shared->stop) {
            return false;
        }
        shared->hasAnswer = false;
        auto state = shared;
        QMetaObject::invokeMethod(
            owner,
            [owner, state, ask = std::move(ask)] {
                if (!owner->closed) {
                    ask(*owner, state);
                } else {
                    Answered(*state, [] {});
                }
            },
            Qt::QueuedConnection);
        shared->answered.wait(lock, [this] { return shared->hasAnswer || shared->stop; });
        return shared->hasAnswer && !shared->stop;
    }

    // Keeps the answer (`keep` runs under the lock) and wakes the worker.
    template <class Keep>
    static void Answered(SshTransport::Shared& s, Keep keep) {
        std::lock_guard lock(s.mutex);
        keep();
        s.hasAnswer = true;
        s.answered.notify_all();
    }
    // The question is still waited for: not answered, the transport not closed.
    static std::function<bool()> Waiting(const SharedState& state) {
        return [state] {
            std::lock_guard lock(state->mutex);
            return !state->hasAnswer && !state->stop;
        };
    }

    // Resolves and connects the TCP socket, breaking off when Close() wakes us.
    bool Connect() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string host = target.host.toStdString();
        const std::string port = std::to_string(target.port);
        if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
            return Fail(FailureText(Failure::HostNotFound, QStringLiteral("%1: %2").arg(target.host, Text(gai_strerror(rc)))));
        }
        int error = 0;
        int fd = -1;
        for (const addrinfo* a = found; a != nullptr && fd < 0 && !Stopped(); a = a->ai_next) {
            fd = TryConnect(*a, error);
        }
        freeaddrinfo(found);
        if (fd < 0) {
            const char* text = strerrordesc_np(error);
            return Stopped() ? false
                             : Fail(QStringLiteral("Socket Error # %1\n%2.").arg(error).arg(Text(text != nullptr ? text : "Unknown error")));
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->socket = fd;
        }

        session = ssh_new();
        if (session == nullptr) {
            ::close(fd);
            return Fail(FailureText(Failure::SshNotStarted, QString()));
        }
        const std::string user = target.user.toStdString();
        const std::string sshDir = target.sshDir.toStdString();
        const std::string knownHosts = sshDir + "/known_hosts";
        const unsigned int portNumber = target.port;
        const long timeout = LibsshTimeoutSeconds;
        const int processConfig = 0;  // the user's ssh client config is not ours to follow
        ssh_options_set(session, SSH_OPTIONS_FD, &fd);
        ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());  // names the host in known_hosts
        ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber);
        ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
        ssh_options_set(session, SSH_OPTIONS_SSH_DIR, sshDir.c_str());
        ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
        ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
        ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
        if (ssh_connect(session) != SSH_OK) {
            return Stopped() ? false : FailWithSshError(Failure::SshHandshakeFailed);
        }
        return !Stopped();
    }

    // One address: a non-blocking connect, waited for together with the wake pipe.
    int TryConnect(const addrinfo& address, int& error) {
        const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                address.ai_protocol);
        if (fd < 0) {
            error = errno;
            return -1;
        }
        if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
            return fd;
        }
        error = errno;
        if (error == EINPROGRESS) {
            pollfd fds[] = {{fd, POLLOUT, 0}, {shared->wakeRead, POLLIN, 0}};
            while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            socklen_t length = sizeof error;
            if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                return fd;
            }
        }
        ::close(fd);
        return -1;
    }

    QString KnownHostsName() const {
        return target.port == 22 ? target.host : QStringLiteral("[%1]:%2").arg(target.host).arg(target.port);
    }

    bool CheckHostKey() {
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(session, &key) != SSH_OK) {
            return FailWithSshError(Failure::SshHostKeyUnchecked);
        }
        unsigned char* hash = nullptr;
        std::size_t hashLength = 0;
        QString fingerprint;
        if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == SSH_OK) {
            char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
            fingerprint = Text(text);
            ssh_string_free_char(text);
            ssh_clean_pubkey_hash(&hash);
        }
        const QString keyType = Text(ssh_key_type_to_char(ssh_key_type(key)));
        char* base64 = nullptr;
        if (ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK) keyBase64 = QByteArray(base64);
        ssh_string_free_char(base64);
        ssh_key_free(key);

        const QString knownHostsPath = KnownHostsPath();
        const KnownHostsFile knownHosts = ReadKnownHosts(knownHostsPath);
        if (!knownHosts.error.isEmpty()) {
            return Fail(knownHosts.error + QStringLiteral(" The host key of %1 cannot be checked. Not connected.")
                                               .arg(KnownHostsName()));
        }
        if (IsRevoked(knownHosts.text, keyBase64)) {
            return Fail(QStringLiteral("The host key of %1 (%2 %3) is marked as revoked in %4. Not connected.")
                            .arg(KnownHostsName(), keyType, fingerprint, knownHostsPath));
        }
        knownHostsText = knownHosts.text;

        switch (ssh_session_is_known_server(session)) {
        case SSH_KNOWN_HOSTS_OK:
            return true;
        case SSH_KNOWN_HOSTS_CHANGED:
        case SSH_KNOWN_HOSTS_OTHER:  // known with a key of another type
            return Fail(FailureText(Failure::SshHostKeyChanged,
                                    QStringLiteral("The host key of %1 has changed: it now sends %2 %3; the old one "
                                                   "is in %4.")
                                        .arg(KnownHostsName(), keyType, fingerprint, knownHostsPath)));
        case SSH_KNOWN_HOSTS_NOT_FOUND:
        case SSH_KNOWN_HOSTS_UNKNOWN:
            return AskAboutUnknownKey(keyType, fingerprint);
        case SSH_KNOWN_HOSTS_ERROR:
            break;
        }
        return FailWithSshError(Failure::SshHostKeyUnchecked);
    }

    QString KnownHostsPath() const { return target.sshDir + QStringLiteral("/known_hosts"); }

    // Adds the host's key to known_hosts: the name hashed, unless the file
    // already names other hosts in the clear.
    bool RememberKey(const QString& keyType) {
        const QByteArray host = HasPlainEntries(knownHostsText) ? KnownHostsName().toUtf8()
                                                                : HashedHostName(KnownHostsName());
        QByteArray line = host + " " + keyType.toUtf8() + " " + keyBase64 + "\n";
        if (!knownHostsText.isEmpty() && !knownHostsText.endsWith('\n')) line.prepend('\n');
        const QByteArray dir = QFile::encodeName(target.sshDir);
        if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) {
            return Fail(QStringLiteral("Cannot add the host key to %1: %2.").arg(KnownHostsPath(), ErrnoText(errno)));
        }
        const QByteArray path = QFile::encodeName(KnownHostsPath());
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        bool written = fd >= 0 && ::write(fd, line.constData(), static_cast<std::size_t>(line.size())) == line.size();
        const int err = errno;
        if (fd >= 0 && ::close(fd) != 0) written = false;
        if (!written) {
            return Fail(QStringLiteral("Cannot add the host key to %1: %2.").arg(KnownHostsPath(), ErrnoText(err)));
        }
        return true;
    }

    bool AskAboutUnknownKey(const QString& keyType, const QString& fingerprint) {
        const QString host = KnownHostsName();
        if (!Ask([host, keyType, fingerprint](SshTransport& t, const SharedState& s) {
                ConnectPrompts::Reply<ConnectPrompts::HostKeyAnswer> reply{
                    [s](ConnectPrompts::HostKeyAnswer answer) { Answered(*s, [&] { s->hostKeyAnswer = answer; }); },
                    Waiting(s)};
                if (t.questions != nullptr) {
                    t.questions->AskUnknownHostKey(host, keyType, fingerprint, std::move(reply));
                } else {
                    reply.give(ConnectPrompts::HostKeyAnswer::Cancel);
                }
            })) {
            return false;
        }
        switch (HostKeyAnswer()) {
        case ConnectPrompts::HostKeyAnswer::ConnectOnce:
            return true;
        case ConnectPrompts::HostKeyAnswer::ConnectAndRemember:
            return RememberKey(keyType);
        case ConnectPrompts::HostKeyAnswer::Cancel:
            break;
        }
        return Cancel();
    }

    ConnectPrompts::HostKeyAnswer HostKeyAnswer() {
        std::lock_guard lock(shared->mutex);
        return shared->hostKeyAnswer;
    }

    // Asks for answers on the GUI thread (`ask` hands them to its reply,
    // nothing on cancel). On true they are in `answers`, which the caller wipes.
    template <class Given, class AskAnswers>
    bool AskSecrets(AskAnswers ask, std::vector<std::string>& answers) {
        const bool asked = Ask([ask](SshTransport& t, const SharedState& s) {
            ConnectPrompts::Reply<std::optional<Given>> reply{
                [s](std::optional<Given> given) {
                    std::vector<std::string> bytes;
                    bytes.reserve(64);  // never moved while it holds secrets
                    if (given) {
                        for (QString& text : Texts(*given)) {
                            bytes.push_back(TakeUtf8(text));
                        }
                    }
                    Answered(*s, [&] {
                        s->answerGiven = given.has_value();
                        WipeSecrets(s->secrets);
                        s->secrets.swap(bytes);  // no copy of a secret is left behind
                    });
                },
                Waiting(s)};
            if (t.questions != nullptr) {
                ask(*t.questions, std::move(reply));
            } else {
                reply.give(std::nullopt);
            }
        });
        std::lock_guard lock(shared->mutex);
        answers.swap(shared->secrets);
        return asked && shared->answerGiven;
    }
    static QStringList& Texts(QStringList& list) { return list; }
    static QStringList Texts(QString& one) { return {std::exchange(one, QString())}; }

    // Order servers expect: none, public keys (agent, then the default key
    // files), keyboard-interactive, password.
    bool LogIn() {
        int rc = ssh_userauth_none(session, nullptr);
        if (rc == SSH_AUTH_SUCCESS) {
            return true;
        }
        const int methods = rc == SSH_AUTH_ERROR ? 0 : ssh_userauth_list(session, nullptr);
        if (rc != SSH_AUTH_ERROR && (methods & SSH_AUTH_METHOD_PUBLICKEY) != 0) {
            rc = ssh_userauth_publickey_auto(session, nullptr, nullptr);
            if (rc == SSH_AUTH_SUCCESS) {
                return true;
            }
        }
        Outcome outcome = rc == SSH_AUTH_ERROR ? Outcome::Error : Outcome::Rejected;
        if (outcome == Outcome::Rejected && (methods & SSH_AUTH_METHOD_INTERACTIVE) != 0) {
            outcome = Tries([this](bool) { return KeyboardInteractive(); });
        }
        if (outcome == Outcome::Rejected && (methods & SSH_AUTH_METHOD_PASSWORD) != 0) {
            outcome = Tries([this](bool again) { return Password(again); });
        }
        if (Stopped()) {
            return false;
        }
        switch (outcome) {
        case Outcome::Accepted:
            return true;
        case Outcome::Cancelled:
            return Cancel();
        case Outcome::Rejected:
            return Fail(FailureText(Failure::SshLoginRefused,
                                    QStringLiteral("SSH authentication failed: %1 did not accept the login of \"%2\".")
                                        .arg(target.host, target.user)));
        case Outcome::Error:
            break;
        }
        if (tooManyQuestions > 0) {
            return Fail(QStringLiteral("SSH authentication failed: %1 asked %2 questions at once; at most %3 are answered.")
                            .arg(target.host)
                            .arg(tooManyQuestions)
                            .arg(SshTransport::MaxQuestions));
        }
        return FailWithSshError(Failure::SshLoginFailed);
    }

    // Runs `login` until it is no longer rejected, at most LoginTries times;
    // it is told whether an earlier try was rejected.
    template <class Login>
    Outcome Tries(Login login) {
        Outcome outcome = Outcome::Rejected;
        for (int done = 0; done < LoginTries && outcome == Outcome::Rejected && !Stopped(); ++done) {
            outcome = login(done > 0);
        }
        return outcome;
    }

    Outcome KeyboardInteractive() {
        int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
        while (rc == SSH_AUTH_INFO) {
            const QString name = Text(ssh_userauth_kbdint_getname(session));
            const QString instruction = Text(ssh_userauth_kbdint_getinstruction(session));
            std::vector<ConnectPrompts::Question> questions;
            const int count = ssh_userauth_kbdint_getnprompts(session);
            if (count > SshTransport::MaxQuestions) {
                tooManyQuestions = count;
                return Outcome::Error;
            }
            for (int i = 0; i < count; ++i) {
                char echo = 0;
                const QString text = Text(ssh_userauth_kbdint_getprompt(session, i, &echo));
                questions.push_back({text, echo != 0});
            }
            std::vector<std::string> answers;
            if (count > 0 && !AskSecrets<QStringList>(
                                  [=](ConnectPrompts& q, auto reply) {
                                      q.AskQuestions(name, instruction, questions, std::move(reply));
                                  },
                                  answers)) {
                WipeSecrets(answers);
                return Outcome::Cancelled;
            }
            for (int i = 0; i < count && rc >= 0; ++i) {
                const std::size_t index = static_cast<std::size_t>(i);
                rc = ssh_userauth_kbdint_setanswer(session, i, index < answers.size() ? answers[index].c_str() : "");
            }
            WipeSecrets(answers);  // libssh wipes its own copies
            if (rc < 0) {
                return Outcome::Error;
            }
            rc = ssh_userauth_kbdint(session, nullptr, nullptr);
        }
        return rc == SSH_AUTH_SUCCESS ? Outcome::Accepted : rc == SSH_AUTH_ERROR ? Outcome::Error : Outcome::Rejected;
    }

    Outcome Password(bool again) {
        const QString user = target.user;
        const QString host = target.host;
        std::vector<std::string> answers;
        const bool given = AskSecrets<QString>(
            [=](ConnectPrompts& q, auto reply) { q.AskPassword(user, host, again, std::move(reply)); }, answers);
        const int rc = given && !answers.empty() ? ssh_userauth_password(session, nullptr, answers.front().c_str())
                                                 : SSH_AUTH_DENIED;
        WipeSecrets(answers);
        if (!given) {
            return Outcome::Cancelled;
        }
        return rc == SSH_AUTH_SUCCESS ? Outcome::Accepted : rc == SSH_AUTH_ERROR ? Outcome::Error : Outcome::Rejected;
    }

    bool StartShell() {
        channel = ssh_channel_new(session);
        if (channel == nullptr || ssh_channel_open_session(channel) != SSH_OK ||
            ssh_channel_request_pty_size(channel, "vt100", target.cols, target.rows) != SSH_OK ||
            ssh_channel_request_shell(channel) != SSH_OK) {
            return Stopped() ? false : FailWithSshError(Failure::SshShellRefused);
        }
        return !Stopped();
    }

    // The session: writes what Send() queued, reads what the host sends, one
    // chunk at a time, until the host closes or Close() stops us.
    void Pump() {
        std::string buffer(MaxChunk, '\0');
        for (;;) {
            SecretQueue outgoing;
            bool inFlight = false;
            std::optional<std::pair<int, int>> pty;
            {
                std::lock_guard lock(shared->mutex);
                if (shared->stop) {
                    return;
                }
                if (std::exchange(shared->ptyResized, false)) pty = std::pair{shared->ptyCols, shared->ptyRows};
                outgoing.Swap(shared->outgoing);
                shared->writing = outgoing.Size();
                inFlight = shared->chunkInFlight;
            }
            if (pty && ssh_channel_change_pty_size(channel, pty->first, pty->second) != SSH_OK) {
                return Ended();
            }
            const bool written = WriteAll(outgoing.View());
            outgoing.Wipe();  // what the user types may be a board password
            {
                std::lock_guard lock(shared->mutex);
                shared->writing = 0;
            }
            if (!written) {
                return Ended();
            }
            if (!inFlight) {
                int n = ssh_channel_read_nonblocking(channel, buffer.data(), MaxChunk, 0);
                if (n == 0) {
                    n = ssh_channel_read_nonblocking(channel, buffer.data(), MaxChunk, 1);
                }
                if (n > 0) {
                    PostChunk(QByteArray(buffer.data(), n));
                    continue;
                }
                if (n == SSH_ERROR || ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)) {
                    return Ended();
                }
            }
            pollfd fds[] = {{shared->wakeRead, POLLIN, 0}, {ssh_get_fd(session), short(inFlight ? 0 : POLLIN), 0}};
            while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            char drain[64];
            while (::read(shared->wakeRead, drain, sizeof drain) > 0) {
            }
        }
    }

    bool WriteAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const int n = ssh_channel_write(channel, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            if (n < 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void PostChunk(QByteArray bytes) {
        std::uint64_t number = 0;
        {
            std::lock_guard lock(shared->mutex);
            shared->chunkInFlight = true;
            number = ++shared->chunksPosted;
        }
        auto state = shared;
        Post([state, number, bytes = std::move(bytes)](SshTransport& t) {
            {
                std::lock_guard lock(state->mutex);
                state->chunkInFlight = false;
            }
            state->Wake();
            if (number > t.dropUpTo) {
                emit t.Received(bytes);
            }
        });
    }

    // The host closed, reset or sent EOF; everything before was posted first.
    void Ended() {
        Post([](SshTransport& t) {
            t.closed = true;
            emit t.Closed();
        });
    }

    std::shared_ptr<SshTransport::Shared> shared;
    const SshTarget target;
    ssh_session session = nullptr;
    ssh_channel channel = nullptr;
    int tooManyQuestions = 0;  // the count of a keyboard-interactive round that was refused
    QByteArray keyBase64;       // the host's key, as known_hosts writes it
    QByteArray knownHostsText;  // known_hosts as the host key was checked against it
};

SshTransport::SshTransport(SshTarget target, ConnectPrompts* questions, QObject* parent)
    : Transport(parent), target(std::move(target)), questions(questions), shared(std::make_shared<Shared>()) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        shared->wakeRead = fds[0];
        shared->wakeWrite = fds[1];
    }
}

SshTransport::~SshTransport() { Close(); }

QString SshTransport::DefaultSshDir() { return QDir::homePath() + QStringLiteral("/.ssh"); }

void SshTransport::Open() {
    if (shared->wakeRead < 0) {
        closed = true;
        QMetaObject::invokeMethod(
            this, [this] { emit Failed(FailureText(Failure::SshNotStarted, QString())); }, Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->owner = this;
    }
    WorkerThreads::Instance().Start(shared, [state = shared, target = target] { SshWorker(state, target).Run(); });
}

void SshTransport::Send(std::string_view bytes) {
    if (closed) {
        throw ConnectionError("Connection Closed Gracefully.");
    }
    bool full = false;
    {
        std::lock_guard lock(shared->mutex);
        shared->outgoing.Append(bytes);
        full = shared->outgoing.Size() + shared->writing > MaxQueued;
    }
    if (full) {
        // The host has left a full queue unread: it is not coming back for it.
        Close();
        emit Broken(HostNotReadingMessage());
        return;
    }
    shared->Wake();
}

void SshTransport::SetWindowSize(int cols, int rows) {
    {
        std::lock_guard lock(shared->mutex);
        shared->ptyCols = cols;
        shared->ptyRows = rows;
        shared->ptyResized = true;
    }
    shared->Wake();
}

std::size_t SshTransport::Queued() const {
    std::lock_guard lock(shared->mutex);
    return shared->outgoing.Size() + shared->writing;
}

void SshTransport::Close() {
    closed = true;
    shared->Stop();
}

void SshTransport::DropPending() {
    std::lock_guard lock(shared->mutex);
    dropUpTo = shared->chunksPosted;
}
