// RouteWatcher against the kernel's own routing news, in a network namespace of its own: a new
// default route or address is told once a burst settles; the tunnel interface's own changes and
// narrower routes are not. Needs root and `ip` (veth links stand in for both); otherwise it says why it skips.
#include "core/platform/linux/route_watcher.h"
#include "entered_namespace.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace lumora;

namespace {
bool ip(const QStringList& arguments)
{
    QProcess p;
    p.start("ip", arguments);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Lets the kernel's messages reach the watcher, then lets its settle delay pass.
int toldAfter(test::VirtualClock& clock, QSignalSpy& spy)
{
    QTest::qWait(100);
    clock.advance(RouteWatcher::settleDelay);
    return int(spy.size());
}
} // namespace

class TestRouteWatcher : public QObject {
    Q_OBJECT
private slots:
    void toldOfPathChangesOnly()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable("ip").isEmpty())
            QSKIP("needs root and ip");
        const QString name = QStringLiteral("lumora-rw-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(ip({"netns", "add", name}));
        const auto removeNamespace = qScopeGuard([&] { ip({"netns", "del", name}); });
        test::EnteredNamespace inside(name);
        QVERIFY(inside.entered());

        test::VirtualClock clock;
        RouteWatcher watcher(clock, "lumora0");
        QVERIFY(watcher.isWatching());
        QSignalSpy told(&watcher, &RouteWatcher::changed);

        // The tunnel's own interface, its address and a narrow route: nothing to tell.
        QVERIFY(ip({"link", "add", "lumora0", "type", "veth", "peer", "name", "lumora0p"}));
        QVERIFY(ip({"link", "set", "lumora0p", "up"}));
        QVERIFY(ip({"link", "set", "lumora0", "up"}));
        QVERIFY(ip({"address", "add", "10.99.0.2/32", "dev", "lumora0"}));
        QVERIFY(ip({"route", "add", "10.99.0.0/24", "dev", "lumora0"}));
        QVERIFY(ip({"route", "add", "default", "dev", "lumora0", "table", "19542"}));
        QCOMPARE(toldAfter(clock, told), 0);

        // The machine's own link gets an address and a default route: told once for the burst.
        QVERIFY(ip({"link", "add", "uplink0", "type", "veth", "peer", "name", "uplink0p"}));
        QVERIFY(ip({"link", "set", "uplink0p", "up"}));
        QVERIFY(ip({"link", "set", "uplink0", "up"}));
        QVERIFY(ip({"address", "add", "192.0.2.10/24", "dev", "uplink0"}));
        QVERIFY(ip({"route", "add", "default", "via", "192.0.2.1", "dev", "uplink0"}));
        QCOMPARE(toldAfter(clock, told), 1);

        // Roaming: the address goes, another comes.
        QVERIFY(ip({"address", "del", "192.0.2.10/24", "dev", "uplink0"}));
        QVERIFY(ip({"address", "add", "198.51.100.7/24", "dev", "uplink0"}));
        QCOMPARE(toldAfter(clock, told), 2);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestRouteWatcher)
#include "tst_route_watcher.moc"
