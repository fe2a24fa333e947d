// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). The call is sent
// without waiting for an answer: a slow or missing service never holds up
// the window. Knows nothing of pages or sessions.
#pragma once

#include <QString>

// Asks the desktop to show `summary` with `body` (plain text; it is escaped
// for services that read markup).
void ShowDesktopNotification(const QString& summary, const QString& body);
