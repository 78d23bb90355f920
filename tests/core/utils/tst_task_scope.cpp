// TaskScope: work started in an owner's scope ends the moment the owner goes; no resumption
// reaches it afterwards and nothing stays scheduled.
#include "core/utils/task_scope.h"
#include "core/utils/clock.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using lumora::CancelToken;
using lumora::TaskScope;
using lumora::test::VirtualClock;

namespace {
// An owner that sleeps, races a slow task against a time limit and waits on foreign work, all
// in its own scope, and records every step it takes after a wait.
struct SleepyOwner {
    explicit SleepyOwner(lumora::Clock& c) : clock(c) {}
    lumora::Clock& clock;
    std::shared_ptr<QStringList> steps = std::make_shared<QStringList>();
    TaskScope tasks;

    QCoro::Task<> nap()
    {
        const bool slept = co_await clock.sleep(1h, tasks.token());
        if (slept)
            *steps << QStringLiteral("woke");
    }
    QCoro::Task<> limited(QCoro::Task<int> slow)
    {
        const std::optional<int> value = co_await clock.withTimeout(std::move(slow), 1h, tasks.token());
        if (!tasks.token().isCancelled())
            *steps << QStringLiteral("limited %1").arg(value.value_or(-1));
    }
    QCoro::Task<> waitOn(QCoro::Task<int> foreign)
    {
        const std::optional<int> value = co_await tasks.guard(std::move(foreign));
        if (value)
            *steps << QStringLiteral("got %1").arg(*value);
    }
};

QCoro::Task<int> valueLater(lumora::Clock& clock, milliseconds delay, int value)
{
    co_await clock.sleep(delay);
    co_return value;
}

// Ignores every cancellation: the kind of wait the count of outliving tasks is there to catch.
QCoro::Task<> deafWait(std::shared_ptr<lumora::Race<bool>> gate)
{
    co_await lumora::Race<bool>::Awaiter{gate.get()};
}
} // namespace

class TestTaskScope : public QObject {
    Q_OBJECT
private slots:
    void ownerGoneEndsEveryWait()
    {
        VirtualClock clock;
        auto owner = std::make_unique<SleepyOwner>(clock);
        const std::shared_ptr<QStringList> steps = owner->steps;
        owner->tasks.start(owner->nap());
        owner->tasks.start(owner->limited(valueLater(clock, 2h, 1)));
        owner->tasks.start(owner->waitOn(valueLater(clock, 10min, 2)));
        QCOMPARE(owner->tasks.running(), 3);
        owner.reset();
        QCOMPARE(TaskScope::outliving(), 0);
        // The foreign work runs on to its own end; nothing of the owner's is resumed.
        clock.advance(3h);
        QVERIFY(steps->isEmpty());
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void cancelStopsRunningWorkAndLaterWorkRuns()
    {
        VirtualClock clock;
        SleepyOwner owner(clock);
        owner.tasks.start(owner.nap());
        owner.tasks.cancel();
        QCOMPARE(owner.tasks.running(), 0);
        QCOMPARE(clock.pendingTimers(), 0);
        owner.tasks.start(owner.waitOn(valueLater(clock, 1s, 7)));
        owner.tasks.start(owner.limited(valueLater(clock, 2s, 8)));
        clock.advance(3s);
        QCOMPARE(*owner.steps, (QStringList{"got 7", "limited 8"}));
        QCOMPARE(owner.tasks.running(), 0);
    }

    void childTokenEndsWithItsParent()
    {
        CancelToken parent;
        const CancelToken child = CancelToken::childOf(parent);
        const CancelToken sibling = CancelToken::childOf(parent);
        int woken = 0;
        const CancelToken::Registration kept = child.onCancel([&] { ++woken; });
        {
            const CancelToken::Registration dropped = child.onCancel([&] { woken += 100; });
        }
        sibling.cancel();
        QVERIFY(!parent.isCancelled() && !child.isCancelled());
        parent.cancel();
        QVERIFY(child.isCancelled());
        QCOMPARE(woken, 1);
        // Registered after the fact: called at once.
        const CancelToken::Registration late = child.onCancel([&] { woken += 10; });
        QCOMPARE(woken, 11);
    }

    // A wait that does not honour cancellation is counted as outliving its owner.
    void aDeafWaitIsCounted()
    {
        auto gate = std::make_shared<lumora::Race<bool>>();
        {
            TaskScope scope;
            scope.start(deafWait(gate));
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("still running after their owner went"));
        }
        QCOMPARE(TaskScope::outliving(), 1);
        gate->settle(true);
        QCOMPARE(TaskScope::outliving(), 0);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestTaskScope)
#include "tst_task_scope.moc"
