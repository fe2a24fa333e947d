// The two prompts in turn, each with its own time limit.
#include "session/auto_login.h"

// Runs when the prompt of the current stage has not matched in time. Enter(Stage::Off) overwrites
// `stage`, so the handler first notes which prompt was awaited, and a slot on GaveUp already finds
// Waiting() false. The seconds come from the timer's own interval, so 1500 ms reads as 1.
AutoLogin::AutoLogin(QObject* parent) : QObject(parent) {
    giveUp.setSingleShot(true);
    giveUp.setInterval(DefaultGiveUpMs);
    connect(&giveUp, &QTimer::timeout, this, [this] {
        const bool atLogin = stage == Stage::Login;
        const int seconds = giveUp.interval() / 1000;
        Enter(Stage::Off);
        emit GaveUp(atLogin ? QString::fromUtf8("自動登入停止：%1 秒內沒有出現登入提示").arg(seconds)
                            : QString::fromUtf8("自動登入停止：%1 秒內沒有出現密碼提示").arg(seconds));
    });
}

void AutoLogin::Start(const QString& loginPrompt, const QString& passwordPrompt, bool withUser) {
    userRow.clear();
    userSent = false;
    login.setPattern(loginPrompt);
    password.setPattern(passwordPrompt);
    Enter(withUser ? Stage::Login : Stage::Password);
}

void AutoLogin::Stop() { Enter(Stage::Off); }

void AutoLogin::UserTyped() {
    if (stage == Stage::Off) return;
    Enter(Stage::Off);
    emit GaveUp(QString::fromUtf8("自動登入停止：您已自行輸入"));
}

void AutoLogin::Enter(Stage next) {
    stage = next;
    if (stage == Stage::Off)
        giveUp.stop();
    else
        giveUp.start();  // each prompt has the whole time
}

void AutoLogin::ScreenChanged(const QString& cursorRow, int row) {
    switch (stage) {
    case Stage::Off:
        return;
    case Stage::Login:
        if (!login.isValid() || !login.match(cursorRow).hasMatch()) return;
        userRow = cursorRow;
        userRowIndex = row;
        userSent = true;
        leftUserRow = false;
        Enter(Stage::Password);
        emit UserDue();
        return;
    case Stage::Password:
        if (password.isValid() && password.match(cursorRow).hasMatch()) {
            Enter(Stage::Off);
            emit PasswordDue();
            return;
        }
        if (!userSent) return;
        // Once the cursor left the row the name was typed on (echoed), a
        // login prompt means the name was refused or another screen asks:
        // the password is not for what follows.
        if (row != userRowIndex || !cursorRow.startsWith(userRow)) leftUserRow = true;
        if (leftUserRow && login.isValid() && login.match(cursorRow).hasMatch()) Enter(Stage::Off);
        return;
    }
}
