// The whole account flow end to end through the service container against lumora-devbackend as
// a real child process: sign-in with a two-factor code, device registration, a restart that
// restores the session through the refresh token, sign-out, and the role signal.
#include "core/di/service_container.h"
#include "core/platform/device_identity_manager.h"
#include "dev_backend_process.h"
#include "features/auth/domain/auth_repository.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/devices/domain/device_repository.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace lumora;

namespace {
// One start of the program over the machine's (in-memory) credential store.
std::unique_ptr<ServiceContainer> start(const std::shared_ptr<test::InMemorySecureStorage>& store,
                                        const std::shared_ptr<test::VirtualClock>& clock)
{
    // Only the store and the clock are supplied here. Both are shared pointers held by the caller,
    // so they outlive the container, and a second call with the same pair acts as a restart on the
    // same machine.
    PlatformServices platform;
    platform.secureStorage = store;
    platform.clock = clock;
    return std::make_unique<ServiceContainer>(platform);
}

// The stored session is checked asynchronously after construction. Tests wait here before they
// read the status or sign in, since until then the state is still initial.
bool settled(ServiceContainer& services)
{
    return QTest::qWaitFor(
        [&] { return services.authNotifierProvider().currentState().status != AuthStatus::initial; }, 15000);
}
} // namespace

