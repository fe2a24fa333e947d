// The keyring through libsecret's simple password calls: the waiting ones
// for the site dialog's own actions, each bounded in time, and a lookup
// without waiting, bounded too, for what a page does by itself. Its answer comes through GLib's
// main context, which Qt's event loop runs. What libsecret hands back is
// freed with secret_password_free, which wipes it.
// GLib first: it names members "signals", which Qt's headers define as a word of their own.
#include <libsecret/secret.h>

#include "sites/keyring.h"

#include <QPointer>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const SecretSchema SiteSchema = {
    "org.zbbs.Site",
    SECRET_SCHEMA_NONE,
    {{"site", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// An error of the bus (none to reach, or nobody serving secrets on it) means
// there is no keyring; any other is the keyring's own refusal.
KeyringResult FromError(GError* error, const char* what) {
    KeyringResult result;
    const bool noKeyring = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                           error->domain == G_SPAWN_ERROR;
    result.status = noKeyring ? KeyringStatus::Unreachable : KeyringStatus::Failed;
    result.message = noKeyring ? QString::fromUtf8("連不上鑰匙圈（%1）").arg(QString::fromUtf8(error->message))
                               : QString::fromUtf8("鑰匙圈無法%1密碼：%2").arg(QString::fromUtf8(what),
                                                                          QString::fromUtf8(error->message));
    g_error_free(error);
    return result;
}

// What a lookup gave, waited for or not: the password into `password`.
KeyringResult Found(const QString& site, gchar* found, GError* error, SecretBytes& password) {
    if (error) return FromError(error, "讀取");
    if (!found) return {KeyringStatus::NotFound, QString::fromUtf8("鑰匙圈裡沒有「%1」的密碼").arg(site)};
    password = SecretBytes(found);
    secret_password_free(found);
    return {};
}

int waitLimitMs = Keyring::WaitLimitMs;

// Runs one waiting libsecret call with a cancellable that a watchdog thread
// cancels once the limit is over: a keyring that never answers, or waits for
// its unlock question, holds the window that long at most. The call's own
// answer wakes the watchdog at once.
template <class Call>
KeyringResult Bounded(Call call) {
    GCancellable* cancel = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::milliseconds(waitLimitMs), [&] { return done; }))
            g_cancellable_cancel(cancel);
    });
    KeyringResult result = call(cancel);
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    answered.notify_one();
    watchdog.join();
    if (g_cancellable_is_cancelled(cancel))
        result = {KeyringStatus::Failed, QString::fromUtf8("鑰匙圈在 %1 秒內沒有回應").arg(waitLimitMs / 1000.0)};
    g_object_unref(cancel);
    return result;
}

}  // namespace

void Keyring::SetWaitLimitMs(int ms) { waitLimitMs = ms; }

SecretBytes::SecretBytes(std::string_view bytes) : data(new char[bytes.size() + 1]), size(bytes.size()) {
    std::memcpy(data.get(), bytes.data(), bytes.size());
    data[size] = '\0';  // libsecret takes C strings
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data(std::move(other.data)), size(std::exchange(other.size, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        Wipe();
        data = std::move(other.data);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

void SecretBytes::Wipe() {
    if (data) WipeMemory(data.get(), size + 1);
    data.reset();
    size = 0;
}

namespace Keyring {

KeyringResult Store(const QString& site, const SecretBytes& password) {
    const QByteArray name = site.toUtf8();
    const QByteArray label = QStringLiteral("zbbs %1").arg(site).toUtf8();
    const SecretBytes text(password.View());  // NUL-terminated
    return Bounded([&](GCancellable* cancel) -> KeyringResult {
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(&SiteSchema, SECRET_COLLECTION_DEFAULT, label.constData(),
                                                           text.View().data(), cancel, &error, "site",
                                                           name.constData(), nullptr);
        if (error) return FromError(error, "存入");
        if (!stored) return {KeyringStatus::Failed, QString::fromUtf8("鑰匙圈沒有存入密碼")};
        return {};
    });
}

KeyringResult Lookup(const QString& site, SecretBytes& password) {
    password.Wipe();
    const QByteArray name = site.toUtf8();
    const KeyringResult result = Bounded([&](GCancellable* cancel) {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_nonpageable_sync(&SiteSchema, cancel, &error, "site", name.constData(), nullptr);
        return Found(site, found, error, password);
    });
    if (result.status != KeyringStatus::Ok) password.Wipe();
    return result;
}

namespace {

// One lookup under way: libsecret's callback or the time limit, whichever
// comes first, ends it; the other finds it ended.
struct PendingLookup {
    GCancellable* cancel = g_cancellable_new();
    QPointer<QObject> owner;
    LookupDone done;
    QString site;
    QPointer<QTimer> limit;
    bool ended = false;
    ~PendingLookup() { g_object_unref(cancel); }

    void End(const KeyringResult& result, SecretBytes& password) {
        if (ended) return;
        ended = true;
        if (limit) limit->deleteLater();
        if (owner) done(result, password);
    }
};

void LookedUp(GObject*, GAsyncResult* answer, gpointer data) {
    std::unique_ptr<std::shared_ptr<PendingLookup>> held(static_cast<std::shared_ptr<PendingLookup>*>(data));
    PendingLookup& pending = **held;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_nonpageable_finish(answer, &error);
    SecretBytes password;
    const KeyringResult result = Found(pending.site, found, error, password);
    pending.End(result, password);
    password.Wipe();
}

}  // namespace

void LookupLater(const QString& site, QObject* owner, LookupDone done, int timeoutMs) {
    auto pending = std::make_shared<PendingLookup>();
    pending->owner = owner;
    pending->done = std::move(done);
    pending->site = site;
    pending->limit = new QTimer(owner);
    pending->limit->setSingleShot(true);
    QObject::connect(pending->limit, &QTimer::timeout, owner, [pending, timeoutMs] {
        g_cancellable_cancel(pending->cancel);  // libsecret's own callback comes later and finds it ended
        SecretBytes none;
        pending->End({KeyringStatus::Failed, QString::fromUtf8("鑰匙圈在 %1 秒內沒有回應").arg(timeoutMs / 1000)}, none);
    });
    pending->limit->start(timeoutMs);
    const QByteArray name = site.toUtf8();
    secret_password_lookup(&SiteSchema, pending->cancel, LookedUp, new std::shared_ptr<PendingLookup>(pending), "site",
                           name.constData(), nullptr);
}

KeyringResult Has(const QString& site) {
    // A lookup, its answer wiped at once: a search would make item proxies
    // that libsecret never lets go of.
    SecretBytes password;
    return Lookup(site, password);
}

KeyringResult Remove(const QString& site) {
    const QByteArray name = site.toUtf8();
    return Bounded([&](GCancellable* cancel) -> KeyringResult {
        GError* error = nullptr;
        secret_password_clear_sync(&SiteSchema, cancel, &error, "site", name.constData(), nullptr);
        if (error) return FromError(error, "刪除");
        return {};
    });
}

KeyringResult Move(const QString& from, const QString& to) {
    if (from == to) return {};
    SecretBytes password;
    KeyringResult result = Lookup(from, password);
    if (result.status == KeyringStatus::NotFound) return {};
    if (result.status != KeyringStatus::Ok) return result;
    result = Store(to, password);
    if (result.status != KeyringStatus::Ok) return result;
    return Remove(from);
}

}  // namespace Keyring
