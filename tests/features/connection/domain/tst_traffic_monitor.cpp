// TrafficMonitor on a virtual clock over an engine whose receive counter and probe answers the
// test drives.
#include "features/connection/domain/traffic_monitor.h"
#include "scripted_tunnel_engine.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace lumora;
using namespace std::chrono_literals;
using Signal = TrafficMonitor::Signal;

namespace {
struct Watched {
    test::VirtualClock clock;
    test::ScriptedTunnelEngine engine;
    TrafficMonitor monitor{clock};

    // `farSideAnswered`: a probe has been answered once (its answer seen on the counter too),
    // and the test starts from there, its counts at zero.
    explicit Watched(bool farSideAnswered = true)
    {
        engine.showsTrafficFlag = true;
        engine.status = TunnelStatus::connected;
        monitor.watch(&engine);
        if (!farSideAnswered)
            return;
        run(3);
        engine.probes = 0;
        engine.reads = 0;
    }
    // Advances second by second, the counter rising by `perSecond` each time.
    void run(int seconds, qint64 perSecond = 0)
    {
        for (int i = 0; i < seconds; ++i) {
            engine.received += perSecond;
            clock.advance(1s);
        }
    }
};
} // namespace

class TestTrafficMonitor : public QObject {
    Q_OBJECT
private slots:
    void trafficFlowingIsNeverProbed()
    {
        Watched w(false);
        w.run(60, 1500);
        QCOMPARE(w.engine.probes, 0);
        QVERIFY(w.engine.reads >= 60);
        QCOMPARE(w.monitor.signal(), Signal::crossing);
    }

    // A quiet counter is probed after the quiet limit; failed probes lose the signal exactly
    // once the quiet time reaches the bound, and not before.
    void quietCounterIsProbedThenLosesItsSignal()
    {
        Watched w;
        w.engine.probeAnswers = false;
        QSignalSpy changes(&w.monitor, &TrafficMonitor::signalChanged);
        w.run(1);
        QCOMPARE(w.engine.probes, 0);
        w.run(1);
        QCOMPARE(w.engine.probes, 1);
        w.run(2);
        QCOMPARE(w.monitor.signal(), Signal::crossing);
        QVERIFY(changes.isEmpty());
        w.run(1);
        QCOMPARE(w.monitor.signal(), Signal::lost);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).value<Signal>(), Signal::lost);
        // Lost, it is still probed, at most once a second.
        const int probes = w.engine.probes;
        w.run(10);
        QVERIFY(w.engine.probes > probes && w.engine.probes <= probes + 10);
        QCOMPARE(changes.size(), 1);
    }

    // The far side answering again gives the signal back at the next look.
    void signalComesBack()
    {
        Watched w;
        w.engine.probeAnswers = false;
        w.run(8);
        QCOMPARE(w.monitor.signal(), Signal::lost);
        w.engine.probeAnswers = true;
        w.run(1);
        QCOMPARE(w.monitor.signal(), Signal::crossing);
    }

    // Lost, bytes arriving (a server's keepalive) are no round trip: they start a probe at
    // once, and only its answer gives the signal back.
    void arrivalsWhileLostAreProbed()
    {
        Watched w;
        w.engine.probeAnswers = false;
        w.run(8);
        QCOMPARE(w.monitor.signal(), Signal::lost);
        int probes = w.engine.probes;
        w.engine.received += 32;
        w.run(1);
        QCOMPARE(w.monitor.signal(), Signal::lost);
        QCOMPARE(w.engine.probes, probes + 1);
        w.engine.probeAnswers = true;
        w.engine.received += 32;
        probes = w.engine.probes;
        w.run(1);
        QCOMPARE(w.engine.probes, probes + 1);
        QCOMPARE(w.monitor.signal(), Signal::crossing);
    }

    // A far side that has never answered a probe (it answers no DNS, its gateway drops them):
    // failed probes say little, so the signal is lost only after the longer bound, and bytes
    // arriving are the evidence there is.
    void farSideThatNeverAnswersProbes()
    {
        Watched w(false);
        w.engine.probeAnswers = false;
        w.run(int(TrafficMonitor::unansweredLostAfter / 1s) - 1);
        QCOMPARE(w.monitor.signal(), Signal::crossing);
        w.run(1);
        QCOMPARE(w.monitor.signal(), Signal::lost);
        w.engine.received += 32;
        w.run(1);
        QCOMPARE(w.monitor.signal(), Signal::crossing);
    }

    // An idle tunnel whose far side answers stays crossing: a probe now and then, never lost.
    void idleTunnelThatAnswersStaysCrossing()
    {
        Watched w;
        QSignalSpy changes(&w.monitor, &TrafficMonitor::signalChanged);
        w.run(120);
        QVERIFY(changes.isEmpty());
        QVERIFY(w.engine.probes > 0);
        QVERIFY2(w.engine.probes <= 120 / 2, qPrintable(QString::number(w.engine.probes)));
    }

    // One failed probe amid traffic is no loss: evidence resets the count.
    void aFailedProbeFollowedByTrafficIsNoLoss()
    {
        Watched w;
        w.engine.nextProbeAnswers = {false};
        w.engine.probeAnswers = false;
        w.run(2);
        QCOMPARE(w.engine.probes, 1);
        w.run(1, 500);
        w.run(4);
        QCOMPARE(w.monitor.signal(), Signal::crossing);
        w.run(1);
        QCOMPARE(w.monitor.signal(), Signal::lost);
    }

    // After a resume or a network change the tunnel is looked at at once, without waiting for
    // the next tick, and what crossed before counts for nothing.
    void checkNowLooksAtOnce()
    {
        Watched w;
        w.run(1, 1000);
        const int reads = w.engine.reads;
        w.engine.probeAnswers = false;
        w.monitor.checkNow();
        QCOMPARE(w.engine.reads, reads + 1);
        QCOMPARE(w.engine.probes, 1);
        w.run(3);
        QCOMPARE(w.monitor.signal(), Signal::lost);
    }

    void enginesThatShowNoTrafficAreNotWatched()
    {
        test::VirtualClock clock;
        test::ScriptedTunnelEngine engine;
        TrafficMonitor monitor(clock);
        monitor.watch(&engine);
        QVERIFY(!monitor.isWatching());
        clock.advance(30s);
        QCOMPARE(engine.reads, 0);
        QCOMPARE(engine.probes, 0);
    }

    void stopEndsTheWatch()
    {
        Watched w;
        w.monitor.stop();
        const int reads = w.engine.reads;
        w.run(30);
        QCOMPARE(w.engine.reads, reads);
        QCOMPARE(w.engine.probes, 0);
        QVERIFY(!w.monitor.isWatching());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestTrafficMonitor)
#include "tst_traffic_monitor.moc"
