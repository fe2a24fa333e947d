// The site's behaviour follows the connection's state: opened -> log in and
// keep alive; lost without the user asking -> count down and try again.
#include "session/site_automation.h"

#include <QPointer>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "connection/connection.h"
#include "render/big5.h"
#include "render/painter.h"
#include "terminal/screen_buffer.h"

bool ShowsGoodbye(const ScreenBuffer& screen) {
    // "此次停留時間" (time stayed this visit), under the logout picture.
    for (int row = 0; row < screen.Rows(); ++row)
        if (RowString(screen, row).find(U"此次停留時間") != std::u32string::npos) return true;
    return false;
}

SiteAutomation::SiteAutomation(Connection* connection, QObject* parent)
    : QObject(parent), connection(connection), login(this), answers(this), idle(this), retry(this) {
    connect(&login, &AutoLogin::UserDue, this, &SiteAutomation::SendUser);
    // Queued: asking the user for the password must not happen inside the page's data handler.
    connect(&login, &AutoLogin::PasswordDue, this, [this] { passwordDue = true; });
    connect(&login, &AutoLogin::PasswordDue, this, &SiteAutomation::SendPassword, Qt::QueuedConnection);
    connect(&login, &AutoLogin::GaveUp, this, [this](const QString& message) {
        PauseIdleWhileLoggingIn();
        emit Status(message);
    });
    connect(&answers, &LoginAnswers::AnswerDue, this, [this](const std::string& bytes) { Write(bytes); });
    // Queued, as the password: the dialog must not open inside the page's data handler.
    connect(&answers, &LoginAnswers::OneTimeCodeDue, this, &SiteAutomation::SendCode, Qt::QueuedConnection);
    connect(&answers, &LoginAnswers::Finished, this, [this](const QString& message) {
        PauseIdleWhileLoggingIn();
        emit Status(message);
    });
    // All the bytes in one write: boards count them as activity only together.
    connect(&idle, &AntiIdle::Due, this, [this] { Write(idle.Bytes()); });
    connect(&retry, &Reconnect::Countdown, this, [this](int seconds) {
        emit Status(QString::fromUtf8(everOpened ? "連線中斷，%1 秒後重新連線（斷線或 Esc 停止）"
                                                 : "連線失敗，%1 秒後重新連線（斷線或 Esc 停止）")
                        .arg(seconds));
    });
    connect(&retry, &Reconnect::Due, this, [this] {
        trying = true;
        emit ReconnectDue();  // the new attempt clears the status first
        emit Status(QString::fromUtf8("重新連線中…"));
    });
}

void SiteAutomation::Begin(const Site& opened) {
    End();
    site = opened;
}

void SiteAutomation::End() {
    const bool hadStatus = Reconnecting() || login.Waiting() || answers.Running() || askingPassword;
    site.reset();
    switchedEncoding.reset();
    userEnded = false;
    everOpened = false;
    trying = false;
    passwordDue = false;
    ++loginRound;
    askingPassword = false;
    login.Stop();
    answers.Stop();
    idle.Stop();
    retry.Stop();
    if (hadStatus) emit Status({});
}

void SiteAutomation::Adopt(const Site& adopted) {
    End();
    site = adopted;
    if (!connection->Connected()) return;
    everOpened = true;
    goodbyeShown = false;
    sinceUserKey.invalidate();
    retry.Opened();
    idle.Start(std::chrono::seconds(site->antiIdleSeconds));
}

void SiteAutomation::Follow(const Site& saved) {
    if (site) site = saved;
}

void SiteAutomation::UserDisconnected() {
    if (!site) return;
    const bool counting = Reconnecting();
    userEnded = true;
    trying = false;
    passwordDue = false;
    ++loginRound;
    askingPassword = false;
    login.Stop();
    answers.Stop();
    idle.Stop();
    retry.Stop();
    if (counting) emit Status(QString::fromUtf8("已停止重新連線"));
}

bool SiteAutomation::StopReconnect() {
    if (!retry.Waiting()) return false;
    UserDisconnected();
    return true;
}

