// What a transport may ask the user while it connects (a host key it has not
// seen, a password, a keyboard-interactive round). The window answers with
// dialogs; the connection only passes the pointer on and knows no widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class ConnectPrompts {
public:
    virtual ~ConnectPrompts() = default;

    // The host showed a key that is not on record: connect this once,
    // connect and keep the key in known_hosts, or not at all. `fingerprint`
    // is shown as it stands.
    enum class HostKeyAnswer { Cancel, ConnectOnce, ConnectAndRemember };
    virtual HostKeyAnswer AskUnknownHostKey(const QString& host, const QString& keyType,
                                            const QString& fingerprint) = 0;

    // A password for `user` at `host`; nothing when the user cancelled. The
    // caller wipes the text once it has been used. `again`: the host refused
    // the password given before.
    virtual std::optional<QString> AskPassword(const QString& user, const QString& host, bool again) = 0;

    // One keyboard-interactive round: a name, an instruction and questions,
    // each shown with or without echo. One answer per question, or nothing
    // when the user cancelled.
    struct Question {
        QString text;
        bool echo = false;
    };
    virtual std::optional<QStringList> AskQuestions(const QString& name, const QString& instruction,
                                                    const std::vector<Question>& questions) = 0;
};
