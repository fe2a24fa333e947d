// Activity in a hidden page announced through the desktop: a Notify call on
// a private session bus, answered by a small notification service of the
// test's own, and the window's request for attention; neither when the
// preferences leave them off.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTabWidget>
#include <QStringList>
#include <QVariantMap>

#include "gui/gui_support.h"
#include "keyring/private_keyring.h"

namespace {

PrivateKeyring& Desktop() {
    static PrivateKeyring desktop(PrivateKeyring::With::NoKeyring);  // one per process: the bus connection is made once
    return desktop;
}

// Takes the notification service's name on the bus and records each Notify.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, summary, body;
        QVariantMap hints;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int) {
        calls.append({app, summary, body, hints});
        return static_cast<uint>(calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class NotificationTest : public GuiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Desktop().Problem().isEmpty()) << Desktop().Problem().toStdString();
        service = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("fake-notifications")));
        ASSERT_TRUE(service->isConnected()) << service->lastError().message().toStdString();
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(QStringLiteral("org.freedesktop.Notifications")));
        GuiTest::SetUp();
    }
    void TearDown() override {
        GuiTest::TearDown();
        service->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        service->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }
    // A second page on `b`, hidden behind the first; `b` then sends data.
    void DataInAHiddenPage(LoopbackHost& b, const QByteArray& data) {
        SessionPage* hidden = form->AddPage();
        form->ConnectPageTo(hidden, QStringLiteral("127.0.0.1:%1").arg(b.Port()));
        ASSERT_TRUE(b.WaitForClient());
        ASSERT_TRUE(WaitFor([&] { return hidden->session->idt1->Connected(); }));
        ASSERT_NE(form->ts1(), hidden);
        b.Send(data);
        ASSERT_TRUE(WaitFor([&] { return hidden->unseenData; }));
    }

    FakeNotifications fake;
    std::unique_ptr<QDBusConnection> service;
};

TEST_F(NotificationTest, DataInAHiddenPageIsAnnouncedOnceOnTheNotificationService) {
    Preferences p = form->CurrentPreferences();
    p.activityNotification = true;
    form->ApplyPreferences(p);
    LoopbackHost b;
    DataInAHiddenPage(b, "hello");
    ASSERT_TRUE(WaitFor([&] { return !fake.calls.isEmpty(); }));
    const FakeNotifications::Call& call = fake.calls.front();
    EXPECT_EQ(call.app, "zbbs");
    EXPECT_EQ(call.summary, QString::fromUtf8("Zezudoz's BBS Client"));
    EXPECT_TRUE(call.body.contains(QStringLiteral("127.0.0.1:%1").arg(b.Port()))) << call.body.toStdString();
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), "org.zbbs.zbbs");
    // More data while the mark stands announces nothing more: the next call
    // to come is another page's.
    b.Send("more");
    ASSERT_TRUE(WaitFor([&] { return form->Page(1)->session->screen.rowLength[0] == 9; }));
    LoopbackHost c;
    DataInAHiddenPage(c, "other");
    ASSERT_TRUE(WaitFor([&] { return fake.calls.size() >= 2; }));
    EXPECT_EQ(fake.calls.size(), 2);
    EXPECT_TRUE(fake.calls.back().body.contains(QString::number(c.Port()))) << fake.calls.back().body.toStdString();
}

TEST_F(NotificationTest, LeftOffNothingIsSentAndTheTabMarkStillShows) {
    LoopbackHost b, c;
    DataInAHiddenPage(b, "hello");
    EXPECT_TRUE(form->pgc1->tabText(1).startsWith(QString::fromUtf8("●")));
    // The service still answers: a call made now arrives before anything the window might have sent late.
    Preferences p = form->CurrentPreferences();
    p.activityNotification = true;
    form->ApplyPreferences(p);
    DataInAHiddenPage(c, "again");
    ASSERT_TRUE(WaitFor([&] { return !fake.calls.isEmpty(); }));
    EXPECT_EQ(fake.calls.size(), 1);
    EXPECT_TRUE(fake.calls.front().body.contains(QString::number(c.Port())));
}

}  // namespace

#include "notification_test.moc"
