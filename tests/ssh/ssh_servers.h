// The servers the SSH tests talk to, each started by the test on 127.0.0.1
// with an ephemeral port and its files in a temporary folder: OpenSSH's sshd
// in front of demo-host, and a small login server on libssh's server API.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QProcess;

// An ed25519 key pair made by ssh-keygen: `path` and `path`.pub.
struct KeyPair {
    QString path;
    QString publicLine;  // "ssh-ed25519 AAAA... comment"
};
// Empty publicLine and a message in `error` when ssh-keygen failed.
KeyPair MakeKey(const QString& path, QString& error);

// sshd run in the foreground with its own host key, accepting one user key
// and running demo-host --stdio as the forced command of every session.
class Sshd {
public:
    Sshd();
    ~Sshd();

    // Empty on success; otherwise what went wrong, with sshd's own output.
    QString Start(const QString& authorizedKey);
    int Port() const { return port; }
    const KeyPair& HostKey() const { return hostKey; }
    QString Log() const;

private:
    QString Launch(const QString& config);

    QTemporaryDir dir;
    KeyPair hostKey;
    std::unique_ptr<QProcess> process;
    int port = 0;
    QString log;
};

// A login server on libssh's server API, on a thread of its own: offers
// keyboard-interactive and/or password, checks one answer, then opens the
// session, writes "welcome\r\n" and closes it.
class LoginServer {
public:
    struct Settings {
        bool keyboardInteractive = false;
        bool password = false;
        std::string prompt = "Board pass: ";  // the keyboard-interactive prompt
        int promptCount = 1;                  // asked that many times in one round
        std::string secret = "s3cr3t";
    };

    explicit LoginServer(Settings settings);
    ~LoginServer();

    int Port() const { return port; }
    // The server's host key as a known_hosts line for 127.0.0.1 and this port.
    std::string KnownHostsLine() const { return knownHostsLine; }
    // What the client answered, in order, as the server received it.
    std::vector<std::string> Answers();

private:
    void Serve();
    void ServeSession(void* session);  // an ssh_session
    void Record(const std::string& answer);

    Settings settings;
    int listener = -1;
    int port = 0;
    std::string knownHostsLine;
    QTemporaryDir dir;  // the host key file
    QString hostKeyPath;
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{-1};  // the connection being served
    std::mutex mutex;
    std::vector<std::string> answers;
    std::thread thread;
};
