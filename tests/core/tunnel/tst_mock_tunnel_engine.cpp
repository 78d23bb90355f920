// The simulated engine on a virtual clock with a scripted random source.
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "pending_task.h"
#include "test_program.h"
#include "tunnel_status_names.h"
#include "virtual_clock.h"

#include <QSignalSpy>
#include "test_compare.h"

#include <QtTest>

#include <deque>

using namespace lumora;
using test::names;
using test::PendingTask;
using test::statusesOf;

namespace {
// Draws in order from the list, then 0.5 forever.
MockTunnelEngine::Uniform draws(std::deque<double> values)
{
    // The queue sits behind a shared_ptr, so copies of the lambda keep drawing from one list and
    // the lambda can pop without being mutable.
    auto queue = std::make_shared<std::deque<double>>(std::move(values));
    return [queue] {
        // Calling front() on an empty deque is undefined, so the empty case has to be handled
        // first.
        if (queue->empty())
            return 0.5;
        const double v = queue->front();
        queue->pop_front();
        return v;
    };
}
} // namespace

// These tests start an operation, keep it suspended in a PendingTask and move the virtual clock by
// hand, which lets them look at the engine on both sides of a deadline without real waiting.
class TestMockTunnelEngine : public QObject {
    Q_OBJECT
private slots:
    void connectDelayPerProtocol_data()
    {
        QTest::addColumn<VpnProtocol>("protocol");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("wireguard") << VpnProtocol::wireguard << 800;
        QTest::newRow("amneziaWg") << VpnProtocol::amneziaWg << 1500;
        QTest::newRow("websocket") << VpnProtocol::websocket << 2500;
    }
    void connectDelayPerProtocol()
    {
        QFETCH(VpnProtocol, protocol);
        QFETCH(int, delayMs);
        test::VirtualClock clock;
        // With an empty list the connect draws 0.5, far above the failure threshold, so only the
        // delay is under test.
        MockTunnelEngine engine(clock, draws({}));
        QSignalSpy statuses(&engine, &TunnelEngine::statusChanged);
        // The protocol is set before connect because it selects the delay that connect waits for.
        QVERIFY(QCoro::waitFor(engine.setProtocol(protocol)).isSuccess());
        PendingTask<Result<void>> connecting(engine.connect(TunnelConfig{}));
        // The connecting status is out before the clock has moved at all.
        QCOMPARE(statusesOf(statuses), names({TunnelStatus::connecting}));
        // For wireguard this stops at 799 ms with the task still pending; the single millisecond
        // after it reaches 800 and completes the connect.
        clock.advance(milliseconds(delayMs - 1));
        QVERIFY(!connecting.done());
        clock.advance(milliseconds(1));
        QVERIFY(connecting.done());
        QVERIFY(connecting.result().isSuccess());
        QCOMPARE(statusesOf(statuses), names({TunnelStatus::connecting, TunnelStatus::connected}));
    }

    void failsWhenTheDrawIsBelowFivePercent()
    {
        test::VirtualClock clock;
        // 0.049 lies just under the 0.05 limit. No protocol is set here, and 800 ms is enough for
        // the default one to reach its result.
        MockTunnelEngine engine(clock, draws({0.049}));
        PendingTask<Result<void>> connecting(engine.connect(TunnelConfig{}));
        clock.advance(milliseconds(800));
        QCOMPARE(connecting.result().error().code, QString("TUNNEL_CONNECT_FAILED"));
        QCOMPARE(connecting.result().error().message, QString("No se pudo establecer el túnel"));
        QCOMPARE(engine.status(), TunnelStatus::failed);
    }

    void statisticsWhileConnectedOnly()
    {
        test::VirtualClock clock;
        // First draw decides the connect; then (in, out) per tick.
        MockTunnelEngine engine(clock, draws({0.5, 0.0, 0.0, 0.999999, 0.999999}));
        QSignalSpy stats(&engine, &TunnelEngine::statsSampled);
        PendingTask<Result<void>> connecting(engine.connect(TunnelConfig{}));
        clock.advance(milliseconds(800));
        QVERIFY(connecting.result().isSuccess());
        // One sample comes per second of connected time, so 2000 ms give two.
        clock.advance(milliseconds(2000));
        QCOMPARE(stats.size(), 2);
        const auto first = stats.at(0).at(0).value<ByteStats>();
        const auto second = stats.at(1).at(0).value<ByteStats>();
        // Draws of 0.0 give the smallest step: 1,000,000 bytes in and 100,000 out.
        QCOMPARE(first, (ByteStats{1'000'000, 100'000, milliseconds(1000)}));
        // The counters are running totals. A draw of 0.999999 adds 5,999,995 to the first
        // 1,000,000, and the outgoing side adds 1,099,999 to 100,000.
        QCOMPARE(second.bytesIn, qint64(6'999'995));
        QCOMPARE(second.bytesOut, qint64(1'199'999));
        QCOMPARE(second.duration, milliseconds(2000));

        // This spy starts after the connect, so it holds only the statuses of the disconnect.
        QSignalSpy statuses(&engine, &TunnelEngine::statusChanged);
        // The engine is passed as a parameter, not captured. The lambda object dies at the end of
        // this statement while its coroutine is still suspended, so a capture would dangle,
        // whereas parameters live in the coroutine frame. The bool gives PendingTask a value to
        // hold.
        PendingTask<bool> stopping([](MockTunnelEngine& e) -> QCoro::Task<bool> {
            co_await e.disconnect();
            co_return true;
        }(engine));
        QCOMPARE(statusesOf(statuses), names({TunnelStatus::disconnecting}));
        clock.advance(milliseconds(300));
        QVERIFY(stopping.done());
        QCOMPARE(statusesOf(statuses), names({TunnelStatus::disconnecting, TunnelStatus::disconnected}));
        // Five more ticks would fit in here if the sampling timer had survived the disconnect.
        clock.advance(milliseconds(5000));
        QCOMPARE(stats.size(), 2);
    }

    // A connect abandoned by its caller and followed by a disconnect must not come up later.
    void disconnectDuringConnectWins()
    {
        test::VirtualClock clock;
        MockTunnelEngine engine(clock, draws({}));
        PendingTask<Result<void>> connecting(engine.connect(TunnelConfig{}));
        // The connect is 100 ms into its delay when the disconnect arrives.
        clock.advance(milliseconds(100));
        PendingTask<bool> stopping([](MockTunnelEngine& e) -> QCoro::Task<bool> {
            co_await e.disconnect();
            co_return true;
        }(engine));
        // Long enough for both the rest of the connect delay and the 300 ms of the disconnect, so
        // a late connected status would show up by now.
        clock.advance(milliseconds(2000));
        QVERIFY(connecting.done() && stopping.done());
        // The abandoned connect still completes, with a failure, so whoever awaits it is not left
        // hanging.
        QVERIFY(connecting.result().isFailure());
        QCOMPARE(engine.status(), TunnelStatus::disconnected);
        // A timer left behind could still change the status later.
        QCOMPARE(clock.pendingTimers(), 0);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestMockTunnelEngine)
#include "tst_mock_tunnel_engine.moc"