void SiteAutomation::ConnectionStateChanged() {
    if (!site) return;
    switch (connection->State()) {
    case ConnectionState::Connected:
        everOpened = true;
        if (trying) emit Status({});  // the countdown's text is over
        goodbyeShown = false;
        switchedEncoding.reset();  // a new connection starts in the site's encoding
        sinceUserKey.invalidate();
        trying = false;
        retry.Opened();
        if (site->autoLogin) login.Start(site->loginPrompt, site->passwordPrompt, !site->user.isEmpty());
        idle.SetBytes(AntiIdleStringBytes(site->antiIdleString).value_or(std::string()));
        idle.Start(std::chrono::seconds(site->antiIdleSeconds));
        PauseIdleWhileLoggingIn();
        break;
    case ConnectionState::Closed:
        passwordDue = false;
        ++loginRound;
        if (std::exchange(askingPassword, false)) emit Status({});  // no keyring is waited for any more
        login.Stop();
    answers.Stop();
        idle.Stop();
        if (!site->reconnect || userEnded) break;
        if (UserLeft())
            // Two pages logged in with reconnect on would otherwise throw each
            // other out for ever through the board's duplicate-login question.
            emit Status(QString::fromUtf8("已斷線（Ctrl+Shift+R 重新連線）"));
        else
            retry.Lost();
        break;
    case ConnectionState::Idle:
    case ConnectionState::Connecting:
        break;
    }
}

bool SiteAutomation::UserLeft() const {
    // A reset or a timeout is a drop whatever came before it.
    if (!connection->ClosedOrderly()) return false;
    return goodbyeShown || (sinceUserKey.isValid() && sinceUserKey.elapsed() < leavingWindowMs);
}

void SiteAutomation::ConnectFailed() {
    // A failed first attempt is tried again as a drop is: the network may
    // come up after the program.
    if (!site || userEnded) return;
    trying = false;
    if (site->reconnect) retry.Lost();
}

void SiteAutomation::ScreenChanged(const ScreenBuffer& screen) {
    if (site && site->reconnect && !goodbyeShown) goodbyeShown = ShowsGoodbye(screen);
    if (!login.Waiting() && !answers.Running()) return;
    const int row = std::clamp(screen.cursorRow, 0, screen.Rows() - 1);
    const QString cursorRow = QString::fromStdU32String(RowString(screen, row));
    if (login.Waiting()) login.ScreenChanged(cursorRow, row);
    if (!answers.Running()) return;
    // The other rows' bytes, by which the next screen is told from this one.
    std::size_t others = 0;
    for (int r = 0; r < screen.Rows(); ++r)
        if (r != row) others = others * 1000003u ^ std::hash<std::u32string>{}(RowString(screen, r));
    answers.ScreenChanged({cursorRow, row, QString::fromStdU32String(RowString(screen, 0)), others});
}

void SiteAutomation::UserTyped() {
    sinceUserKey.start();
    passwordDue = false;
    if (askingPassword) {
        ++loginRound;  // a lookup under way goes nowhere
        askingPassword = false;
        emit Status(QString::fromUtf8("自動登入停止：您已自行輸入"));
    }
    login.UserTyped();
    if (answers.Running()) {
        answers.Stop();
        emit Status(QString::fromUtf8("自動登入停止：您已自行輸入"));
    }
    PauseIdleWhileLoggingIn();  // the login is the user's now
}

void SiteAutomation::PauseIdleWhileLoggingIn() {
    // Anti-idle bytes in the middle of a login would land in its fields.
    idle.SetPaused(login.Waiting() || answers.Running() || askingPassword);
}

void SiteAutomation::Write(std::string_view bytes) {
    if (connection->Connected()) emit WriteDue(std::string(bytes));
}

void SiteAutomation::ConnectionSent() { idle.Sent(); }

Encoding SiteAutomation::LoginEncoding() const { return switchedEncoding.value_or(SiteEncoding(*site)); }

void SiteAutomation::SendUser() {
    const std::string name = LoginEncoding().Encode(CodePoints(site->user)).bytes;
    // Boards of this family answer an id that ends in "," in UTF-8 from the
    // next byte on: the screen must read it so before the answer comes.
    if (site->user.endsWith(QLatin1Char(',')) && LoginEncoding().Kind() != EncodingKind::Utf8) {
        switchedEncoding = Encoding(EncodingKind::Utf8, site->ambiguousWide.value_or(true));
        emit EncodingSwitched(*switchedEncoding);
    }
    Write(name + "\r");
    PauseIdleWhileLoggingIn();
}

