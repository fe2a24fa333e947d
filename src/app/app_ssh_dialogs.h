// The dialogs an SSH connection needs while it connects: a host key not on
// record, a password, a keyboard-interactive round. Widgets only; what the
// answers lead to is the transport's business.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "connection/connect_prompts.h"

class PageQuestions;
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

// A page's answers to its connection's questions: these dialogs over
// `parent`, each opened when `questions` gives it its turn (its page shown,
// the user not typing), the host having chosen when to ask. Goes with
// `questions`.
class DialogPrompts : public QObject, public ConnectPrompts {
public:
    DialogPrompts(QWidget* parent, PageQuestions* questions);
    void AskUnknownHostKey(const QString& host, const QString& keyType, const QString& fingerprint,
                           Reply<HostKeyAnswer> reply) override;
    void AskPassword(const QString& user, const QString& host, bool again,
                     Reply<std::optional<QString>> reply) override;
    void AskQuestions(const QString& name, const QString& instruction, const std::vector<Question>& questions,
                      Reply<std::optional<QStringList>> reply) override;

private:
    QWidget* parent;
    PageQuestions* questions;
};
