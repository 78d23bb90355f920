// Notifications over a real D-Bus daemon of the test's own, answered by a notification service
// registered on it; skips, saying why, where dbus-daemon is missing.
#include "core/platform/desktop/dbus_desktop_notifier.h"
#include "notification_service.h"
#include "test_program.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace lumora;

using test::NotificationService;

namespace {
// Plain literals: moc reads "//" inside a raw string as a comment.
const QString serverName = "<b>A&B</b><img src=\"http://127.0.0.1:9/x\">";
} // namespace

// All cases share one daemon and two connections that Qt keeps by name, "client" and "service":
// connectToBus() with a name already in use returns the open connection. A bus name claimed in one
// case therefore outlives that case's local objects until it is given up. Slots run in declaration
// order, so the case without a service comes before any case that registers one.
class TestDBusDesktopNotifier : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            LUMORA_SKIP_MISSING("needs dbus-daemon (Debian package dbus)");
        // With --nofork the daemon stays this QProcess's own child, so cleanupTestCase() can stop
        // it. --print-address makes it write its address to standard output, which is read below.
        _daemon.start(daemon, {"--session", "--nofork", "--print-address"});
        QVERIFY(_daemon.waitForStarted(10000));
        QVERIFY(_daemon.waitForReadyRead(10000));
        // readLine() keeps the line end, which must not become part of the address.
        _address = QString::fromUtf8(_daemon.readLine().trimmed());
        QVERIFY(!_address.isEmpty());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("client");
        QDBusConnection::disconnectFromBus("service");
        // Also holds when initTestCase() skipped and no daemon was started.
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            if (!_daemon.waitForFinished(5000))
                _daemon.kill();
        }
    }

    void withoutTheServiceItIsMissing()
    {
        DBusDesktopNotifier notifier(QDBusConnection::connectToBus(_address, "client"));
        // An absent service is not a setup error: setup() succeeds and only isAvailable() reports
        // it.
        QVERIFY(notifier.setup("LumoraVPN").isSuccess());
        QVERIFY(!notifier.isAvailable());
        notifier.show("LumoraVPN", "nobody listens"); // dropped, nothing waits
    }

    void notificationReachesTheService()
    {
        QDBusConnection serviceBus = QDBusConnection::connectToBus(_address, "service");
        NotificationService service;
        // The object is exported before the bus name is claimed, so whoever sees the name finds
        // something to answer at that path.
        QVERIFY(serviceBus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));

        DBusDesktopNotifier notifier(QDBusConnection::connectToBus(_address, "client"));
        QVERIFY(notifier.setup("LumoraVPN").isSuccess());
        QVERIFY(notifier.isAvailable());
        notifier.show("LumoraVPN", "Conectado a Madrid 1. Tu tráfico está protegido.");
        // The call reaches the service through this thread's event loop, which the macro keeps
        // running for up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(service.received.size(), 1, 5000);
        const QVariantList call = service.received.first();
        // The indexes follow the argument order of the freedesktop Notify method: 0 is the
        // application name, 3 the summary, 4 the body and 7 the expiry time, where -1 leaves the
        // duration to the service.
        QCOMPARE(call[0].toString(), QString("LumoraVPN"));
        QCOMPARE(call[3].toString(), QString("LumoraVPN"));
        QCOMPARE(call[4].toString(), QString("Conectado a Madrid 1. Tu tráfico está protegido."));
        QCOMPARE(call[7].toInt(), -1);
        serviceBus.unregisterService("org.freedesktop.Notifications");
    }

    // The body carries a server name from the backend: a service that reads markup gets it
    // escaped, one that reads plain text gets it as is; either shows the characters typed.
    void serverNamesAreNeverMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        // The ampersand in A&B has to be escaped too, and just once: escaping it after the angle
        // brackets would spoil the entities made from them.
        QTest::newRow("markup") << QStringList{"body", "body-markup", "body-images"}
                                << "&lt;b&gt;A&amp;B&lt;/b&gt;&lt;img src=&quot;http://127.0.0.1:9/x&quot;&gt;";
        QTest::newRow("plain text") << QStringList{"body"} << serverName;
    }
    void serverNamesAreNeverMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QDBusConnection serviceBus = QDBusConnection::connectToBus(_address, "service");
        NotificationService service;
        // Set before the service can be reached, so the notifier gets this row's list whenever it
        // asks.
        service.capabilities = capabilities;
        QVERIFY(serviceBus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));

        DBusDesktopNotifier notifier(QDBusConnection::connectToBus(_address, "client"));
        QVERIFY(notifier.setup("LumoraVPN").isSuccess());
        notifier.show("LumoraVPN", serverName);
        QTRY_COMPARE_WITH_TIMEOUT(service.received.size(), 1, 5000);
        QCOMPARE(service.received.first()[4].toString(), body);
        // The next data row claims the same name and path on the same connection for a new service
        // object.
        serviceBus.unregisterService("org.freedesktop.Notifications");
        serviceBus.unregisterObject("/org/freedesktop/Notifications");
    }

private:
    QProcess _daemon;
    QString _address;
};

LUMORA_TEST_GUILESS_MAIN(TestDBusDesktopNotifier)
#include "tst_dbus_desktop_notifier.moc"
