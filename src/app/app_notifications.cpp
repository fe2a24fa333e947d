// One Notify call on the session bus, sent and not waited for.
#include "app/app_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

void ShowDesktopNotification(const QString& summary, const QString& body) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("zbbs") << 0u << QStringLiteral("org.zbbs.zbbs") << summary << body.toHtmlEscaped()
         << QStringList() << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.zbbs.zbbs")}}
         << qint32{-1};
    call.setAutoStartService(true);
    QDBusConnection::sessionBus().asyncCall(call);  // no bus, no service: nothing shows, nothing waits
}
