// The site's behaviour follows the connection's state: opened -> log in and
// keep alive; lost without the user asking -> count down and try again.
#include "session/site_automation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "connection/connection.h"
#include "render/big5.h"
#include "render/painter.h"
#include "terminal/screen_buffer.h"

SiteAutomation::SiteAutomation(Connection* connection, QObject* parent)
    : QObject(parent), connection(connection), login(this), idle(this), retry(this) {
    connect(connection, &Connection::StateChanged, this, &SiteAutomation::ConnectionStateChanged);
    connect(connection, &Connection::ConnectFailed, this, &SiteAutomation::ConnectFailed);
    connect(connection, &Connection::Sent, &idle, &AntiIdle::Sent);
    connect(&login, &AutoLogin::UserDue, this, &SiteAutomation::SendUser);
    // Queued: asking the user for the password must not happen inside the page's data handler.
    connect(&login, &AutoLogin::PasswordDue, this, [this] { passwordDue = true; });
    connect(&login, &AutoLogin::PasswordDue, this, &SiteAutomation::SendPassword, Qt::QueuedConnection);
    connect(&login, &AutoLogin::GaveUp, this, &SiteAutomation::Status);
    connect(&idle, &AntiIdle::Due, this, [this] { Write(std::string_view("\0", 1)); });
    connect(&retry, &Reconnect::Countdown, this, [this](int seconds) {
        emit Status(QString::fromUtf8("連線中斷，%1 秒後重新連線（斷線或 Esc 停止）").arg(seconds));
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
    const bool hadStatus = Reconnecting() || login.Waiting();
    site.reset();
    userEnded = false;
    trying = false;
    passwordDue = false;
    login.Stop();
    idle.Stop();
    retry.Stop();
    if (hadStatus) emit Status({});
}

void SiteAutomation::UserDisconnected() {
    if (!site) return;
    const bool counting = Reconnecting();
    userEnded = true;
    trying = false;
    passwordDue = false;
    login.Stop();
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
        if (trying) emit Status({});  // the countdown's text is over
        trying = false;
        retry.Opened();
        if (site->autoLogin) login.Start(site->loginPrompt, site->passwordPrompt, !site->user.isEmpty());
        idle.Start(std::chrono::seconds(site->antiIdleSeconds));
        break;
    case ConnectionState::Closed:
        passwordDue = false;
        login.Stop();
        idle.Stop();
        if (site->reconnect && !userEnded) retry.Lost();
        break;
    case ConnectionState::Idle:
    case ConnectionState::Connecting:
        break;
    }
}

void SiteAutomation::ConnectFailed() {
    // Only a try of our own goes on; the page's first attempt reports its failure.
    if (!site || !trying) return;
    trying = false;
    retry.Lost();
}

void SiteAutomation::ScreenChanged(const ScreenBuffer& screen) {
    if (!login.Waiting()) return;
    const int row = std::clamp(screen.cursorRow, 0, ScreenRows - 1);
    login.ScreenChanged(Big5ToUnicode(RowText(screen, row)), row);
}

void SiteAutomation::UserTyped() {
    passwordDue = false;
    login.UserTyped();
}

void SiteAutomation::Write(std::string_view bytes) {
    if (!connection->Connected()) return;
    try {
        connection->Write(bytes);
    } catch (const ConnectionError&) {
        // The connection reports its own end; a login step is simply not sent.
    }
}

void SiteAutomation::SendUser() {
    Write(UnicodeToBig5Uao(site->user) + "\r");
}

void SiteAutomation::SendPassword() {
    // A key typed since the prompt came, or a new connection, takes it back.
    if (!std::exchange(passwordDue, false) || !site || !connection->Connected()) return;
    SecretBytes password;
    const KeyringResult found = Keyring::Lookup(site->name, password);
    if (found.status != KeyringStatus::Ok) {
        // Asked each time: a password typed here is kept nowhere.
        const Site asking = *site;
        if (!askPassword || !askPassword(asking, found.message, password) || !site || site->name != asking.name) {
            password.Wipe();
            emit Status(QString::fromUtf8("自動登入停止：沒有密碼（%1）").arg(found.message));
            return;
        }
    }
    const std::string_view text = password.View();
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        Write(text);
    } else {
        // Board passwords are Big5 bytes; the conversion's copies are wiped too.
        QString unicode = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        std::string big5 = UnicodeToBig5Uao(unicode);
        Write(big5);
        WipeMemory(big5.data(), big5.size());
        WipeMemory(unicode.data(), static_cast<std::size_t>(unicode.size()) * sizeof(QChar));
    }
    password.Wipe();
    Write("\r");
    emit Status({});
}
