/*
 * Tests the virtual clock that stands in for real time, then the real SystemClock. With
 * VirtualClock nothing falls due until advance() is called, which fires the timers within the span
 * one after another, each at its own time. The coroutines ahead of the class sleep on a clock, so
 * that suspended tasks can be checked the same way.
 */
#include "core/utils/clock.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QtTest>

using namespace std::chrono_literals;
using lumora::test::VirtualClock;

namespace {
QCoro::Task<int> answerAfter(lumora::Clock& clock, lumora::milliseconds delay, int value)
{
    co_await clock.sleep(delay);
    co_return value;
}
QCoro::Task<> wake(lumora::Clock& clock, bool& woke)
{
    co_await clock.sleep(5ms);
    woke = true;
}
} // namespace

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void virtualTimersFireInDueOrderAtTheirOwnTime()
    {
        VirtualClock clock;
        const QDateTime start = clock.now();
        QStringList fired;
        clock.startTimer(300ms, false, [&] { fired << QString("b@%1").arg(start.msecsTo(clock.now())); });
        clock.startTimer(100ms, false, [&] { fired << QString("a@%1").arg(start.msecsTo(clock.now())); });
        // Falls due at 250 and 500 ms within the span; the next turn, at 750, stays pending until
        // it is cancelled below.
        const auto periodic = clock.startTimer(250ms, true, [&] { fired << QString("p@%1").arg(start.msecsTo(clock.now())); });
        const auto cancelled = clock.startTimer(50ms, false, [&] { fired << "never"; });
        clock.cancelTimer(cancelled);

        clock.advance(600ms);
        QCOMPARE(fired, (QStringList{"a@100", "p@250", "b@300", "p@500"}));
        QCOMPARE(start.msecsTo(clock.now()), 600);
        clock.cancelTimer(periodic);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void timerStartedByATimerFiresWithinTheSameAdvance()
    {
        VirtualClock clock;
        int chained = 0;
        // The inner timer is due at 10 + 10 = 20 ms, which holds only if the clock reads 10 ms
        // while the outer callback runs, not the end of the span.
        clock.startTimer(10ms, false, [&] { clock.startTimer(10ms, false, [&] { ++chained; }); });
        clock.advance(20ms);
        QCOMPARE(chained, 1);
    }

    void sleepResumesOnlyWhenTimeHasPassed()
    {
        VirtualClock clock;
        auto task = answerAfter(clock, 12s, 7);
        QVERIFY(!task.isReady());
        clock.advance(11999ms);
        QVERIFY(!task.isReady());
        clock.advance(1ms);
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(task), 7);
    }

    void withTimeoutAnswersTheValueOrNone()
    {
        VirtualClock clock;
        auto fast = clock.withTimeout(answerAfter(clock, 1s, 1), 5s);
        auto slow = clock.withTimeout(answerAfter(clock, 9s, 2), 5s);
        // The fast answer comes at 1 s. The slow one hits its limit at 5 s while its own sleep
        // stays pending until 9 s.
        clock.advance(5s);
        QCOMPARE(QCoro::waitFor(fast), std::optional<int>(1));
        QCOMPARE(QCoro::waitFor(slow), std::nullopt);
        // The slow task finishes later without disturbing anything.
        clock.advance(10s);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void systemClockSleepsOnTheEventLoop()
    {
        lumora::SystemClock clock;
        bool woke = false;
        auto task = wake(clock, woke);
        QVERIFY(!woke);
        QTRY_VERIFY(woke);
        // Were the 1 ms repeating timer still running after cancel(), it would set woke back to
        // false during the 20 ms wait.
        lumora::ScopedTimer scoped(clock, 1ms, true, [&] { woke = false; });
        scoped.cancel();
        QTest::qWait(20);
        QVERIFY(woke);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
