// The keyring through libsecret's simple password calls, none of them
// waiting: each is bounded in time and cancelled when whoever asked has gone.
// Answers come through GLib's main context, which Qt's event loop runs. What
// libsecret hands back is freed with secret_password_free, which wipes it.
// GLib first: it names members "signals", which Qt's headers define as a word of their own.
#include <libsecret/secret.h>

#include "sites/keyring.h"

#include <QPointer>
#include <QTimer>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

// What a lookup gave: the password into `password`.
KeyringResult Found(const QString& site, gchar* found, GError* error, SecretBytes& password) {
    if (error) return FromError(error, "讀取");
    if (!found) return {KeyringStatus::NotFound, QString::fromUtf8("鑰匙圈裡沒有「%1」的密碼").arg(site)};
    password = SecretBytes(found);
    secret_password_free(found);
    return {};
}

int waitLimitMs = Keyring::WaitLimitMs;

KeyringResult NoAnswer(int timeoutMs) {
    return {KeyringStatus::Failed, QString::fromUtf8("鑰匙圈在 %1 秒內沒有回應").arg(timeoutMs / 1000.0)};
}

}  // namespace

void Keyring::SetWaitLimitMs(int ms) { waitLimitMs = ms; }
int Keyring::WaitLimit() { return waitLimitMs; }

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

namespace {

// One call under way: libsecret's callback, the time limit or the end of
// its owner, whichever comes first, ends it; the others find it ended.
struct PendingCall {
    GCancellable* cancel = g_cancellable_new();
    QPointer<QObject> owner;
    LookupDone done;
    QString site;
    SecretBytes sent;  // what a store hands over, wiped once it has ended
    QPointer<QTimer> limit;
    QMetaObject::Connection ownerGone;
    bool ended = false;
    ~PendingCall() { g_object_unref(cancel); }

    void End(const KeyringResult& result, SecretBytes& password) {
        if (ended) return;
        ended = true;
        sent.Wipe();
        QObject::disconnect(ownerGone);
        if (limit) limit->deleteLater();
        if (owner) done(result, password);
    }
};

using Held = std::shared_ptr<PendingCall>;

// A call for `owner`, limited to `timeoutMs`. libsecret's callback gets a
// hold on it from Start and lets go of it through Taken.
Held Begin(const QString& site, QObject* owner, LookupDone done, int timeoutMs) {
    auto pending = std::make_shared<PendingCall>();
    pending->owner = owner;
    pending->done = std::move(done);
    pending->site = site;
    pending->limit = new QTimer(owner);
    pending->limit->setSingleShot(true);
    QObject::connect(pending->limit, &QTimer::timeout, owner, [pending, timeoutMs] {
        g_cancellable_cancel(pending->cancel);  // libsecret's own callback comes later and finds it ended
        SecretBytes none;
        pending->End(NoAnswer(timeoutMs), none);
    });
    // Nobody is left to tell: the keyring may stop at once.
    pending->ownerGone = QObject::connect(owner, &QObject::destroyed, [weak = std::weak_ptr(pending)] {
        if (const Held held = weak.lock()) g_cancellable_cancel(held->cancel);
    });
    pending->limit->start(timeoutMs);
    return pending;
}

gpointer Start(const Held& pending) { return new Held(pending); }

// libsecret connects to the keyring once for all calls, under the
// cancellable of the call that came first: cancelling that call would fail
// every call waiting with it, as if there were no keyring. So the connection
// is asked for once without a cancellable, and calls start when it is there.
// A connection that failed is asked for again by the next call.
enum class Connecting { Not, Going, Done };
Connecting connecting = Connecting::Not;
std::vector<std::pair<Held, std::function<void()>>> waitingToStart;

void Connected(GObject*, GAsyncResult* answer, gpointer) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_finish(answer, &error);  // kept: every call uses it
    if (error) g_error_free(error);  // each call meets it for itself, and says so
    connecting = service ? Connecting::Done : Connecting::Not;
    for (auto& [pending, start] : std::exchange(waitingToStart, {}))
        if (!pending->ended) start();
}