// One backend process serves all the tests, while each test makes its own store and clock, so no
// sign-in is carried from one test to the next through the credential store.
class TestAccountCycle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
        // The address and the CA file are handed over through the environment before the first
        // container is built.
        qputenv("LUMORA_API_BASE", _backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", _backend.caPath().toUtf8());
    }

    void signInTwoFactorRestoreAndSignOut()
    {
        // Store, clock and identity are declared outside the inner blocks because each block is
        // one program run: its container is destroyed at the closing brace, and these three carry
        // over to the next.
        auto store = std::make_shared<test::InMemorySecureStorage>();
        // The backend is a separate process that does not share this clock, so it starts at the
        // real time to agree with the expiry times of the tokens issued there.
        auto clock = std::make_shared<test::VirtualClock>(QDateTime::currentDateTimeUtc());
        DeviceIdentity identity;
        {
            auto services = start(store, clock);
            AuthNotifier& auth = services->authNotifierProvider();
            QVERIFY(settled(*services));
            QCOMPARE(auth.currentState().status, AuthStatus::unauthenticated);

            // waitFor runs the event loop until the coroutine has finished, so the next line can
            // read the resulting state without polling.
            QCoro::waitFor(auth.login("2fa@lumoravpn.com", "wrong password", true));
            QCOMPARE(auth.currentState().error->code, QString("INVALID_CREDENTIALS"));

            QCoro::waitFor(auth.login("2fa@lumoravpn.com", "demo1234", true));
            QVERIFY(auth.currentState().requires2fa);
            // This is a copy, kept to compare with the state after the wrong code.
            const auto tempToken = auth.currentState().tempToken;
            QVERIFY(tempToken);

            // A wrong code sets the error but leaves requires2fa and the token as they were, so
            // the next verify2fa call can succeed without another login.
            QCoro::waitFor(auth.verify2fa("000000"));
            QCOMPARE(auth.currentState().status, AuthStatus::unauthenticated);
            QCOMPARE(auth.currentState().error->code, QString("INVALID_2FA_CODE"));
            QVERIFY(auth.currentState().requires2fa);
            QCOMPARE(auth.currentState().tempToken, tempToken);

            QCoro::waitFor(auth.verify2fa("123456"));
            QCOMPARE(auth.currentState().status, AuthStatus::authenticated);
            QCOMPARE(auth.currentState().user->email, QString("2fa@lumoravpn.com"));
            QVERIFY(auth.currentState().user->twoFactorEnabled);
            QVERIFY(services->authRepositoryProvider().isAuthenticated());

            // Registration comes after the sign-in because it goes to the backend as the signed-in
            // user. The device list fetched next must hold the same id and public key, which shows
            // that the identity was registered and not just stored locally.
            const auto ensured =
                QCoro::waitFor(services->deviceIdentityManagerProvider().ensureIdentity("macOS device", "macOS"));
            QVERIFY2(ensured.isSuccess(), qPrintable(ensured.isFailure() ? ensured.error().toString() : QString()));
            identity = ensured.data();
            const auto devices = QCoro::waitFor(services->deviceRepositoryProvider().getDevices());
            QVERIFY(std::any_of(devices.data().begin(), devices.data().end(), [&](const DeviceDto& d) {
                return d.id == identity.deviceId && d.publicKey == identity.publicKey;
            }));
        }

        // Restart after the access token has expired: the refresh token brings the session back.
        const QString oldRefreshToken = store->entries.value("refresh_token");
        // The clock moves between the two runs, so the first never sees an expired token and the
        // second meets one at once.
        clock->advance(std::chrono::minutes(16));
        {
            auto services = start(store, clock);
            QVERIFY(settled(*services));
            AuthNotifier& auth = services->authNotifierProvider();
            QCOMPARE(auth.currentState().status, AuthStatus::authenticated);
            QCOMPARE(auth.currentState().user->email, QString("2fa@lumoravpn.com"));
            // A changed refresh token proves that the session was renewed at the backend; merely
            // reading the stored entries would have left the old one in place.
            QVERIFY(store->entries.value("refresh_token") != oldRefreshToken);

            // The stored identity is used as it is, and the restored session reaches the backend.
            const auto ensured =
                QCoro::waitFor(services->deviceIdentityManagerProvider().ensureIdentity("macOS device", "macOS"));
            QCOMPARE(ensured.data(), identity);
            QVERIFY(QCoro::waitFor(services->deviceRepositoryProvider().getDevices()).isSuccess());

            QCoro::waitFor(auth.logout());
            // Comparing with a state that has only its status set also proves that the user, the
            // error and the pending code are gone. The store must be empty too, so the device keys
            // go along with the tokens.
            QCOMPARE(auth.currentState(), AuthState{.status = AuthStatus::unauthenticated});
            QVERIFY(store->entries.isEmpty());
        }

        // After sign-out the next start finds no session.
        auto services = start(store, clock);
        QVERIFY(settled(*services));
        QCOMPARE(services->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
    }

    void rememberMeOffAsksAgainAtTheNextStart()
    {
        auto store = std::make_shared<test::InMemorySecureStorage>();
        auto clock = std::make_shared<test::VirtualClock>(QDateTime::currentDateTimeUtc());
        {
            auto services = start(store, clock);
            QVERIFY(settled(*services));
            // The last argument is the remember-me choice. Turning it off does not affect the
            // current run, which is authenticated as usual; the difference shows only at the next
            // start.
            QCoro::waitFor(services->authNotifierProvider().login("demo@lumoravpn.com", "demo1234", false));
            QCOMPARE(services->authNotifierProvider().currentState().status, AuthStatus::authenticated);
        }
        auto services = start(store, clock);
        QVERIFY(settled(*services));
        QCOMPARE(services->authNotifierProvider().currentState().status, AuthStatus::unauthenticated);
        // The store is examined after the second start has settled, so the test does not tell
        // whether the entries went at that start or before it.
        QVERIFY(store->entries.isEmpty());
    }

    // Each row pairs an account with the role its sign-in must give. Neither role is the plain
    // user role, so each sign-in brings a visible change.
    void roleFollowsTheSignedInUser_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<UserRole>("role");
        QTest::newRow("seller") << "seller@lumoravpn.com" << UserRole::seller;
        QTest::newRow("admin") << "admin@lumoravpn.com" << UserRole::admin;
    }
    void roleFollowsTheSignedInUser()
    {
        QFETCH(QString, email);
        QFETCH(UserRole, role);
        auto services = start(std::make_shared<test::InMemorySecureStorage>(),
                              std::make_shared<test::VirtualClock>(QDateTime::currentDateTimeUtc()));
        // With nobody signed in the role is user, even before the stored session has been checked.
        QCOMPARE(services->userRoleProvider(), UserRole::user);
        QVERIFY(settled(*services));
        // The spy is attached after start-up has settled, so it counts only the changes made by
        // the login and the logout.
        QSignalSpy changes(services.get(), &ServiceContainer::userRoleChanged);

        QCoro::waitFor(services->authNotifierProvider().login(email, "demo1234", true));
        QCOMPARE(services->userRoleProvider(), role);
        QCoro::waitFor(services->authNotifierProvider().logout());
        QCOMPARE(services->userRoleProvider(), UserRole::user);
        // For the seller row the role goes from user to seller to user, which makes two signals.
        // The loading state in between must not add one, since the role does not change there.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0][0].value<UserRole>(), role);
        QCOMPARE(changes[1][0].value<UserRole>(), UserRole::user);
    }

    // A second installation that happens to hold an already registered key gets a fresh pair.
    void registeredKeyElsewhereGetsANewPair()
    {
        auto clock = std::make_shared<test::VirtualClock>(QDateTime::currentDateTimeUtc());
        auto first = std::make_shared<test::InMemorySecureStorage>();
        auto services = start(first, clock);
        QVERIFY(settled(*services));
        QCoro::waitFor(services->authNotifierProvider().login("demo@lumoravpn.com", "demo1234", true));
        const auto original = QCoro::waitFor(services->deviceIdentityManagerProvider().ensureIdentity("a", "macOS"));
        QVERIFY(original.isSuccess());

        auto second = std::make_shared<test::InMemorySecureStorage>();
        // The session and the key pair are copied, but no device id. The second installation
        // therefore has a key without a registration of its own, and has to register a key that
        // the backend already knows from the first.
        for (const char* key : {"access_token", "refresh_token", "current_user", "lumora_wg_private_key", "lumora_wg_public_key"})
            second->entries.insert(key, first->entries.value(key));
        auto copy = start(second, clock);
        // No login is needed here: the copied tokens restore the session, and the shared clock has
        // not moved, so they are as fresh as in the first installation.
        QVERIFY(settled(*copy));
        const auto renewed = QCoro::waitFor(copy->deviceIdentityManagerProvider().ensureIdentity("b", "macOS"));
        QVERIFY2(renewed.isSuccess(), qPrintable(renewed.isFailure() ? renewed.error().toString() : QString()));
        QVERIFY(renewed.data().publicKey != original.data().publicKey);
        QVERIFY(renewed.data().deviceId != original.data().deviceId);
        // The new public key must also replace the copied one in the store, otherwise the next
        // start would take up the old key again.
        QCOMPARE(second->entries.value("lumora_wg_public_key"), renewed.data().publicKey);
    }

private:
    // As a member it outlives the containers, which are local to the test methods.
    test::DevBackendProcess _backend;
};

LUMORA_TEST_GUILESS_MAIN(TestAccountCycle)
#include "tst_account_cycle.moc"
