// The dialogs an SSH connection needs while it connects: a host key not on
// record, a password, a keyboard-interactive round. Widgets only; what the
// answers lead to is the transport's business.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "connection/connect_prompts.h"

class QWidget;

// Shows the host, the key type and the fingerprint, with three buttons:
// connect once, connect and remember, cancel (also Esc and the close box).
ConnectPrompts::HostKeyAnswer AskUnknownHostKeyDialog(QWidget* parent, const QString& host, const QString& keyType,
                                                    const QString& fingerprint);

// One box per question with the server's own text above it; a question
// without echo hides what is typed. Nothing when the user cancelled. The
// boxes are emptied before the dialog goes.
std::optional<QStringList> AskQuestionsDialog(QWidget* parent, const QString& name, const QString& instruction,
                                              const std::vector<ConnectPrompts::Question>& questions);

// The password of `user` at `host`: one hidden question; `again` says that
// the last one was refused.
std::optional<QString> AskPasswordDialog(QWidget* parent, const QString& user, const QString& host,
                                         bool again = false);

// The window's answers to a connection's questions: these dialogs over `parent`.
class DialogPrompts : public ConnectPrompts {
public:
    explicit DialogPrompts(QWidget* parent) : parent(parent) {}
    HostKeyAnswer AskUnknownHostKey(const QString& host, const QString& keyType, const QString& fingerprint) override {
        return AskUnknownHostKeyDialog(parent, host, keyType, fingerprint);
    }
    std::optional<QString> AskPassword(const QString& user, const QString& host, bool again) override {
        return AskPasswordDialog(parent, user, host, again);
    }
    std::optional<QStringList> AskQuestions(const QString& name, const QString& instruction,
                                            const std::vector<Question>& questions) override {
        return AskQuestionsDialog(parent, name, instruction, questions);
    }

private:
    QWidget* parent;
};