// Runs `start` (the libsecret call) once the connection is there; a call
// that ended meanwhile (its limit, or its owner gone) is never made.
void WhenConnected(const Held& pending, std::function<void()> start) {
    if (connecting == Connecting::Done) return start();
    waitingToStart.emplace_back(pending, std::move(start));
    if (connecting == Connecting::Going) return;
    connecting = Connecting::Going;
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, Connected, nullptr);
}

// Takes back what Start handed to libsecret.
Held Taken(gpointer data) {
    const std::unique_ptr<Held> held(static_cast<Held*>(data));
    return *held;
}

LookupDone WithoutPassword(Done done) {
    return [done = std::move(done)](const KeyringResult& result, SecretBytes&) { done(result); };
}

void Stored(GObject*, GAsyncResult* answer, gpointer data) {
    const Held pending = Taken(data);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_finish(answer, &error);
    SecretBytes none;
    if (error)
        pending->End(FromError(error, "存入"), none);
    else
        pending->End(stored ? KeyringResult{} : KeyringResult{KeyringStatus::Failed, QString::fromUtf8("鑰匙圈沒有存入密碼")}, none);
}

void LookedUp(GObject*, GAsyncResult* answer, gpointer data) {
    const Held pending = Taken(data);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_nonpageable_finish(answer, &error);
    SecretBytes password;
    const KeyringResult result = Found(pending->site, found, error, password);
    pending->End(result, password);
    password.Wipe();
}

void Cleared(GObject*, GAsyncResult* answer, gpointer data) {
    const Held pending = Taken(data);
    GError* error = nullptr;
    secret_password_clear_finish(answer, &error);  // false without an error: there was none to forget
    SecretBytes none;
    pending->End(error ? FromError(error, "刪除") : KeyringResult{}, none);
}

}  // namespace

void StoreLater(const QString& site, const SecretBytes& password, QObject* owner, Done done, int timeoutMs) {
    const Held pending = Begin(site, owner, WithoutPassword(std::move(done)), timeoutMs);
    pending->sent = SecretBytes(password.View());  // NUL-terminated, and held until the call ends
    WhenConnected(pending, [pending] {
        const QByteArray name = pending->site.toUtf8();
        const QByteArray label = QStringLiteral("zbbs %1").arg(pending->site).toUtf8();
        secret_password_store(&SiteSchema, SECRET_COLLECTION_DEFAULT, label.constData(), pending->sent.View().data(),
                              pending->cancel, Stored, Start(pending), "site", name.constData(), nullptr);
    });
}

void LookupLater(const QString& site, QObject* owner, LookupDone done, int timeoutMs) {
    const Held pending = Begin(site, owner, std::move(done), timeoutMs);
    WhenConnected(pending, [pending] {
        const QByteArray name = pending->site.toUtf8();
        secret_password_lookup(&SiteSchema, pending->cancel, LookedUp, Start(pending), "site", name.constData(), nullptr);
    });
}

void HasLater(const QString& site, QObject* owner, Done done, int timeoutMs) {
    // A lookup, its answer wiped at once: a search would make item proxies
    // that libsecret never lets go of.
    LookupLater(site, owner, WithoutPassword(std::move(done)), timeoutMs);
}

void RemoveLater(const QString& site, QObject* owner, Done done, int timeoutMs) {
    const Held pending = Begin(site, owner, WithoutPassword(std::move(done)), timeoutMs);
    WhenConnected(pending, [pending] {
        const QByteArray name = pending->site.toUtf8();
        secret_password_clear(&SiteSchema, pending->cancel, Cleared, Start(pending), "site", name.constData(), nullptr);
    });
}

void MoveLater(const QString& from, const QString& to, QObject* owner, Done done, int timeoutMs) {
    if (from == to) {
        QTimer::singleShot(0, owner, [done] { done({}); });
        return;
    }
    // Each step starts from the answer of the one before, while the owner is there.
    LookupLater(from, owner, [=](const KeyringResult& found, SecretBytes& password) {
        if (found.status == KeyringStatus::NotFound) return done({});
        if (found.status != KeyringStatus::Ok) return done(found);
        StoreLater(to, password, owner, [=](const KeyringResult& stored) {
            if (stored.status != KeyringStatus::Ok) return done(stored);
            RemoveLater(from, owner, done, timeoutMs);
        }, timeoutMs);
    }, timeoutMs);
}

}  // namespace Keyring
