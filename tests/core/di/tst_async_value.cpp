#include "core/di/async_value.h"
#include "test_program.h"

#include "virtual_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {
// A build that answers the next scripted outcome 100 ms (virtual) after it starts.
struct Backend {
    VirtualClock clock;
    int builds = 0;
    QList<Result<QVariant>> outcomes;

    AsyncValue::Build build()
    {
        return [this]() -> QCoro::Task<Result<QVariant>> {
            const int build = ++builds;
            const Result<QVariant> outcome = outcomes.value(build - 1, Success(QVariant(build)));
            co_await clock.sleep(100ms);
            co_return outcome;
        };
    }
};

const AppError offline{QStringLiteral("NETWORK_ERROR"), QStringLiteral("Sin conexión"), {}};
} // namespace

class TestAsyncValue : public QObject {
    Q_OBJECT
private slots:
    void buildsWhenFirstObserved()
    {
        Backend backend;
        AsyncValue value(backend.build(), AsyncValue::Lifetime::autoDispose);
        QCOMPARE(backend.builds, 0);
        value.observe();
        QCOMPARE(backend.builds, 1);
        QCOMPARE(value.status(), AsyncValue::Loading);
        backend.clock.advance(100ms);
        QCOMPARE(value.status(), AsyncValue::Data);
        QCOMPARE(value.value().toInt(), 1);
        value.observe(); // a second view shares the outcome
        QCOMPARE(backend.builds, 1);
    }

    void errorThenRecovery()
    {
        Backend backend;
        backend.outcomes = {Failure{offline}, Success(QVariant("ok"))};
        AsyncValue value(backend.build(), AsyncValue::Lifetime::autoDispose);
        value.observe();
        backend.clock.advance(100ms);
        QCOMPARE(value.status(), AsyncValue::Error);
        QCOMPARE(value.errorMessage(), "Sin conexión");
        value.invalidate();
        QVERIFY(value.refreshing());
        QCOMPARE(value.status(), AsyncValue::Error); // the last outcome stays until the new one
        backend.clock.advance(100ms);
        QCOMPARE(value.status(), AsyncValue::Data);
        QCOMPARE(value.value().toString(), "ok");
        QVERIFY(!value.error());
    }

    void autoDisposedRefetchesWhenObservedAgain()
    {
        Backend backend;
        AsyncValue value(backend.build(), AsyncValue::Lifetime::autoDispose);
        value.observe();
        value.release(); // dropped before its answer arrived
        backend.clock.advance(100ms);
        QCOMPARE(value.status(), AsyncValue::Loading); // the late answer is discarded
        value.observe();
        QCOMPARE(backend.builds, 2);
        backend.clock.advance(100ms);
        QCOMPARE(value.value().toInt(), 2);
    }

    void keptAliveSurvivesLastObserver()
    {
        Backend backend;
        AsyncValue value(backend.build(), AsyncValue::Lifetime::keepAlive);
        value.observe();
        backend.clock.advance(100ms);
        value.release();
        value.observe();
        QCOMPARE(backend.builds, 1);
        QCOMPARE(value.value().toInt(), 1);
    }

    void invalidateWhileUnobserved_data()
    {
        QTest::addColumn<AsyncValue::Lifetime>("lifetime");
        QTest::addColumn<int>("buildsAtOnce");
        QTest::addColumn<int>("buildsWhenObservedAgain");
        QTest::newRow("auto-disposed waits for its next observer") << AsyncValue::Lifetime::autoDispose << 1 << 2;
        QTest::newRow("kept alive builds at once") << AsyncValue::Lifetime::keepAlive << 2 << 2;
    }
    void invalidateWhileUnobserved()
    {
        QFETCH(AsyncValue::Lifetime, lifetime);
        QFETCH(int, buildsAtOnce);
        QFETCH(int, buildsWhenObservedAgain);
        Backend backend;
        AsyncValue value(backend.build(), lifetime);
        value.observe();
        backend.clock.advance(100ms);
        value.release();
        value.invalidate();
        QCOMPARE(backend.builds, buildsAtOnce);
        backend.clock.advance(100ms);
        value.observe();
        QCOMPARE(backend.builds, buildsWhenObservedAgain);
    }

    void keptAliveKeepsItsTimerWithoutObservers()
    {
        Backend backend;
        AsyncValue value(backend.build(), AsyncValue::Lifetime::keepAlive);
        value.rebuildEvery(backend.clock, 24h);
        {
            AsyncValueObserver gate; // the update gate looks once, then nothing watches
            gate.setSource(&value);
            backend.clock.advance(100ms);
        }
        QCOMPARE(value.observers(), 0);
        for (int day = 1; day <= 3; ++day) {
            backend.clock.advance(24h);
            QCOMPARE(backend.builds, 1 + day);
            QCOMPARE(value.value().toInt(), 1 + day);
        }
    }

    void newerBuildWinsOverOlder()
    {
        Backend backend;
        AsyncValue value(backend.build(), AsyncValue::Lifetime::keepAlive);
        value.observe();
        backend.clock.advance(50ms);
        value.invalidate(); // second build starts while the first is under way
        backend.clock.advance(50ms); // the first answers: superseded
        QCOMPARE(value.status(), AsyncValue::Loading);
        backend.clock.advance(50ms);
        QCOMPARE(value.value().toInt(), 2);
    }

    void rebuildsOnItsTimerUntilDisposed()
    {
        Backend backend;
        AsyncValue value(backend.build(), AsyncValue::Lifetime::autoDispose);
        value.rebuildEvery(backend.clock, 24h);
        value.observe();
        backend.clock.advance(24h - 1ms);
        QCOMPARE(backend.builds, 1);
        backend.clock.advance(1ms);
        QCOMPARE(backend.builds, 2);
        backend.clock.advance(24h);
        QCOMPARE(backend.builds, 3);
        value.release();
        backend.clock.advance(48h);
        QCOMPARE(backend.builds, 3);
        QCOMPARE(backend.clock.pendingTimers(), 0);
    }

    void observerFollowsItsOwnLife()
    {
        Backend backend;
        AsyncValue value(backend.build(), AsyncValue::Lifetime::autoDispose);
        {
            AsyncValueObserver observer;
            observer.setSource(&value);
            QCOMPARE(value.observers(), 1);
        }
        QCOMPARE(value.observers(), 0);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestAsyncValue)
#include "tst_async_value.moc"
