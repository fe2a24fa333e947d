// Auto-login for one page: watches the row that holds the cursor for the
// board's login prompt, then for the password prompt that comes right after
// the user name, and says when the user name and when the password are due.
// Any key the user types ends it. Sends nothing itself and knows nothing of
// the keyring or the connection.
#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

class AutoLogin : public QObject {
    Q_OBJECT
public:
    // How long each prompt may take to appear.
    static constexpr int DefaultGiveUpMs = 10000;

    explicit AutoLogin(QObject* parent = nullptr);

    // Starts waiting for the login prompt; with `withUser` false (no user
    // name to send) straight for the password prompt. Invalid patterns
    // never match, so the wait gives up.
    void Start(const QString& loginPrompt, const QString& passwordPrompt, bool withUser);
    // No more prompts are waited for (the connection closed, the user ended it).
    void Stop();
    // The user typed: the login is in the user's hands from now on.
    void UserTyped();
    bool Waiting() const { return stage != Stage::Off; }
    void SetGiveUpMs(int ms) { giveUp.setInterval(ms); }

    // The screen changed; `cursorRow` is the text of the row holding the
    // cursor, `row` its number. After the user name, the password goes only
    // to the next prompt: a login prompt of its own first (the name refused,
    // another screen) ends the login.
    void ScreenChanged(const QString& cursorRow, int row = 0);

signals:
    void UserDue();      // the login prompt is there: send the user name and Enter
    void PasswordDue();  // the password prompt is there: send the password and Enter
    void GaveUp(const QString& message);  // for the status area

private:
    enum class Stage { Off, Login, Password };
    void Enter(Stage next);

    Stage stage = Stage::Off;
    QRegularExpression login;
    QRegularExpression password;
    bool userSent = false;
    // The cursor's row when the user name was due: the name's echo there is no new prompt.
    QString userRow;
    int userRowIndex = 0;
    bool leftUserRow = false;  // the cursor has been elsewhere since
    QTimer giveUp;
};
