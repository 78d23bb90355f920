// Each owner of asynchronous work destroyed in the middle of it: the loop runs on, and nothing
// resumes into the dead owner, nothing stays scheduled and no task outlives it.
#include "connection_fixture.h"
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "core/utils/task_scope.h"
#include "features/connection/data/multi_profile_connect_response.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "pending_task.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QTcpServer>
#include <QtTest>

using namespace lumora;
using test::FakeReply;
using test::PendingTask;
using LifetimeOutcome = test::ScriptedTunnelEngine::Outcome;

namespace {
// Starts work on a monitor, a manager, a negotiator and a simulated engine, destroys each in the
// middle of it, and then lets the awaited answer arrive. Time comes from a virtual clock, so
// timers left behind can be counted and made to fall due without real waiting. Each test first
// makes sure the work is really under way, since destroying an idle owner would prove nothing.
// refusingPort() listens briefly to get a free local port, then closes it so that a connection
// there is refused.
quint16 refusingPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // closed again when `server` goes
}

// How far a connection got when its manager went.
enum class Stage { waitingOnTheBackend, negotiating, connected, holding, disconnecting };
} // namespace

// Needed for the Stage column and its QFETCH; it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Stage)

class TestOwnerLifetimes : public QObject {
    Q_OBJECT
private slots:
    // A probe's socket error arrives after the monitor and the clock it held are gone.
    void monitorGoneMidProbe()
    {
        auto clock = std::make_unique<test::VirtualClock>();
        // The monitor takes the clock by reference, so it must be destroyed first.
        auto monitor = std::make_unique<TransportHealthMonitor>(*clock, refusingPort());
        int reports = 0;
        QObject::connect(monitor.get(), &TransportHealthMonitor::healthReported, [&] { ++reports; });
        monitor->startMonitoring(HealthCheckConfig{}, QStringLiteral("127.0.0.1"));
        // The event loop has not run since startMonitoring(), so the probe's socket error is still
        // undelivered at this point.
        monitor.reset();
        // Timers have to be counted now, while the clock still exists.
        QCOMPARE(clock->pendingTimers(), 0);
        clock.reset();
        QTest::qWait(50); // the refusal lands now
        QCOMPARE(reports, 0);
        QCOMPARE(TaskScope::outliving(), 0);
    }

