// The program's log after what a user does most: sign in, connect through lumora-devbackend (a
// real child process) with the simulated tunnel, redeem a voucher, disconnect. Every category
// logs at debug level here, so the files hold as much as they ever could; none of the secrets
// used on the way may be in them.
#include "core/di/service_container.h"
#include "core/logging/program_log.h"
#include "connection_stores.h"
#include "dev_backend_process.h"
#include "fake_connectivity.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/quick_connect.h"
#include "features/voucher/domain/voucher_repository.h"
#include "in_memory_secure_storage.h"
#include "pending_task.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

class TestProgramLog : public QObject {
    Q_OBJECT
private slots:
    void signInAndConnectLeaveNoSecretInTheLog()
    {
        test::DevBackendProcess backend;
        QVERIFY2(backend.start(), qPrintable(backend.errorText()));
        QTcpServer healthTarget;
        QVERIFY(healthTarget.listen(QHostAddress::LocalHost));
        QTemporaryDir dir;
        ProgramLog::install(dir.path() + "/log");
        QLoggingCategory::setFilterRules("lumora.*=true\nqt.network.*=true");

        qputenv("LUMORA_API_BASE", backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", backend.caPath().toUtf8());
        auto secrets = std::make_shared<test::InMemorySecureStorage>();
        auto clock = std::make_shared<test::VirtualClock>(QDateTime::currentDateTime());
        PlatformServices platform;
        platform.clock = clock;
        platform.secureStorage = secrets;
        platform.keyValueStore = test::connectionStores(dir.path() + "/stores");
        platform.connectivity = std::make_shared<test::FakeConnectivity>();
        platform.simulateTunnel = true;
        platform.healthProbePort = healthTarget.serverPort();
        ServiceContainer services(platform);
        services.apiClientProvider();

        AuthNotifier& auth = services.authNotifierProvider();
        QVERIFY(QTest::qWaitFor([&] { return auth.currentState().status != AuthStatus::initial; }, 15000));
        const QString password = "demo1234";
        QCoro::waitFor(auth.login("demo@lumoravpn.com", password, true));
        QCOMPARE(auth.currentState().status, AuthStatus::authenticated);

        ConnectionManager& manager = services.connectionManagerProvider();
        // Runs a task while moving the virtual clock in 100 ms steps (ten times real speed, so
        // HTTP stays inside its limits) until it has ended.
        const auto drive = [&](auto task) {
            test::PendingTask pending(std::move(task));
            for (int step = 0; step < 3000 && !pending.done(); ++step) {
                QTest::qWait(10);
                clock->advance(milliseconds(100));
            }
            return pending.done();
        };
        QVERIFY(drive(services.quickConnectToggleProvider().connect()));
        QCOMPARE(manager.currentState().status, TunnelStatus::connected);
        for (int step = 0; step < 310; ++step) { // a status poll and traffic figures
            QTest::qWait(5);
            clock->advance(milliseconds(100));
        }

        const QString voucher = "VORER-7K2M-9QXP-4TZA";
        QVERIFY(drive(services.voucherRepositoryProvider().redeem(voucher)));
        const QList<ConnectionProfile> profiles = manager.currentState().availableProfiles;
        QVERIFY(drive([](ConnectionManager* m) -> QCoro::Task<bool> {
            co_await m->disconnect();
            co_return true;
        }(&manager)));
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");

        // What was used on the way: the password, the voucher, every token and key the secure
        // store holds, and the transports' own secrets.
        QStringList used{password, voucher};
        for (auto entry = secrets->entries.cbegin(); entry != secrets->entries.cend(); ++entry) {
            if (entry.key().contains("token") || entry.key().contains("key"))
                used << entry.value();
        }
        QVERIFY2(used.size() >= 5, qPrintable(secrets->entries.keys().join(", "))); // both tokens, the key pair
        for (const ConnectionProfile& profile : profiles) {
            if (profile.xrayConfig)
                used << profile.xrayConfig->uuid;
        }

        QByteArray logged;
        for (const QString& path : ProgramLog::files()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            logged += file.readAll();
        }
        // The log is not empty: the connection was recorded, only without its secrets.
        QVERIFY2(logged.contains("lumora.connection"), logged.constData());
        for (const QString& secret : used) {
            QVERIFY(!secret.isEmpty());
            QVERIFY2(!logged.contains(secret.toUtf8()), qPrintable("logged: " + secret.left(6) + "…"));
        }
    }
};

LUMORA_TEST_GUILESS_MAIN(TestProgramLog)
#include "tst_program_log.moc"
