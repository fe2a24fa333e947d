// The SSH dialogs as a user meets them: what they show, which button gives
// which answer, hidden secrets, and Esc/Enter never connecting by accident.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <ostream>

#include "app/app_ssh_dialogs.h"

namespace {

using Answer = ConnectPrompts::HostKeyAnswer;

// Runs `act` on the dialog once it is up (it runs its own event loop); each
// look that misses schedules the next, and nothing keeps itself alive.
void PollForDialog(const QString& objectName, const std::function<void(QDialog&)>& act) {
    // The active modal widget may be null or some other window, so both the type and the object
    // name must match before anything is clicked.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && dialog->objectName() == objectName) {
        act(*dialog);
    } else {
        // Captured by copy: the references this call was given may no longer be valid when the
        // timer fires.
        QTimer::singleShot(10, [=] { PollForDialog(objectName, act); });  // not up yet
    }
}

// Must be called before the function that opens the dialog, since that one returns only once the
// dialog is answered. The callbacks here refer to locals of the test, which stay alive because the
// dialog runs inside the same test body.
void WhenShown(const char* objectName, std::function<void(QDialog&)> act) {
    QTimer::singleShot(0, [name = QString::fromLatin1(objectName), act] { PollForDialog(name, act); });
}

QString AllLabelText(const QDialog& dialog) {
    QString text;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        // The line break keeps the texts of two labels from running together into a match that
        // neither of them holds.
        text += label->text() + "\n";
    }
    return text;
}

void Click(QDialog& dialog, const char* button) {
    auto* target = dialog.findChild<QPushButton*>(QLatin1String(button));
    ASSERT_NE(target, nullptr) << button;
    QTest::mouseClick(target, Qt::LeftButton);
}

struct HostKeyCase {
    const char* name;
    const char* button;  // clicked, or nullptr
    // The cases that click a button put Key_unknown here, and it is never sent.
    Qt::Key key;         // pressed when no button is clicked
    Answer expected;
};
void PrintTo(const HostKeyCase& c, std::ostream* os) { *os << c.name; }

// Only the two connect buttons let the connection go on. Enter is listed with Escape because a key
// pressed out of habit must not accept an unknown host.
const HostKeyCase HostKeyCases[] = {
    {"ConnectOnce", "connectOnce", Qt::Key_unknown, Answer::ConnectOnce},
    {"ConnectAndRemember", "connectAndRemember", Qt::Key_unknown, Answer::ConnectAndRemember},
    {"Cancel", "cancel", Qt::Key_unknown, Answer::Cancel},
    {"EscapeCancels", nullptr, Qt::Key_Escape, Answer::Cancel},
    {"EnterCancels", nullptr, Qt::Key_Return, Answer::Cancel},
};

class HostKeyDialogTest : public ::testing::TestWithParam<HostKeyCase> {};

TEST_P(HostKeyDialogTest, ShowsTheKeyAndAnswersByButton) {
    const HostKeyCase& c = GetParam();
    QString shown;
    WhenShown("sshHostKeyDialog", [&](QDialog& dialog) {
        // Copied while the dialog is up, since the labels can be read only from here. The checks
        // on the text come after the dialog has returned.
        shown = AllLabelText(dialog);
        if (c.button != nullptr) {
            Click(dialog, c.button);
        } else {
            // Sent to the dialog itself and not to a button, so the result shows what the dialog
            // does with the key.
            QTest::keyClick(&dialog, c.key);
        }
    });
    const Answer answer = AskUnknownHostKeyDialog(nullptr, QStringLiteral("[bbs.example]:2222"),
                                                  QStringLiteral("ssh-ed25519"), QStringLiteral("SHA256:abcDEF123"));
    EXPECT_EQ(answer, c.expected);
    EXPECT_TRUE(shown.contains(QStringLiteral("[bbs.example]:2222"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("ssh-ed25519"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("SHA256:abcDEF123"))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, HostKeyDialogTest, ::testing::ValuesIn(HostKeyCases),
                         [](const ::testing::TestParamInfo<HostKeyCase>& info) { return std::string(info.param.name); });

struct LoginCase {
    const char* name;
    std::vector<ConnectPrompts::Question> questions;
    // One text for each question, since the test looks at a box only when it has a text for it. An
    // empty text leaves the box as it is but still records its echo mode.
    std::vector<const char*> typed;  // into the boxes, in order
    const char* button;
    // No value stands for a cancelled dialog. That differs from a list with one empty string,
    // which is an accepted but empty answer.
    std::optional<QStringList> expected;
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

const LoginCase LoginCases[] = {
    {"OneHiddenAnswer", {{"Board pass: ", false}}, {"s3cr3t"}, "ok", QStringList{"s3cr3t"}},
    {"EchoedAndHidden", {{"Name: ", true}, {"Code: ", false}}, {"guest", "1234"}, "ok", QStringList{"guest", "1234"}},
    {"EmptyAnswer", {{"Board pass: ", false}}, {""}, "ok", QStringList{""}},
    {"Cancelled", {{"Board pass: ", false}}, {"s3cr3t"}, "cancel", std::nullopt},
};

class LoginDialogTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginDialogTest, ShowsTheServersQuestionsAndHidesSecrets) {
    const LoginCase& c = GetParam();
    QString shown;
    std::vector<QLineEdit::EchoMode> modes;
    WhenShown("sshLoginDialog", [&](QDialog& dialog) {
        shown = AllLabelText(dialog);
        for (std::size_t i = 0; i < c.typed.size(); ++i) {
            // The boxes are found by number, in the order of the questions: answer0, answer1 and
            // so on.
            auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("answer%1").arg(i));
            ASSERT_NE(box, nullptr);
            modes.push_back(box->echoMode());
            QTest::keyClicks(box, QString::fromUtf8(c.typed[i]));
        }
        Click(dialog, c.button);
    });
    const auto answers =
        AskQuestionsDialog(nullptr, QStringLiteral("Board login"), QStringLiteral("Answer the board."), c.questions);
    EXPECT_EQ(answers, c.expected);
    EXPECT_TRUE(shown.contains(QStringLiteral("Answer the board."))) << shown.toStdString();
    // An assertion and not an expectation, because the loop below reads modes by the index of the
    // question. If the callback had stopped early, there would be fewer modes than questions.
    ASSERT_EQ(modes.size(), c.questions.size());
    for (std::size_t i = 0; i < c.questions.size(); ++i) {
        EXPECT_TRUE(shown.contains(c.questions[i].text)) << shown.toStdString();
        // A question with echo on must show what is typed, and one with echo off must hide it. For
        // "Name: " and "Code: " that gives Normal and then Password.
        EXPECT_EQ(modes[i], c.questions[i].echo ? QLineEdit::Normal : QLineEdit::Password) << "question " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LoginDialogTest, ::testing::ValuesIn(LoginCases),
                         [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST(PasswordDialog, AsksForTheUsersPasswordHidden) {
    QString shown;
    // The password prompt answers to the same object names as the question dialog: sshLoginDialog,
    // with its single box as answer0.
    WhenShown("sshLoginDialog", [&](QDialog& dialog) {
        shown = AllLabelText(dialog);
        auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("answer0"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        QTest::keyClicks(box, QStringLiteral("pw"));
        // Enter in the box accepts the password here, while in the host key dialog Enter cancels.
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(AskPasswordDialog(nullptr, QStringLiteral("bbs"), QStringLiteral("bbs.example")), QString("pw"));
    // User and host are passed separately, and the dialog must show them joined by an @.
    EXPECT_TRUE(shown.contains(QStringLiteral("bbs@bbs.example"))) << shown.toStdString();
}

}  // namespace