    void managerGoneMidOperation_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::newRow("waiting on the backend") << Stage::waitingOnTheBackend;
        QTest::newRow("negotiating") << Stage::negotiating;
        QTest::newRow("connected") << Stage::connected;
        QTest::newRow("holding") << Stage::holding;
        QTest::newRow("disconnecting") << Stage::disconnecting;
    }
    void managerGoneMidOperation()
    {
        QFETCH(Stage, stage);
        test::ConnectionFixture f;
        // Only this stage scripts its replies by hand, because the multi-profile answer must be
        // held back to keep the connect waiting.
        if (stage == Stage::waitingOnTheBackend) {
            f.api.server.enqueue("POST", "/v1/connect", FakeReply::json(200, test::singleConfigReply));
            FakeReply held = FakeReply::json(200, test::threeProfileReply);
            held.held = true;
            f.api.server.enqueue("POST", "/v1/connect/multi-profile", held);
        } else {
            f.scriptConnect();
        }
        // Must be set before connect() is called, or the engine would not hang on this attempt.
        if (stage == Stage::negotiating)
            f.wireguard->script = {LifetimeOutcome::hang};
        PendingTask<Result<void>> connecting(f.manager->connect("dev-1", true, "PUB"));
        std::optional<PendingTask<bool>> disconnecting;
        // Each case waits until its stage is really reached; otherwise the manager would go
        // earlier than the row's name says.
        switch (stage) {
        case Stage::waitingOnTheBackend:
            QTRY_COMPARE(f.api.server.heldReplies(), 1);
            break;
        case Stage::negotiating:
            QTRY_COMPARE(f.wireguard->connects.size(), 1);
            break;
        case Stage::connected:
            QTRY_VERIFY(connecting.done());
            break;
        case Stage::holding:
            QTRY_VERIFY(connecting.done());
            // Scripted only after the first connect is done, so the three failures meet the
            // reconnect. With the kill switch on, that ends in holding.
            f.wireguard->script = {LifetimeOutcome::fail, LifetimeOutcome::fail};
            f.xray->script = {LifetimeOutcome::fail};
            f.wireguard->emitStatus(TunnelStatus::disconnected);
            QTRY_COMPARE(f.manager->phase(), ConnectionPhase::holding);
            break;
        case Stage::disconnecting: {
            QTRY_VERIFY(connecting.done());
            FakeReply held = FakeReply::json(200, R"({"data":{}})");
            held.held = true;
            f.api.server.enqueue("POST", "/v1/disconnect", held);
            // The manager is a parameter and not a capture: the coroutine frame keeps parameters,
            // while captures would die with the temporary lambda.
            disconnecting.emplace([](ConnectionManager& m) -> QCoro::Task<bool> {
                co_await m.disconnect();
                co_return true;
            }(*f.manager));
            QTRY_COMPARE(f.api.server.heldReplies(), 1);
            break;
        }
        }
        int statesAfter = 0;
        // Connected just before the reset, so states reported earlier do not count but one sent
        // during destruction would.
        QObject::connect(f.manager.get(), &ConnectionManager::stateChanged, [&] { ++statesAfter; });
        f.manager.reset();
        QCOMPARE(TaskScope::outliving(), 0);
        // Checked before the loop runs again: destroying the manager must itself finish the
        // caller's task.
        QVERIFY(connecting.done());
        // In the other stages the connect had already ended, so its result says nothing about the
        // cancellation.
        if (stage == Stage::waitingOnTheBackend || stage == Stage::negotiating)
            QCOMPARE(connecting.result().error().code, QString("CONNECTION_CANCELLED"));
        if (disconnecting)
            QVERIFY(disconnecting->done());
        // Everything it waited on comes in now, and the clock moves on.
        f.api.server.releaseHeld();
        f.wireguard->finishHanging(true);
        QTest::qWait(50);
        // Two hours of virtual time would bring any forgotten retry or polling timer due.
        f.api.clock.advance(std::chrono::hours(2));
        QTest::qWait(20);
        QCOMPARE(statesAfter, 0);
        QCOMPARE(f.api.clock.pendingTimers(), 0);
        QCOMPARE(TaskScope::outliving(), 0);
    }

    // The upgrade loop's attempt is under way when its negotiator goes.
    void negotiatorGoneMidUpgrade()
    {
        test::ConnectionFixture f;
        // The fixture is wanted only for its engines, keys and clock; its own manager must not use
        // them alongside the negotiator.
        f.manager.reset();
        const QList<ConnectionProfile> profiles =
            MultiProfileConnectResponse::fromJson(Json::parse(test::threeProfileReply.toStdString())["data"]).profiles;
        auto negotiator = std::make_unique<MultiTransportNegotiator>(f.resolver, f.keys, f.api.clock);
        int handedOver = 0;
        // Starting from the last profile by priority leaves better ones for the loop to try.
        const ConnectionProfile worst = sortedByPriority(profiles).last();
        negotiator->startUpgradeLoop(profiles, worst, [&](ConnectionProfile) { ++handedOver; });
        f.wireguard->script = {LifetimeOutcome::hang};
        f.api.clock.fireNext();
        QTRY_COMPARE(f.wireguard->connects.size(), 1);
        negotiator.reset();
        // The hung attempt now succeeds, and this success must not reach the callback.
        f.wireguard->finishHanging(true);
        QTest::qWait(20);
        QCOMPARE(handedOver, 0);
        QCOMPARE(f.api.clock.pendingTimers(), 0);
    }

    // The simulated engine goes in the middle of its connect and of its disconnect.
    void engineGoneMidConnect()
    {
        test::VirtualClock clock;
        for (const bool connecting : {true, false}) {
            auto engine = std::make_unique<MockTunnelEngine>(clock, [] { return 1.0; });
            std::optional<PendingTask<Result<void>>> connect;
            std::optional<PendingTask<bool>> disconnect;
            if (connecting) {
                connect.emplace(engine->connect(TunnelConfig{}));
            } else {
                // The engine is passed as a parameter for the same reason as the manager above.
                disconnect.emplace([](TunnelEngine& e) -> QCoro::Task<bool> {
                    co_await e.disconnect();
                    co_return true;
                }(*engine));
            }
            // The one timer shows that the engine is in the middle of its wait; the reset must
            // remove it and end the task at once.
            QCOMPARE(clock.pendingTimers(), 1);
            engine.reset();
            QCOMPARE(clock.pendingTimers(), 0);
            QVERIFY(connecting ? connect->done() : disconnect->done());
            if (connecting)
                QVERIFY(connect->result().isFailure());
        }
    }
};

LUMORA_TEST_GUILESS_MAIN(TestOwnerLifetimes)
#include "tst_owner_lifetimes.moc"
