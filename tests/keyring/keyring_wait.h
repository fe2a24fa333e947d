// The keyring's calls made and waited for, for tests that set up or read a
// keyring: the event loop runs (GLib's context with it) until the answer
// comes. The program itself never waits for the keyring.
#pragma once

#include <QObject>
#include <QTest>
#include <optional>

#include "sites/keyring.h"

namespace KeyringWait {

// The answer of the call `start` makes for an owner of its own, or Failed if
// none came in a minute.
template <class Start>
KeyringResult Answer(Start start) {
    QObject owner;
    std::optional<KeyringResult> answer;
    start(&owner, [&](const KeyringResult& result) { answer = result; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60000))
        return {KeyringStatus::Failed, QStringLiteral("the test waited a minute for the keyring")};
    return *answer;
}

inline KeyringResult Store(const QString& site, const SecretBytes& password) {
    return Answer([&](QObject* owner, Keyring::Done done) { Keyring::StoreLater(site, password, owner, done); });
}

inline KeyringResult Lookup(const QString& site, SecretBytes& password) {
    password.Wipe();
    return Answer([&](QObject* owner, Keyring::Done done) {
        Keyring::LookupLater(site, owner, [&password, done](const KeyringResult& result, SecretBytes& found) {
            password = std::move(found);
            done(result);
        }, Keyring::WaitLimit());
    });
}

inline KeyringResult Has(const QString& site) {
    return Answer([&](QObject* owner, Keyring::Done done) { Keyring::HasLater(site, owner, done); });
}

inline KeyringResult Remove(const QString& site) {
    return Answer([&](QObject* owner, Keyring::Done done) { Keyring::RemoveLater(site, owner, done); });
}

inline KeyringResult Move(const QString& from, const QString& to) {
    return Answer([&](QObject* owner, Keyring::Done done) { Keyring::MoveLater(from, to, owner, done); });
}

}  // namespace KeyringWait
