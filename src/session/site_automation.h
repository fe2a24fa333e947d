// What a saved site does by itself for the page that opened it: logs in
// (user name and password, each after its prompt), keeps an idle connection
// alive with a NUL byte, and connects again after the host closed or the
// network dropped. It asks the keyring for the password, writes to the
// page's connection, and tells the page what to show in its status area;
// it never shows a widget (the page asks the user for a password it lacks).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "session/anti_idle.h"
#include "session/auto_login.h"
#include "session/reconnect.h"
#include "sites/keyring.h"
#include "sites/site_file.h"

class Connection;
struct ScreenBuffer;

class SiteAutomation : public QObject {
    Q_OBJECT
public:
    // Asks the user for the site's password, saying why the keyring has none;
    // false when the user declines.
    using AskPassword = std::function<bool(const Site& site, const QString& why, SecretBytes& password)>;

    explicit SiteAutomation(Connection* connection, QObject* parent = nullptr);

    void SetAskPassword(AskPassword ask) { askPassword = std::move(ask); }

    // The page is opening `site` now (the user chose it).
    void Begin(const Site& site);
    // The page connects elsewhere: nothing of the site goes on.
    void End();
    const std::optional<Site>& CurrentSite() const { return site; }

    // 斷線: the user closed or cancelled; no reconnect until the site is opened again.
    void UserDisconnected();
    // Esc: stops a reconnect countdown; true when there was one to stop.
    bool StopReconnect();
    // A countdown runs, or a try it started has not yet opened.
    bool Reconnecting() const { return retry.Waiting() || trying; }

    // The page applied received data to its screen.
    void ScreenChanged(const ScreenBuffer& screen);
    // The user typed or pasted something for the host: this login is the
    // user's own from now on, and no password of ours follows it.
    void UserTyped();

    // The parts, for the page's tests to shorten their times.
    AutoLogin& Login() { return login; }
    AntiIdle& Idle() { return idle; }
    Reconnect& Retry() { return retry; }

signals:
    void Status(const QString& text);  // for the status area; empty clears it
    void ReconnectDue();               // connect to CurrentSite() again, as the page opened it

private:
    void ConnectionStateChanged();
    void ConnectFailed();
    void SendUser();
    void SendPassword();
    void Write(std::string_view bytes);

    Connection* connection;
    AskPassword askPassword;
    std::optional<Site> site;
    bool userEnded = false;  // 斷線 since the site was opened
    bool trying = false;     // a reconnect try is under way
    bool passwordDue = false;  // the prompt came; nothing has ended the login since
    AutoLogin login;
    AntiIdle idle;
    Reconnect retry;
};
