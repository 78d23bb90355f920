// The "Auto-connect" switch through the service container against lumora-devbackend (a real child
// process), with the simulated tunnel on a virtual clock and connectivity changes reported by
// hand.
#include "core/di/bool_state.h"
#include "core/di/service_container.h"
#include "core/utils/task.h"
#include "connection_stores.h"
#include "dev_backend_process.h"
#include "fake_connectivity.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/auto_connect.h"
#include "features/connection/presentation/quick_connect.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

namespace {
// A program start: a container over the given secure store, auto-connect started at once,
// while the stored-session check is still running.
struct ProgramRun {
    std::shared_ptr<test::VirtualClock> clock = std::make_shared<test::VirtualClock>(QDateTime::currentDateTime());
    std::shared_ptr<test::FakeConnectivity> connectivity = std::make_shared<test::FakeConnectivity>();
    std::unique_ptr<ServiceContainer> services;
    std::unique_ptr<AutoConnect> autoConnect;

    ProgramRun(std::shared_ptr<test::InMemorySecureStorage> secrets, const QString& storeFolder, quint16 healthPort)
    {
        PlatformServices platform;
        platform.clock = clock;
        platform.secureStorage = std::move(secrets);
        platform.keyValueStore = test::connectionStores(storeFolder);
        platform.connectivity = connectivity;
        platform.simulateTunnel = true;
        platform.healthProbePort = healthPort;
        services = std::make_unique<ServiceContainer>(platform);
    }

    // Nothing of this run may outlive its container: a connect still on its way is overtaken by
    // a disconnect, and the steps after it are let run out.
    ~ProgramRun()
    {
        [](ConnectionManager* manager) -> Detached { co_await manager->disconnect(); }(&services->connectionManagerProvider());
        driveUntil([this] { return status() == TunnelStatus::disconnected; }, 30);
        settle();
    }

    // As the program does: after the clean-up of an earlier run's tunnel, or after `recovery`.
    void start(std::optional<QCoro::Task<>> recovery = std::nullopt)
    {
        autoConnect = std::make_unique<AutoConnect>(services->autoConnectProvider(), services->authNotifierProvider(),
                                                    services->connectionManagerProvider(), *connectivity,
                                                    services->quickConnectToggleProvider());
        autoConnect->start(recovery ? std::move(*recovery) : services->recoverTunnelLeftovers());
    }

    TunnelStatus status() { return services->connectionManagerProvider().currentState().status; }

    // Moves the virtual clock in 100 ms steps (ten times real speed, so HTTP stays inside its
    // limits) until the condition holds or `virtualSeconds` have passed.
    bool driveUntil(const std::function<bool()>& condition, int virtualSeconds = 120)
    {
        for (int step = 0; step < virtualSeconds * 10; ++step) {
            if (condition())
                return true;
            QTest::qWait(10);
            clock->advance(milliseconds(100));
        }
        return condition();
    }
    // Long enough for a connect through the simulated tunnel to have come up.
    void settle() { driveUntil([] { return false; }, 20); }
    // Up, with the negotiated profile taken.
    bool connected()
    {
        const ConnectionState& state = services->connectionManagerProvider().currentState();
        return state.status == TunnelStatus::connected && !state.availableProfiles.isEmpty();
    }
};
} // namespace

class TestAutoConnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
        qputenv("LUMORA_API_BASE", _backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", _backend.caPath().toUtf8());
        QVERIFY(_healthTarget.listen(QHostAddress::LocalHost));
    }

    void connectsAtStart_data()
    {
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("connects");
        QTest::newRow("on, signed in") << true << true << true;
        QTest::newRow("off, signed in") << false << true << false;
        QTest::newRow("on, nobody signed in") << true << false << false;
    }
    void connectsAtStart()
    {
        QFETCH(bool, switchOn);
        QFETCH(bool, signedIn);
        QFETCH(bool, connects);
        QTemporaryDir dir;
        auto secrets = std::make_shared<test::InMemorySecureStorage>();
        if (signedIn)
            QVERIFY(signInBefore(secrets, dir.path()));

        ProgramRun run(secrets, dir.path(), _healthTarget.serverPort());
        run.services->autoConnectProvider().set(switchOn);
        run.start();
        if (connects) {
            QVERIFY(run.driveUntil([&] { return run.connected(); }));
        } else {
            run.settle();
            QCOMPARE(run.status(), TunnelStatus::disconnected);
        }
    }

    // A tunnel brought up before the clean-up of an earlier run's tunnel has ended would be taken
    // down by it: the start waits, with the session confirmed and Wi-Fi joined meanwhile.
    void connectsOnlyOnceTheRecoveryHasEnded()
    {
        QTemporaryDir dir;
        auto secrets = std::make_shared<test::InMemorySecureStorage>();
        QVERIFY(signInBefore(secrets, dir.path()));
        ProgramRun run(secrets, dir.path(), _healthTarget.serverPort());
        run.services->autoConnectProvider().set(true);
        QPromise<void> recoveryGate;
        recoveryGate.start();
        bool recovered = false;
        run.start([](QFuture<void> gate, ServiceContainer* services, bool* recovered) -> QCoro::Task<> {
            co_await gate;
            co_await services->recoverTunnelLeftovers();
            *recovered = true;
        }(recoveryGate.future(), run.services.get(), &recovered));

        AuthNotifier& auth = run.services->authNotifierProvider();
        QVERIFY(run.driveUntil([&] { return auth.currentState().status == AuthStatus::authenticated; }));
        run.connectivity->report({"wifi"});
        run.settle();
        QCOMPARE(run.status(), TunnelStatus::disconnected);

        recoveryGate.finish();
        QVERIFY(run.driveUntil([&] { return run.connected(); }));
        QVERIFY(recovered);
    }

    void wifiJoinConnectsButADeliberateDisconnectStands()
    {
        QTemporaryDir dir;
        auto secrets = std::make_shared<test::InMemorySecureStorage>();
        QVERIFY(signInBefore(secrets, dir.path()));
        ProgramRun run(secrets, dir.path(), _healthTarget.serverPort());
        run.services->autoConnectProvider().set(true);
        run.start();
        ConnectionManager& manager = run.services->connectionManagerProvider();
        QVERIFY(run.driveUntil([&] { return run.connected(); }));
        const std::optional<QString> firstConnection = manager.currentState().connectionId;

        // Joining Wi-Fi while connected leaves the connection alone.
        run.connectivity->report({"wifi"});
        run.settle();
        QCOMPARE(run.status(), TunnelStatus::connected);
        QCOMPARE(manager.currentState().connectionId, firstConnection);

        // The user disconnects: the same network reported again, or a wired one, changes nothing.
        spawnDisconnect(manager);
        QVERIFY(run.driveUntil([&] { return run.status() == TunnelStatus::disconnected; }));
        for (const QStringList& kinds : {QStringList{"wifi"}, QStringList{"ethernet", "wifi"}}) {
            run.connectivity->report(kinds);
            run.settle();
            QCOMPARE(run.status(), TunnelStatus::disconnected);
        }

        // Leaving and joining a Wi-Fi network is the next network change.
        run.connectivity->report({"none"});
        run.connectivity->report({"wifi"});
        QVERIFY(run.driveUntil([&] { return run.connected(); }));

        // A wired network is no Wi-Fi; with the switch off, a Wi-Fi join is not either.
        spawnDisconnect(manager);
        QVERIFY(run.driveUntil([&] { return run.status() == TunnelStatus::disconnected; }));
        run.connectivity->report({"ethernet"});
        run.settle();
        QCOMPARE(run.status(), TunnelStatus::disconnected);
        run.services->autoConnectProvider().set(false);
        run.connectivity->report({"wifi"});
        run.settle();
        QCOMPARE(run.status(), TunnelStatus::disconnected);
    }

private:
    static void spawnDisconnect(ConnectionManager& manager)
    {
        [](ConnectionManager* m) -> Detached { co_await m->disconnect(); }(&manager);
    }

    // A previous run of the program signed in and kept its session.
    bool signInBefore(const std::shared_ptr<test::InMemorySecureStorage>& secrets, const QString& storeFolder)
    {
        ProgramRun earlier(secrets, storeFolder + "/earlier", _healthTarget.serverPort());
        AuthNotifier& auth = earlier.services->authNotifierProvider();
        if (!QTest::qWaitFor([&] { return auth.currentState().status != AuthStatus::initial; }, 15000))
            return false;
        QCoro::waitFor(auth.login("demo@lumoravpn.com", "demo1234", true));
        return auth.currentState().status == AuthStatus::authenticated;
    }

    test::DevBackendProcess _backend;
    QTcpServer _healthTarget;
};

LUMORA_TEST_GUILESS_MAIN(TestAutoConnect)
#include "tst_auto_connect.moc"
