// What a saved site does by itself for the page that opened it: logs in
// (user name and password, each after its prompt, then the board's
// questions up to the main menu), keeps an idle connection
// alive with its anti-idle bytes, and connects again after the host closed or the
// network dropped. It asks the keyring for the password, reads the state of
// the page's connection and hands what it sends to the session, which
// writes it and tells it of the connection's changes (the session is the
// connection's one writer and one listener); it tells the page what to show
// in its status area and never shows a widget (the page asks the user for a
// password it lacks).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "session/anti_idle.h"
#include "session/auto_login.h"
#include "session/login_answers.h"
#include "session/reconnect.h"
#include "sites/keyring.h"
#include "sites/site_file.h"

class Connection;
struct ScreenBuffer;

// Whether the screen shows the board's goodbye screen: the logout picture
// that tells how long the user stayed. A close after it is the user's leaving.
bool ShowsGoodbye(const ScreenBuffer& screen);

class SiteAutomation : public QObject {
    Q_OBJECT
public:
    // The user's answer to a question: the secret typed, or null when the
    // user declined. Called once, perhaps long after the question; whoever
    // is given it wipes what it holds.
    using Answer = std::function<void(SecretBytes* given)>;
    // Whether the answer is still waited for: a question that is not opened
    // yet when it says false is dropped unasked.
    using Wanted = std::function<bool()>;

    // Asks the user for the site's password, saying why the keyring has none.
    using AskPassword = std::function<void(const Site& site, const QString& why, Answer answer, Wanted wanted)>;

    explicit SiteAutomation(Connection* connection, QObject* parent = nullptr);

    void SetAskPassword(AskPassword ask) { askPassword = std::move(ask); }
    // Asks the user for the one-time code the board wants after the
    // password. The code is sent and wiped.
    using AskCode = std::function<void(const Site& site, Answer answer, Wanted wanted)>;
    void SetAskCode(AskCode ask) { askCode = std::move(ask); }

    // The page is opening `site` now (the user chose it).
    void Begin(const Site& site);
    // The page connects elsewhere: nothing of the site goes on.
    void End();
    // The saved site opened; none for a quick connection, whose defaults
    // run as a site without a name.
    std::optional<Site> CurrentSite() const { return site && !site->name.isEmpty() ? site : std::nullopt; }
    // The page's connection, open already, is the site's from now on: kept
    // alive and reconnected as it says, without logging in again.
    void Adopt(const Site& adopted);
    // The site was saved anew (perhaps under a new name): the page goes on
    // with it as it is now. Nothing is sent or connected.
    void Follow(const Site& saved);

    // 斷線: the user closed or cancelled; no reconnect until the site is opened again.
    void UserDisconnected();
    // Esc: stops a reconnect countdown; true when there was one to stop.
    bool StopReconnect();
    // A countdown runs, or a try it started has not yet opened.
    bool Reconnecting() const { return retry.Waiting() || trying; }

    // The page applied received data to its screen.
    void ScreenChanged(const ScreenBuffer& screen);
    // The connection's state changed, an attempt failed, or bytes went to
    // the host (anyone's): the session says so, before it acts on them itself.
    void ConnectionStateChanged();
    void ConnectFailed();
    void ConnectionSent();
    // The user typed or pasted something for the host: this login is the
    // user's own from now on, and no password of ours follows it; a close
    // soon after it is the user's own leaving, not a drop.
    void UserTyped();
    // How long after a key the host's orderly close counts as the user's leaving.
    static constexpr int LeavingWindowMs = 15000;
    void SetLeavingWindowMs(int ms) { leavingWindowMs = ms; }

    // How long the keyring may take to give the password (tests shorten it).
    void SetKeyringTimeoutMs(int ms) { keyringTimeoutMs = ms; }

    // The parts, for the page's tests to shorten their times.
    AutoLogin& Login() { return login; }
    AntiIdle& Idle() { return idle; }
    LoginAnswers& Answers() { return answers; }
    Reconnect& Retry() { return retry; }

signals:
    void Status(const QString& text);  // for the status area; empty clears it
    void WriteDue(const std::string& bytes);  // for the host, while the connection is open
    void ReconnectDue();               // connect to CurrentSite() again, as the page opened it
    // The board reads and writes this encoding for the rest of the connection:
    // a user name that ends in "," asks the board for UTF-8 in its place.
    void EncodingSwitched(const Encoding& encoding);

private:
    // The host's close just seen was the user leaving through the board's menu.
    bool UserLeft() const;
    void PauseIdleWhileLoggingIn();
    void SendUser();
    void SendPassword();
    // The keyring's answer: the password typed, or the user asked for one.
    void TypePassword(const KeyringResult& found, SecretBytes& password);
    // The password given, in the login's encoding, then Enter; wiped after.
    void TypeAnswer(SecretBytes& password);
    // The user is still asked for this login round's password or code.
    bool StillAsking(int round) const;
    void Write(std::string_view bytes);
    // What this login's bytes go in: the site's, or UTF-8 after a "," id.
    Encoding LoginEncoding() const;

    Connection* connection;
    void SendCode();

    AskPassword askPassword;
    AskCode askCode;
    std::optional<Site> site;
    bool userEnded = false;  // 斷線 since the site was opened
    bool trying = false;     // a reconnect try is under way
    bool passwordDue = false;  // the prompt came; nothing has ended the login since
    int keyringTimeoutMs = Keyring::LookupTimeoutMs;
    int loginRound = 0;        // counts the ends of logins: an answer for an ended one goes nowhere
    bool askingPassword = false;  // the keyring or the user is being asked for the password or a code
    bool goodbyeShown = false;    // the board showed its goodbye screen on this connection
    std::optional<Encoding> switchedEncoding;  // UTF-8 asked for by the user name on this connection
    QElapsedTimer sinceUserKey;   // since the user last typed for this connection's host
    int leavingWindowMs = LeavingWindowMs;
    bool everOpened = false;  // a connection to the site opened since it was opened
    AutoLogin login;
    LoginAnswers answers;
    AntiIdle idle;
    Reconnect retry;
};