void SiteAutomation::SendPassword() {
    // A key typed since the prompt came, or a new connection, takes it back.
    if (!std::exchange(passwordDue, false) || !site || !connection->Connected()) return;
    // The keyring may be stuck or wait for its unlock question: the window
    // goes on meanwhile, and the page says what it waits for.
    const int round = ++loginRound;
    askingPassword = true;
    PauseIdleWhileLoggingIn();
    emit Status(QString::fromUtf8("自動登入：正在向鑰匙圈取 %1 的密碼…").arg(site->name));
    Keyring::LookupLater(site->name, this, [this, round](const KeyringResult& found, SecretBytes& password) {
        if (round != loginRound) return;  // the login ended while the keyring thought
        TypePassword(found, password);
    }, keyringTimeoutMs);
}

void SiteAutomation::TypePassword(const KeyringResult& found, SecretBytes& password) {
    askingPassword = false;
    PauseIdleWhileLoggingIn();
    if (!site || !connection->Connected()) {
        password.Wipe();
        emit Status({});
        return;
    }
    if (found.status == KeyringStatus::Ok) {
        TypeAnswer(password);
        return;
    }
    // Asked each time: a password typed here is kept nowhere. The answer may
    // come much later (the page waits for its turn to ask), or never.
    const int round = loginRound;
    const QString why = found.message;
    askingPassword = true;
    PauseIdleWhileLoggingIn();
    emit Status({});  // the keyring has answered; the page says what it asks
    const QPointer<SiteAutomation> self(this);
    const auto wanted = [self, round] { return self && self->StillAsking(round); };
    const auto answered = [self, round, why](SecretBytes* given) {
        if (!self || !self->StillAsking(round) || !given) {
            if (given) given->Wipe();
            if (!self || round != self->loginRound) return;
            self->askingPassword = false;
            self->PauseIdleWhileLoggingIn();
            emit self->Status(QString::fromUtf8("自動登入停止：沒有密碼（%1）").arg(why));
            return;
        }
        self->askingPassword = false;
        self->TypeAnswer(*given);
    };
    if (askPassword)
        askPassword(*site, why, answered, wanted);
    else
        answered(nullptr);
}

bool SiteAutomation::StillAsking(int round) const {
    return round == loginRound && askingPassword && site && connection->Connected();
}

void SiteAutomation::TypeAnswer(SecretBytes& password) {
    PauseIdleWhileLoggingIn();
    const std::string_view text = password.View();
    const Encoding encoding = LoginEncoding();
    if (encoding.Kind() == EncodingKind::Utf8 ||
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        Write(text);  // the keyring keeps UTF-8: as it stands
    } else {
        // The password in the board's encoding; the conversion's copies are wiped too.
        QString unicode = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        std::u32string points = CodePoints(unicode);
        HostText board = encoding.Encode(points);
        Write(board.bytes);
        WipeMemory(board.bytes.data(), board.bytes.size());
        WipeMemory(points.data(), points.size() * sizeof(char32_t));
        WipeMemory(unicode.data(), static_cast<std::size_t>(unicode.size()) * sizeof(QChar));
    }
    password.Wipe();
    Write("\r");
    emit Status({});
    // The board's questions come next, up to its main menu.
    answers.Start(site->loginAnswers, site->mainMenuPrompt, site->oneTimeCodePrompt);
    PauseIdleWhileLoggingIn();
}

void SiteAutomation::SendCode() {
    if (!site || !connection->Connected() || !answers.Running()) return;
    const int round = loginRound;
    askingPassword = true;
    PauseIdleWhileLoggingIn();
    const QPointer<SiteAutomation> self(this);
    const auto wanted = [self, round] { return self && self->StillAsking(round) && self->answers.Running(); };
    const auto answered = [self, round](SecretBytes* given) {
        if (self && round == self->loginRound) {
            self->askingPassword = false;
            self->PauseIdleWhileLoggingIn();
        }
        if (!given || !self || round != self->loginRound || !self->site || !self->answers.Running() ||
            !self->connection->Connected()) {
            if (given) given->Wipe();
            if (self && round == self->loginRound)
                emit self->Status(QString::fromUtf8("自動登入：沒有輸入驗證碼，請自行回答"));
            return;
        }
        self->Write(given->View());  // kept nowhere: wiped as soon as it is written
        given->Wipe();
        self->Write("\r");
    };
    if (askCode)
        askCode(*site, answered, wanted);
    else
        answered(nullptr);
}
