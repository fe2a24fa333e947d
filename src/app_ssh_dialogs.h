// The dialogs an SSH connection needs while it connects: a host key not on
// record, a password, a keyboard-interactive round. Widgets only; what the
// answers lead to is the transport's business.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "connection/ssh_transport.h"

class QWidget;

// Shows the host, the key type and the fingerprint, with three buttons:
// connect once, connect and remember, cancel (also Esc and the close box).
SshQuestions::HostKeyAnswer AskUnknownHostKeyDialog(QWidget* parent, const QString& host, const QString& keyType,
                                                    const QString& fingerprint);

// One box per question with the server's own text above it; a question
// without echo hides what is typed. Nothing when the user cancelled. The
// boxes are emptied before the dialog goes.
std::optional<QStringList> AskQuestionsDialog(QWidget* parent, const QString& name, const QString& instruction,
                                              const std::vector<SshQuestions::Question>& questions);

// The password of `user` at `host`: one hidden question.
std::optional<QString> AskPasswordDialog(QWidget* parent, const QString& user, const QString& host);
