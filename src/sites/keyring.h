// Site passwords in the desktop's keyring (the Secret Service, through
// libsecret): the only place that talks to it. Schema "org.zbbs.Site", the
// attribute "site" holding the site's name, the label "zbbs NAME".
// Knows nothing of the site file or of widgets.
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "connection/secret_wipe.h"  // WipeMemory

// Secret bytes (a password): one buffer that is overwritten with zeros when
// it is cleared or destroyed, never copied.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::string_view bytes);
    ~SecretBytes() { Wipe(); }
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::string_view View() const { return {data.get(), size}; }
    bool Empty() const { return size == 0; }
    void Wipe();

private:
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

enum class KeyringStatus {
    Ok,
    NotFound,     // reachable, but it holds no password for the site
    Unreachable,  // no keyring to ask: no session bus, or no Secret Service on it
    Failed,       // the keyring refused (locked and not unlocked, or another error)
};

struct KeyringResult {
    KeyringStatus status = KeyringStatus::Ok;
    QString message;  // for the user when not Ok; says why
};

namespace Keyring {

// Every call below waits for nothing: its answer comes later on this thread,
// once, through GLib's main context (which Qt's event loop runs). A keyring
// that has not answered within the limit (stuck, or waiting for its unlock
// question) is given up as Failed. Nothing is called once `owner` has gone,
// and a call whose owner goes is cancelled.
using Done = std::function<void(const KeyringResult& result)>;
using LookupDone = std::function<void(const KeyringResult& result, SecretBytes& password)>;

// The limit of the site dialog's calls; tests change it.
inline constexpr int WaitLimitMs = 5000;
void SetWaitLimitMs(int ms);
int WaitLimit();
// The limit of a page's own lookup for its login.
inline constexpr int LookupTimeoutMs = 10000;

// The site's password is `password` (UTF-8) from now on.
void StoreLater(const QString& site, const SecretBytes& password, QObject* owner, Done done, int timeoutMs = WaitLimit());
// The site's password (empty unless Ok); `done` may take it, and it is
// wiped when `done` returns.
void LookupLater(const QString& site, QObject* owner, LookupDone done, int timeoutMs = LookupTimeoutMs);
// Whether the keyring holds a password for the site (Ok) or not
// (NotFound); the password read to tell is wiped at once.
void HasLater(const QString& site, QObject* owner, Done done, int timeoutMs = WaitLimit());
// Forgets the site's password; a site without one is Ok.
void RemoveLater(const QString& site, QObject* owner, Done done, int timeoutMs = WaitLimit());
// The password of `from` becomes the password of `to` (a renamed site); a
// site without one is Ok and nothing moves. Each of its three steps has the limit.
void MoveLater(const QString& from, const QString& to, QObject* owner, Done done, int timeoutMs = WaitLimit());

}  // namespace Keyring
