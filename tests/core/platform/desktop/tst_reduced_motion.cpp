// The desktop's wish for less motion, read from a settings portal on a bus of the test's own, and
// the slow pulses holding still for it; skips, saying why, where dbus-daemon is missing.
#include "core/platform/desktop/reduced_motion.h"
#include "shared/paced_pulse.h"
#include "test_program.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace lumora;

namespace {
// The receiving end: what a desktop's settings portal answers. Settings it does not hold are
// answered with an error, as the real portal does.
class SettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by (group, key). A pair that is absent makes Read answer with an error, so a test
    // describes the desktop by what it puts in here. The same portal object serves all tests,
    // which is why cleanup() empties the map.
    QMap<QPair<QString, QString>, QVariant> settings;

    // Stores the value before announcing it, so a client that reacts to the signal by calling Read
    // already gets the new value.
    void change(const QString& group, const QString& key, const QVariant& value)
    {
        settings[{group, key}] = value;
        emit SettingChanged(group, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (!settings.contains({group, key})) {
            // Once the error reply is sent, Qt sends no normal reply for this call, so the empty
            // value returned below never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        // Wrapped twice, as the portal's Read has always answered.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(settings.value({group, key}))));
    }

signals:
    // Carries the value wrapped once, unlike the reply of Read, so a client has to unwrap the two
    // differently.
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};
} // namespace

class TestReducedMotion : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            LUMORA_SKIP_MISSING("needs dbus-daemon (Debian package dbus)");
        _daemon.start(daemon, {"--session", "--nofork", "--print-address"});
        QVERIFY(_daemon.waitForReadyRead(5000));
        _address = QString::fromUtf8(_daemon.readLine().trimmed());
        QVERIFY(!_address.isEmpty());
        _service = QDBusConnection::connectToBus(_address, "service");
        QVERIFY(_service.registerObject("/org/freedesktop/portal/desktop", &_portal,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }
    void cleanup()
    {
        _portal.settings.clear();
        QDBusConnection::disconnectFromBus("client");
        QDBusConnection::disconnectFromBus("service");
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.kill();
            _daemon.waitForFinished(5000);
        }
    }

    void desktopSetting_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("reduced");
        const QString gnome = "org.gnome.desktop.interface", kde = "org.kde.kdeglobals.KDE";
        // The two desktops express the wish differently: GNOME by a boolean that is false, KDE by
        // a duration factor of 0. The last row is also false but under another key, and must not
        // count.
        QTest::newRow("GNOME animations off") << gnome << "enable-animations" << QVariant(false) << true;
        QTest::newRow("GNOME animations on") << gnome << "enable-animations" << QVariant(true) << false;
        QTest::newRow("KDE animation speed instant") << kde << "AnimationDurationFactor" << QVariant(0.0) << true;
        QTest::newRow("KDE animation speed normal") << kde << "AnimationDurationFactor" << QVariant(1.0) << false;
        QTest::newRow("another setting") << gnome << "cursor-blink" << QVariant(false) << false;
    }
    void desktopSetting()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, reduced);
        _portal.settings[{group, key}] = value;
        // The setting and the service name are in place before the client exists, so the answer
        // comes from its first look at the portal and not from a change signal.
        QVERIFY(_service.registerService("org.freedesktop.portal.Desktop"));
        ReducedMotion preference(QDBusConnection::connectToBus(_address, "client"));
        QSignalSpy changed(&preference, &ReducedMotion::changed);
        // The preference starts as false, so changed is expected only in rows that turn it to
        // true. The other rows wait 500 ms to see that no signal comes.
        if (reduced)
            QVERIFY(changed.wait(5000));
        else
            QVERIFY(!changed.wait(500));
        QCOMPARE(preference.preferred(), reduced);
    }

    void withoutPortalMotionIsAllowed()
    {
        // The portal's name was not claimed on this bus, so the client finds nobody to ask and
        // must keep the default.
        ReducedMotion preference(QDBusConnection::connectToBus(_address, "client"));
        QSignalSpy changed(&preference, &ReducedMotion::changed);
        QVERIFY(!changed.wait(500));
        QVERIFY(!preference.preferred());
    }

    // Changed while the program runs: the pulse stops and rests, then moves again.
    void pulseFollowsAChange()
    {
        QVERIFY(_service.registerService("org.freedesktop.portal.Desktop"));
        _portal.settings[{"org.gnome.desktop.interface", "enable-animations"}] = true;
        // Declared before the pulse that receives its address, so it is destroyed after it.
        ReducedMotion preference(QDBusConnection::connectToBus(_address, "client"));
        PacedPulse pulse;
        pulse.setReducedMotion(&preference);
        pulse.setRunning(true);
        QTRY_VERIFY(pulse.value() > 0);

        QSignalSpy changed(&preference, &ReducedMotion::changed);
        _portal.change("org.gnome.desktop.interface", "enable-animations", false);
        QVERIFY(changed.wait(5000));
        // Checked without a further wait: the pulse must already be back at its resting value once
        // the change has been seen.
        QCOMPARE(pulse.value(), 0.0);
        QSignalSpy moved(&pulse, &PacedPulse::valueChanged);
        // Waits the length of three steps in milliseconds. A pulse that had only reset its value
        // but kept its timer would move within that time.
        QVERIFY(!moved.wait(3 * 1000 / PacedPulse::stepsPerSecond));

        _portal.change("org.gnome.desktop.interface", "enable-animations", true);
        // setRunning() is not called again, so the pulse has to remember that it was running while
        // motion was reduced.
        QTRY_VERIFY(pulse.value() > 0);
    }

private:
    QProcess _daemon;
    QString _address;
    // QDBusConnection has no default constructor, so the member begins as an unconnected one until
    // init() replaces it.
    QDBusConnection _service{QString()};
    SettingsPortal _portal;
};

LUMORA_TEST_MAIN(TestReducedMotion)
#include "tst_reduced_motion.moc"
