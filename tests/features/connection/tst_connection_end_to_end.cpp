// The road of one connect request through the service container against lumora-devbackend as a
// real child process, with the simulated tunnel on a virtual clock: identity, connect, status
// poll, revocation, re-registration and disconnect.
#include "core/di/service_container.h"
#include "core/platform/device_identity_manager.h"
#include "connection_stores.h"
#include "dev_backend_process.h"
#include "fake_connectivity.h"
#include "features/auth/domain/auth_repository.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/quick_connect.h"
#include "features/devices/domain/device_repository.h"
#include "in_memory_secure_storage.h"
#include "pending_task.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using test::PendingTask;

class TestConnectionEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
        qputenv("LUMORA_API_BASE", _backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", _backend.caPath().toUtf8());
        QVERIFY(_healthTarget.listen(QHostAddress::LocalHost));
    }

    void connectPollRevokeAndDisconnect()
    {
        QTemporaryDir dir;
        const std::shared_ptr<KeyValueStore> stores = test::connectionStores(dir.path());
        QVERIFY(stores);
        PlatformServices platform;
        platform.clock = _clock;
        platform.secureStorage = std::make_shared<test::InMemorySecureStorage>();
        platform.keyValueStore = stores;
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.simulateTunnel = true;
        platform.healthProbePort = _healthTarget.serverPort();
        ServiceContainer services(platform);

        AuthNotifier& auth = services.authNotifierProvider();
        QVERIFY(QTest::qWaitFor([&] { return auth.currentState().status != AuthStatus::initial; }, 15000));
        QCoro::waitFor(auth.login("demo@lumoravpn.com", "demo1234", true));
        QCOMPARE(auth.currentState().status, AuthStatus::authenticated);

        // The tray's action: registers the device and connects.
        ConnectionManager& manager = services.connectionManagerProvider();
        // The engine reports "connected" before the manager has taken the negotiated profile.
        QVERIFY(driveUntil([&] { return manager.currentState().status == TunnelStatus::connected
                                        && !manager.currentState().availableProfiles.isEmpty(); },
                           services.quickConnectToggleProvider().toggle()));
        const ConnectionState connected = manager.currentState();
        QCOMPARE(connected.serverName, std::optional<QString>("Madrid 1"));
        QCOMPARE(connected.availableProfiles.size(), 3);
        QCOMPARE(connected.tunnelIp, std::optional<QString>("10.8.0.2"));
        QVERIFY(connected.connectionId.has_value());

        // Traffic from the simulated tunnel, and a poll the backend answers "connected".
        _clock->advance(std::chrono::seconds(30));
        QTRY_VERIFY(manager.currentState().stats.has_value());
        QTest::qWait(200);
        QCOMPARE(manager.currentState().status, TunnelStatus::connected);

        // The device is revoked: the next poll forces a disconnect.
        const auto identity = QCoro::waitFor(services.deviceIdentityManagerProvider().ensureIdentity("Linux device", "Linux"));
        QVERIFY(identity.isSuccess());
        QVERIFY(QCoro::waitFor(services.deviceRepositoryProvider().removeDevice(identity.data().deviceId)).isSuccess());
        QVERIFY(driveUntil([&] { return manager.currentState().error.has_value(); }));
        QCOMPARE(manager.currentState().status, TunnelStatus::disconnected);
        QCOMPARE(manager.currentState().error->code, QString("SESSION_REVOKED"));

        // The stale device id is refused before any profile is asked for.
        const Result<void> refused = QCoro::waitFor(manager.connect(identity.data().deviceId, false, identity.data().publicKey));
        QCOMPARE(refused.error().code, QString("DEVICE_NOT_FOUND"));

        // Registered again, it connects; the user disconnects.
        QVERIFY(QCoro::waitFor(services.deviceIdentityManagerProvider().clearDeviceRegistration()).isSuccess());
        const auto again = QCoro::waitFor(services.deviceIdentityManagerProvider().ensureIdentity("Linux device", "Linux"));
        QVERIFY(again.isSuccess());
        QVERIFY(driveUntil([&] { return manager.currentState().status == TunnelStatus::connected; },
                           discardResult(manager.connect(again.data().deviceId, false, again.data().publicKey))));
        QVERIFY(driveUntil([&] { return manager.currentState() == ConnectionState{}; },
                           services.quickConnectToggleProvider().toggle()));
    }

private:
    static QCoro::Task<> discardResult(QCoro::Task<Result<void>> task) { co_await std::move(task); }

    // Runs the task while moving the virtual clock in 100 ms steps (at most ten virtual
    // minutes), until the condition holds.
    bool driveUntil(const std::function<bool()>& condition, QCoro::Task<> task = [] () -> QCoro::Task<> { co_return; }())
    {
        PendingTask<bool> pending([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)));
        for (int step = 0; step < 6000; ++step) {
            if (condition())
                return true;
            QTest::qWait(10); // ten times real speed keeps HTTP well inside its time limits
            _clock->advance(milliseconds(100));
        }
        return condition();
    }

    test::DevBackendProcess _backend;
    QTcpServer _healthTarget;
    std::shared_ptr<test::VirtualClock> _clock = std::make_shared<test::VirtualClock>(QDateTime::currentDateTime());
};

LUMORA_TEST_GUILESS_MAIN(TestConnectionEndToEnd)
#include "tst_connection_end_to_end.moc"
