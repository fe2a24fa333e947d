// What a transport may ask the user while it connects (a host key it has not
// seen, a password, a keyboard-interactive round). The window answers with
// dialogs; the connection only passes the pointer on and knows no widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class ConnectPrompts {
public:
    virtual ~ConnectPrompts() = default;

    // How an answer comes back: `give` once, on the GUI thread, perhaps long
    // after the question (the user may be busy on another page); `waiting`
    // false once nobody waits for it any more, and a question not shown yet
    // is then dropped. Never answered at all is as good as cancelled.
    template <class T>
    struct Reply {
        std::function<void(T)> give;
        std::function<bool()> waiting;
    };

    // The host showed a key that is not on record: connect this once,
    // connect and keep the key in known_hosts, or not at all. `fingerprint`
    // is shown as it stands.
    enum class HostKeyAnswer { Cancel, ConnectOnce, ConnectAndRemember };
    virtual void AskUnknownHostKey(const QString& host, const QString& keyType, const QString& fingerprint,
                                   Reply<HostKeyAnswer> reply) = 0;

    // A password for `user` at `host`; nothing when the user cancelled. The
    // receiver wipes the text once it has been used. `again`: the host
    // refused the password given before.
    virtual void AskPassword(const QString& user, const QString& host, bool again,
                             Reply<std::optional<QString>> reply) = 0;

    // One keyboard-interactive round: a name, an instruction and questions,
    // each shown with or without echo. One answer per question, or nothing
    // when the user cancelled.
    struct Question {
        QString text;
        bool echo = false;
    };
    virtual void AskQuestions(const QString& name, const QString& instruction, const std::vector<Question>& questions,
                              Reply<std::optional<QStringList>> reply) = 0;
};
