// The SSH transport: libssh on a worker thread of its own (connect, host-key
// check, login, pty and shell), results posted to the GUI thread. Owns the
// session and the questions it asks while connecting; knows nothing of the
// screen, of telnet or of the widgets that answer the questions.
#pragma once

#include "connection/transport.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the SSH transport asks the user while connecting. Called on the GUI
// thread; the window answers with dialogs.
class SshQuestions {
public:
    enum class HostKeyAnswer { Cancel, ConnectOnce, ConnectAndRemember };

    virtual ~SshQuestions() = default;

    // A host whose key is not on record: `host` as known_hosts names it, the
    // key type ("ssh-ed25519") and its "SHA256:..." fingerprint.
    virtual HostKeyAnswer AskUnknownHostKey(const QString& host, const QString& keyType,
                                            const QString& fingerprint) = 0;

    // A password for `user` at `host`; nothing when the user cancelled. The
    // caller wipes the text once it has been used.
    virtual std::optional<QString> AskPassword(const QString& user, const QString& host) = 0;

    // One keyboard-interactive round: the server's name, instruction and
    // questions, each shown with or without echo. One answer per question,
    // or nothing when the user cancelled. The caller wipes the answers.
    struct Question {
        QString text;
        bool echo = false;
    };
    virtual std::optional<QStringList> AskQuestions(const QString& name, const QString& instruction,
                                                    const std::vector<Question>& questions) = 0;
};

struct SshTarget {
    QString host;
    std::uint16_t port = 22;
    QString user = QStringLiteral("bbs");
    QString sshDir;  // the user's ~/.ssh: known_hosts and the default key files
};

class SshTransport : public Transport {
    Q_OBJECT
public:
    // `questions` must outlive the transport.
    SshTransport(SshTarget target, SshQuestions* questions, QObject* parent = nullptr);
    ~SshTransport() override;

    void Open() override;
    void Send(std::string_view bytes) override;
    void Close() override;
    void DropPending() override;
    bool CarriesTelnet() const override { return false; }

    // The ssh directory of the user running the program ($HOME/.ssh).
    static QString DefaultSshDir();

    struct Shared;  // between the GUI thread and the worker

private:
    friend class SshWorker;
    SshTarget target;
    SshQuestions* questions;
    std::shared_ptr<Shared> shared;
    bool closed = false;        // Close() was called or the session ended
    std::uint64_t dropUpTo = 0;  // chunks numbered up to this one are dropped
};
