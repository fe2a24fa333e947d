// The SSH transport: libssh on a worker thread of its own (connect, host-key
// check, login, pty and shell), results posted to the GUI thread. Owns the
// session and the questions it asks while connecting; knows nothing of the
// screen, of telnet or of the widgets that answer the questions.
#pragma once

#include "connection/connect_prompts.h"
#include "connection/transport.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SshTarget {
    QString host;
    std::uint16_t port = 22;
    QString user = QStringLiteral("bbs");
    QString sshDir;  // the user's ~/.ssh: known_hosts and the default key files
    int cols = 80;   // the pty's size
    int rows = 24;
};

class SshTransport : public Transport {
    Q_OBJECT
public:
    // `questions` (may be null: every question is then cancelled) must
    // outlive the transport.
    SshTransport(SshTarget target, ConnectPrompts* questions, QObject* parent = nullptr);
    ~SshTransport() override;

    void Open() override;
    void Send(std::string_view bytes) override;
    std::size_t Queued() const override;
    void Close() override;
    void DropPending() override;
    bool CarriesTelnet() const override { return false; }
    // A window change for the pty, sent by the worker (the last size only).
    void SetWindowSize(int cols, int rows) override;

    // The ssh directory of the user running the program ($HOME/.ssh).
    static QString DefaultSshDir();

    // More questions than this in one keyboard-interactive round end the attempt.
    static constexpr int MaxQuestions = 16;

    struct Shared;  // between the GUI thread and the worker

private:
    friend class SshWorker;
    SshTarget target;
    ConnectPrompts* questions;
    std::shared_ptr<Shared> shared;
    bool closed = false;        // Close() was called or the session ended
    std::uint64_t dropUpTo = 0;  // chunks numbered up to this one are dropped
};
