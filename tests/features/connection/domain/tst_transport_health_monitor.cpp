// TransportHealthMonitor against real loopback sockets: a listening port and a refused one.
#include "features/connection/domain/transport_health_monitor.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QSignalSpy>
#include <QTcpServer>
#include "test_compare.h"

#include <QtTest>

using namespace lumora;

namespace {
// A port on loopback that refuses connections: bound once, then released.
quint16 refusedPort()
{
    // Listening without a port lets the system pick a free one. The number is read before probe is
    // destroyed, and its destruction closes the socket.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Unpacks the first argument of each recorded signal, in the order they were sent.
QList<TransportHealthStatus> reportsOf(const QSignalSpy& spy)
{
    QList<TransportHealthStatus> out;
    for (const auto& args : spy)
        out << args.at(0).value<TransportHealthStatus>();
    return out;
}
} // namespace

class TestTransportHealthMonitor : public QObject {
    Q_OBJECT
private slots:
    void countsConsecutiveFailuresAgainstARefusedPort()
    {
        test::VirtualClock clock;
        TransportHealthMonitor monitor(clock, refusedPort());
        QSignalSpy reports(&monitor, &TransportHealthMonitor::healthReported);
        // The three settings are the interval in seconds, the time limit of one probe in seconds,
        // and the number of consecutive failures that makes the transport unhealthy.
        monitor.startMonitoring(HealthCheckConfig{30, 5, 3}, "127.0.0.1/32");
        QVERIFY(monitor.isMonitoring());
        QTRY_COMPARE(reports.size(), 1); // one check at once
        // Each report is awaited before the clock moves again, so one probe has ended before the
        // next interval begins.
        clock.advance(std::chrono::seconds(30));
        QTRY_COMPARE(reports.size(), 2);
        clock.advance(std::chrono::seconds(30));
        QTRY_COMPARE(reports.size(), 3);
        QList<int> failures;
        QList<bool> healthy;
        for (const auto& r : reportsOf(reports)) {
            failures << r.consecutiveFailures;
            healthy << r.isHealthy;
            QCOMPARE(r.packetLoss, 100.0);
            QVERIFY(r.latencyMs >= 0);
        }
        QCOMPARE(failures, (QList{1, 2, 3}));
        // With a threshold of 3, failures 1 and 2 still count as healthy and the third does not.
        QCOMPARE(healthy, (QList{true, true, false}));

        monitor.stopMonitoring();
        QVERIFY(!monitor.isMonitoring());
        // 120 s would be four more intervals; the count staying at 3 shows that stopping ended the
        // schedule.
        clock.advance(std::chrono::seconds(120));
        QTest::qWait(20);
        QCOMPARE(reports.size(), 3);
    }

    void successResetsTheCount()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        test::VirtualClock clock;
        TransportHealthMonitor monitor(clock, server.serverPort());
        monitor.startMonitoring(HealthCheckConfig{30, 5, 1}, "127.0.0.1");
        // checkHealth() probes the target that startMonitoring() set. The virtual clock never
        // moves in this test, so no interval probe can add to the failure count.
        const TransportHealthStatus up = QCoro::waitFor(monitor.checkHealth());
        QVERIFY(up.isHealthy);
        QCOMPARE(up.consecutiveFailures, 0);
        QCOMPARE(up.packetLoss, 0.0);

        server.close(); // threshold 1: the first failure is already unhealthy
        const TransportHealthStatus down = QCoro::waitFor(monitor.checkHealth());
        QVERIFY(!down.isHealthy);
        QCOMPARE(down.consecutiveFailures, 1);
    }

    void timeLimitReportsTheLimit()
    {
        // A non-routable address: the connect neither succeeds nor fails before the limit.
        test::VirtualClock clock;
        TransportHealthMonitor monitor(clock, 443);
        monitor.startMonitoring(HealthCheckConfig{30, 2, 3}, "10.255.255.1");
        QSignalSpy reports(&monitor, &TransportHealthMonitor::healthReported);
        // Two seconds reach the probe's limit but not the 30 s interval, so exactly one report is
        // due.
        clock.advance(std::chrono::seconds(2));
        QTRY_COMPARE(reports.size(), 1);
        const auto report = reportsOf(reports).first();
        // A probe ended by its limit reports the limit itself, 2 s as 2000 ms. Any other value
        // means the socket answered first and the limit was not exercised.
        if (report.latencyMs != 2000)
            QSKIP("this machine answers the unroutable address at once");
        QCOMPARE(report.consecutiveFailures, 1);
        QVERIFY(report.isHealthy);
    }

    void beforeStartAndNonPositiveSettings()
    {
        test::VirtualClock clock;
        TransportHealthMonitor monitor(clock, refusedPort());
        // Without a target the answer is unhealthy, with latency -1 and full loss, but it is not
        // counted as a failure.
        QCOMPARE(QCoro::waitFor(monitor.checkHealth()), (TransportHealthStatus{false, -1, 100, 0}));
        monitor.startMonitoring(HealthCheckConfig{0, -1, 3}, "127.0.0.1");
        // With a single timer left, nextDueIn() gives the interval and not the limit of a running
        // probe.
        QTRY_COMPARE(clock.pendingTimers(), 1); // the first probe has ended
        QCOMPARE(clock.nextDueIn(), std::optional(milliseconds(30'000))); // the default interval
    }
};

LUMORA_TEST_GUILESS_MAIN(TestTransportHealthMonitor)
#include "tst_transport_health_monitor.moc"
