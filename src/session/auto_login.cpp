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
    login.setPattern(loginPrompt);
    password.setPattern(passwordPrompt);
    Enter(withUser ? Stage::Login : Stage::Password);
}

void AutoLogin::Stop() { Enter(Stage::Off); }

void AutoLogin::Enter(Stage next) {
    stage = next;
    if (stage == Stage::Off)
        giveUp.stop();
    else
        giveUp.start();  // each prompt has the whole time
}

// Moves at most one stage per call: a row matching both patterns gives UserDue only, and the
// password needs a later call. The stage changes before the signal, so a slot that calls Stop() is
// not overruled afterwards.
void AutoLogin::ScreenChanged(const QString& cursorRow) {
    switch (stage) {
    case Stage::Off:
        return;
    case Stage::Login:
        if (!login.isValid() || !login.match(cursorRow).hasMatch()) return;
        Enter(Stage::Password);
        emit UserDue();
        return;
    case Stage::Password:
        if (!password.isValid() || !password.match(cursorRow).hasMatch()) return;
        Enter(Stage::Off);
        emit PasswordDue();
        return;
    }
}
