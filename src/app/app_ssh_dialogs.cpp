// The SSH dialogs: built afresh for each question and gone afterwards, so no
// answer outlives the question in a widget.
#include "app/app_ssh_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_error_box.h"
#include "app/app_questions.h"
#include "app/app_peer_text.h"

namespace {

// Shows text that holds what the server sent.
QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    // The label is a child of `parent`, so Qt deletes it with the dialog and callers never free
    // it.
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    SetPeerText(label, text);
    return label;
}

}  // namespace

// Blocks in exec() until the user decides. The click handlers record which accept button was used,
// and the dialog's result decides whether that record counts.
ConnectPrompts::HostKeyAnswer AskUnknownHostKeyDialog(QWidget* parent, const QString& host, const QString& keyType,
                                                    const QString& fingerprint) {
    using Answer = ConnectPrompts::HostKeyAnswer;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("sshHostKeyDialog"));
    dialog.setWindowTitle(QString::fromUtf8(ApplicationTitle));

    auto* layout = new QVBoxLayout(&dialog);
    // The three-argument arg() fills all the places in one pass, so a "%2" inside the host text is
    // not taken for a placeholder.
    layout->addWidget(WrappedLabel(
        QString::fromUtf8("這台主機的金鑰還沒有記錄，無法確認連上的就是它。\n"
                          "請先向站方確認下面的指紋，再決定是否連線。\n\n"
                          "主機：%1\n金鑰類型：%2\n指紋：%3")
            .arg(host, PeerText(keyType, 100), PeerText(fingerprint, 200)),
        &dialog));
    auto* buttons = new QDialogButtonBox(&dialog);
    // Both connect buttons have the accept role, so accepted() alone cannot tell them apart; their
    // own clicked handlers below do.
    QPushButton* once = buttons->addButton(QString::fromUtf8("只連這一次"), QDialogButtonBox::AcceptRole);
    QPushButton* remember = buttons->addButton(QString::fromUtf8("連線並記住"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
    once->setObjectName(QStringLiteral("connectOnce"));
    remember->setObjectName(QStringLiteral("connectAndRemember"));
    cancel->setObjectName(QStringLiteral("cancel"));
    // Enter never trusts a key by accident: only cancel takes it.
    once->setAutoDefault(false);
    // Push buttons in a QDialog are auto-default, so one that gets the focus would otherwise
    // answer Enter itself.
    remember->setAutoDefault(false);
    // Without a default button in the dialog, QDialogButtonBox makes its first accept button the
    // default when shown, which here would be the one that connects once.
    cancel->setDefault(true);
    cancel->setFocus();
    layout->addWidget(buttons);

    Answer answer = Answer::Cancel;
    // The button box may call accept() before this handler runs. That is harmless: exec() returns
    // only after the whole click has been handled, so `answer` is set by then. The captured locals
    // outlive the loop for the same reason.
    QObject::connect(once, &QPushButton::clicked, &dialog, [&] { answer = Answer::ConnectOnce; });
    QObject::connect(remember, &QPushButton::clicked, &dialog, [&] { answer = Answer::ConnectAndRemember; });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted ? answer : Answer::Cancel;
}

// Builds one box per question and returns the answers in the order of `questions`. With no
// questions it still shows the dialog, and OK then gives an empty list, which differs from the
// nullopt of a cancel.
std::optional<QStringList> AskQuestionsDialog(QWidget* parent, const QString& name, const QString& instruction,
                                              const std::vector<ConnectPrompts::Question>& questions) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("sshLoginDialog"));
    dialog.setWindowTitle(name.isEmpty() ? QString::fromUtf8(ApplicationTitle) : PeerText(name, 100));

    auto* layout = new QVBoxLayout(&dialog);
    if (!instruction.isEmpty()) {
        layout->addWidget(WrappedLabel(instruction, &dialog));
    }
    auto* form = new QFormLayout;
    // Only remembers the order of the boxes; the dialog owns them.
    std::vector<QLineEdit*> boxes;
    for (const ConnectPrompts::Question& question : questions) {
        auto* box = new QLineEdit(&dialog);
        // The size is read before the push, so the names run answer0, answer1 and so on.
        box->setObjectName(QStringLiteral("answer%1").arg(boxes.size()));
        box->setEchoMode(question.echo ? QLineEdit::Normal : QLineEdit::Password);
        form->addRow(WrappedLabel(question.text, &dialog), box);
        boxes.push_back(box);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QString::fromUtf8("確定"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ok"));
    buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const bool accepted = dialog.exec() == QDialog::Accepted;
    QStringList answers;
    // Runs after a cancel too, since typed text has to be cleared either way. Each text is read
    // before its box is emptied.
    for (QLineEdit* box : boxes) {
        if (accepted) {
            answers.push_back(box->text());
        }
        box->clear();
    }
    if (!accepted) {
        return std::nullopt;
    }
    return answers;
}

// A round of one question without echo. An empty password confirmed with OK comes back as an empty
// string; only a cancel gives nullopt.
std::optional<QString> AskPasswordDialog(QWidget* parent, const QString& user, const QString& host, bool again) {
    // An empty note makes AskQuestionsDialog leave out the instruction label.
    const QString note = again ? QString::fromUtf8("密碼不對，請再輸入一次。") : QString();
    auto answers = AskQuestionsDialog(parent, QStringLiteral("SSH"), note,
                                      {{QString::fromUtf8("%1@%2 的密碼：").arg(user, host), false}});
    // takeFirst() needs a list with something in it, hence the second test.
    if (!answers || answers->isEmpty()) {
        return std::nullopt;
    }
    return answers->takeFirst();
}

// Being a child of `questions`, this object is deleted with it, so the stored pointer stays good
// for its whole life.
DialogPrompts::DialogPrompts(QWidget* parent, PageQuestions* questions)
    : QObject(questions), parent(parent), questions(questions) {}

void DialogPrompts::AskUnknownHostKey(const QString& host, const QString& keyType, const QString& fingerprint,
                                      Reply<HostKeyAnswer> reply) {
    // The texts are captured by value because the dialog may open after this call has returned.
    // `this` is not captured, but `parent` is a bare pointer and must still be alive when the turn
    // comes.
    questions->Ask([parent = parent, host, keyType, fingerprint, give = reply.give] {
        give(AskUnknownHostKeyDialog(parent, host, keyType, fingerprint));
    }, reply.waiting);
}

void DialogPrompts::AskPassword(const QString& user, const QString& host, bool again,
                                Reply<std::optional<QString>> reply) {
    questions->Ask([parent = parent, user, host, again, give = reply.give] {
        give(AskPasswordDialog(parent, user, host, again));
    }, reply.waiting);
}

void DialogPrompts::AskQuestions(const QString& name, const QString& instruction,
                                 const std::vector<Question>& asked, Reply<std::optional<QStringList>> reply) {
    // `asked` is the caller's vector, so it is copied into the closure along with the texts.
    questions->Ask([parent = parent, name, instruction, asked, give = reply.give] {
        give(AskQuestionsDialog(parent, name, instruction, asked));
    }, reply.waiting);
}
