// Auto-login for one page: watches the row that holds the cursor for the
// board's login prompt, then its password prompt, and says when the user
// name and when the password are due. Sends nothing itself and knows nothing
// of the keyring or the connection.
#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

class AutoLogin : public QObject {
    Q_OBJECT
public:
    // How long each prompt may take to appear.
    static constexpr int DefaultGiveUpMs = 30000;

    explicit AutoLogin(QObject* parent = nullptr);

    // Starts waiting for the login prompt; with `withUser` false (no user
    // name to send) straight for the password prompt. Invalid patterns
    // never match, so the wait gives up.
    void Start(const QString& loginPrompt, const QString& passwordPrompt, bool withUser);
    // No more prompts are waited for (the connection closed, the user ended it).
    void Stop();
    bool Waiting() const { return stage != Stage::Off; }
    void SetGiveUpMs(int ms) { giveUp.setInterval(ms); }

    // The screen changed; `cursorRow` is the text of the row holding the cursor.
    void ScreenChanged(const QString& cursorRow);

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
    QTimer giveUp;
};
