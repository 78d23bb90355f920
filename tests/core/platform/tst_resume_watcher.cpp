// ResumeWatcher against a fake logind on a private bus standing in for the system bus, and its
// clock comparison where logind is absent; a wake-up makes the traffic monitor look at once.
#include "core/platform/resume_watcher.h"
#include "features/connection/domain/traffic_monitor.h"
#include "scripted_tunnel_engine.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace lumora;
using namespace std::chrono_literals;

namespace {
// A bus of its own, stopped by PID when it goes.
class PrivateBus {
public:
    bool start()
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            return false;
        _daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!_daemon.waitForStarted(5000) || !_daemon.waitForReadyRead(5000))
            return false;
        _address = QString::fromUtf8(_daemon.readLine().trimmed());
        return !_address.isEmpty();
    }
    ~PrivateBus()
    {
        for (const QString& name : std::as_const(_connections))
            QDBusConnection::disconnectFromBus(name);
        _daemon.kill();
        _daemon.waitForFinished(3000);
    }
    QDBusConnection connect(const QString& name)
    {
        _connections << name;
        return QDBusConnection::connectToBus(_address, name);
    }

private:
    QProcess _daemon;
    QString _address;
    QStringList _connections;
};

void prepareForSleep(QDBusConnection& logind, bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                     "PrepareForSleep");
    signal << sleeping;
    logind.send(signal);
}
} // namespace

class TestResumeWatcher : public QObject {
    Q_OBJECT
private slots:
    void wakeUpFromLogindChecksTheTunnelAtOnce()
    {
        PrivateBus bus;
        if (!bus.start())
            QSKIP("needs dbus-daemon");
        QDBusConnection logind = bus.connect("fake-logind");
        QVERIFY(logind.isConnected());
        QVERIFY(logind.registerService(ResumeWatcher::logindService));

        test::VirtualClock clock;
        ResumeWatcher watcher(bus.connect("app"), clock);
        QVERIFY(logind.isConnected());
        QVERIFY(watcher.followsLogind());
        test::ScriptedTunnelEngine engine;
        engine.showsTrafficFlag = true;
        engine.status = TunnelStatus::connected;
        TrafficMonitor monitor(clock);
        monitor.watch(&engine);
        QObject::connect(&watcher, &ResumeWatcher::resumed, &monitor, &TrafficMonitor::checkNow);
        QSignalSpy resumed(&watcher, &ResumeWatcher::resumed);
        const int reads = engine.reads;
        const int probes = engine.probes;

        prepareForSleep(logind, true);
        prepareForSleep(logind, false);
        QTRY_COMPARE(resumed.size(), 1);
        // Looked at without the clock moving: a reading, and a probe since nothing new crossed.
        QCOMPARE(engine.reads, reads + 1);
        QCOMPARE(engine.probes, probes + 1);
        // Going to sleep is no wake-up.
        QTest::qWait(50);
        QCOMPARE(resumed.size(), 1);
    }

    // Without logind, a wall clock that ran ahead of the monotonic one between two looks is a sleep.
    // Without word from logind, a wall clock that ran ahead of the monotonic one between two
    // looks is a sleep; right after logind's word it is that same wake-up.
    void withoutLogindTheClocksTell_data()
    {
        QTest::addColumn<bool>("logindSpoke");
        QTest::newRow("logind silent") << false;
        QTest::newRow("logind told first") << true;
    }
    void withoutLogindTheClocksTell()
    {
        QFETCH(bool, logindSpoke);
        PrivateBus bus;
        const bool haveBus = bus.start();
        if (logindSpoke && !haveBus)
            QSKIP("needs dbus-daemon");
        test::VirtualClock clock;
        const QDateTime start = clock.now();
        // The wall clock is the virtual one; the monotonic one is it less what the machine slept.
        qint64 slept = 0;
        const auto wall = [&] { return start.msecsTo(clock.now()); };
        ResumeWatcher watcher(haveBus ? bus.connect("app") : QDBusConnection(QStringLiteral("no bus")), clock,
                              [&] { return wall() - slept; }, wall);
        QSignalSpy resumed(&watcher, &ResumeWatcher::resumed);
        if (logindSpoke) {
            QDBusConnection logind = bus.connect("fake-logind");
            QVERIFY(logind.registerService(ResumeWatcher::logindService));
            prepareForSleep(logind, false);
            QTRY_COMPARE(resumed.size(), 1);
        }
        const int before = int(resumed.size());
        clock.advance(ResumeWatcher::jumpCheckInterval * 3);
        QCOMPARE(resumed.size(), before);
        // Asleep for a minute between two looks.
        slept += 60'000;
        clock.advance(ResumeWatcher::jumpCheckInterval);
        QCOMPARE(resumed.size(), logindSpoke ? before : before + 1);
        clock.advance(ResumeWatcher::jumpCheckInterval * 3);
        QCOMPARE(resumed.size(), logindSpoke ? before : before + 1);
        // Drift within the tolerance is no sleep.
        slept += ResumeWatcher::jumpTolerance.count() - 500;
        clock.advance(ResumeWatcher::jumpCheckInterval);
        QCOMPARE(resumed.size(), logindSpoke ? before : before + 1);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestResumeWatcher)
#include "tst_resume_watcher.moc"
