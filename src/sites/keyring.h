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

// The waiting calls below (the site dialog's) give up a keyring that has
// not answered within this long as Failed; tests shorten it.
inline constexpr int WaitLimitMs = 5000;
void SetWaitLimitMs(int ms);

// The site's password is `password` (UTF-8) from now on.
KeyringResult Store(const QString& site, const SecretBytes& password);
// The site's password into `password` (empty unless Ok).
KeyringResult Lookup(const QString& site, SecretBytes& password);

// How long a lookup without waiting may take before it is given up.
inline constexpr int LookupTimeoutMs = 10000;
using LookupDone = std::function<void(const KeyringResult& result, SecretBytes& password)>;
// The same without waiting: `done` is called later on this thread, once,
// with the password or why there is none; a keyring that has not answered
// within `timeoutMs` (stuck, or waiting for its unlock question) is given
// up as Failed. Nothing is called once `owner` has gone.
void LookupLater(const QString& site, QObject* owner, LookupDone done, int timeoutMs = LookupTimeoutMs);
// Whether the keyring holds a password for the site (Ok) or not
// (NotFound); the password read to tell is wiped at once.
KeyringResult Has(const QString& site);
// Forgets the site's password; a site without one is Ok.
KeyringResult Remove(const QString& site);
// The password of `from` becomes the password of `to` (a renamed site); a
// site without one is Ok and nothing moves.
KeyringResult Move(const QString& from, const QString& to);

}  // namespace Keyring
