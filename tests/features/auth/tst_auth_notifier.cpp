// The sign-in state machine over the real repository, ApiClient and device identity, against a
// scripted HTTPS server on loopback.
#include "auth_test_data.h"
#include "core/network/api_client.h"
#include "core/network/api_client_config.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/keychain_secure_key_storage.h"
#include "fake_https_server.h"
#include "features/auth/data/auth_repository_impl.h"
#include "features/auth/data/token_manager.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/devices/data/device_repository_impl.h"
#include "in_memory_secure_storage.h"
#include "test_certificates.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QtTest>

using namespace lumora;
using test::FakeReply;
using test::loginPath;
using test::verifyPath;

namespace {

// Builds the login reply that asks for a code: codeRequest("tmp-1") gives {"data":
// {"requires_2fa": true, "temp_token": "tmp-1"}}. The token is inserted without escaping, so it
// must not contain quotes or backslashes.
FakeReply codeRequest(const char* tempToken)
{
    return FakeReply::json(200, QByteArray(R"({"data": {"requires_2fa": true, "temp_token": ")") + tempToken + "\"}}");
}

// Builds a 401 reply in the backend's error format. The code and message come back as the
// notifier's AppError, and like the token above they are inserted unescaped.
FakeReply rejected(const char* code, const char* message)
{
    return FakeReply::json(401, QByteArray(R"({"error": {"code": ")") + code + R"(", "message": ")" + message + "\"}}");
}

// Everything below the notifier, over one credential store that survives "restarts".
struct Backend {
    // The order of these members matters, since they are built from top to bottom: the client
    // takes the server's address, the store and the clock; the device repository takes the client;
    // the identity manager takes the key storage and the repository. Destruction runs the other
    // way round.
    test::FakeHttpsServer server;
    test::InMemorySecureStorage store;
    test::VirtualClock clock;
    ApiClient api{store, clock, ApiClientConfig{server.baseUrl(), test::TestCertificates::testCaFile()}};
    KeychainSecureKeyStorage keys{store};
    DeviceRepositoryImpl devices{api};
    DeviceIdentityManager identity{keys, devices};

    // Gives a token that is good for 15 minutes (900 seconds) on the virtual clock, so its
    // validity does not depend on the real time.
    QString validToken() const { return test::accessTokenExpiringAt(clock.now().addSecs(900)); }
};

// One program start: a repository and a notifier, with every state it publishes.
struct Session {
    // Borrows the backend, which must outlive the session. The signal is connected before the
    // event loop runs again, so the result of the start-up check is recorded in states as well.
    explicit Session(Backend& backend)
        : repository(backend.api, std::make_unique<TokenManager>(backend.store, backend.clock)),
          notifier(repository, &backend.identity)
    {
        QObject::connect(&notifier, &AuthNotifier::stateChanged, [this](const AuthState& s) { states << s; });
    }
    // Waits for the start-up check to leave the initial state. Tests call it before clearing
    // states, otherwise the result of that check could end up among the states of the action under
    // test.
    bool settled()
    {
        return QTest::qWaitFor([this] { return notifier.currentState().status != AuthStatus::initial; }, 10000);
    }
    // Reduces the recorded states to their statuses, in the order they were published, for tests
    // that care about the sequence and not the other fields.
    QList<AuthStatus> statuses() const
    {
        QList<AuthStatus> out;
        for (const auto& s : states)
            out << s.status;
        return out;
    }

    // The repository is declared before the notifier because the notifier is built from it and
    // must be destroyed first.
    AuthRepositoryImpl repository;
    AuthNotifier notifier;
    QList<AuthState> states;
};
} // namespace

// Most tests follow one pattern: build a Backend, let a Session settle, queue the replies, run one
// notifier call to its end, then compare the published states, the store and the requests. A
// second Session over the same Backend plays the next program start.
class TestAuthNotifier : public QObject {
    Q_OBJECT
private slots:
    void startsInitialThenChecksTheStoredSession()
    {
        Backend backend;
        Session first(backend);
        // The event loop has not run yet, so the notifier must still hold the default state.
        QCOMPARE(first.notifier.currentState(), AuthState{});
        QVERIFY(first.settled());
        // Start-up on an empty store publishes exactly one state and does not pass through
        // loading.
        QCOMPARE(first.states, QList<AuthState>{AuthState{.status = AuthStatus::unauthenticated}});

        // These two entries suffice for a restored session: there is no refresh token and no reply
        // is queued, so the user and role come from the stored JSON.
        backend.store.entries.insert("access_token", backend.validToken());
        backend.store.entries.insert("current_user", QString::fromStdString(test::userJson("u1", "seller")));
        Session second(backend);
        QVERIFY(second.settled());
        QCOMPARE(second.notifier.currentState(),
                 (AuthState{.status = AuthStatus::authenticated,
                            .user = UserDto::fromJson(Json::parse(test::userJson("u1", "seller")))}));
    }

    void signInSucceeds()
    {
        Backend backend;
        Session session(backend);
        QVERIFY(session.settled());
        // Drops the start-up state, so the list compared below holds only what the login
        // published.
        session.states.clear();
        backend.server.enqueue("POST", loginPath, FakeReply::json(200, test::authReply(backend.validToken(), "r1")));

        QCoro::waitFor(session.notifier.login("u1@example.com", "pw", true));
        QCOMPARE(session.statuses(), (QList<AuthStatus>{AuthStatus::loading, AuthStatus::authenticated}));
        QCOMPARE(session.notifier.currentState().user->id, QString("u1"));
        QVERIFY(session.repository.isAuthenticated());
    }

    // The two-factor round trip: a wrong code keeps the pending request; a new sign-in starts over.
    void twoFactorRoundTrip()
    {
        Backend backend;
        Session session(backend);
        QVERIFY(session.settled());
        // Replies are used in order: the first login gets tmp-1 and the second tmp-2, so each
        // later check can tell which request is pending. The verify path likewise rejects the
        // first code and accepts the second.
        backend.server.enqueue("POST", loginPath, {codeRequest("tmp-1"), codeRequest("tmp-2")});
        backend.server.enqueue("POST", verifyPath,
                               {rejected("INVALID_2FA_CODE", "Código incorrecto"),
                                FakeReply::json(200, test::authReply(backend.validToken(), "r1"))});

        QCoro::waitFor(session.notifier.login("u1@example.com", "pw", true));
        QCOMPARE(session.notifier.currentState(),
                 (AuthState{.status = AuthStatus::unauthenticated, .requires2fa = true, .tempToken = QString("tmp-1")}));

        QCoro::waitFor(session.notifier.verify2fa("000000"));
        const AppError wrongCode{"INVALID_2FA_CODE", "Código incorrecto", std::nullopt};
        // The error is added to the pending request: requires2fa and tmp-1 stay, so the user can
        // try another code without signing in again.
        QCOMPARE(session.notifier.currentState(), (AuthState{.status = AuthStatus::unauthenticated, .error = wrongCode,
                                                             .requires2fa = true, .tempToken = QString("tmp-1")}));
        // The body is compared as text, so the order of its two fields and the absence of spaces
        // are checked too.
        QCOMPARE(QString::fromUtf8(backend.server.requestsTo(verifyPath).first().body),
                 QString(R"({"temp_token":"tmp-1","code":"000000"})"));

        session.states.clear();
        QCoro::waitFor(session.notifier.login("u1@example.com", "pw", true));
        // The new login first drops the error and requires2fa. The old token is still there in the
        // loading state and is replaced when the reply brings tmp-2.
        QCOMPARE(session.states.first(), (AuthState{.status = AuthStatus::loading, .requires2fa = false,
                                                    .tempToken = QString("tmp-1")}));
        QCOMPARE(session.notifier.currentState(),
                 (AuthState{.status = AuthStatus::unauthenticated, .requires2fa = true, .tempToken = QString("tmp-2")}));

        QCoro::waitFor(session.notifier.verify2fa("123456"));
        QCOMPARE(session.notifier.currentState().status, AuthStatus::authenticated);
        QCOMPARE(session.notifier.currentState().requires2fa, false);
        QCOMPARE(session.notifier.currentState().tempToken, std::nullopt);
        // The accepted code was sent with tmp-2, so the second login really replaced the pending
        // request.
        QCOMPARE(QString::fromUtf8(backend.server.requestsTo(verifyPath).last().body),
                 QString(R"({"temp_token":"tmp-2","code":"123456"})"));
    }

    // Without a pending code the call returns without publishing a state, not even loading. As the
    // server has seen no requests at all, start-up with an empty store sends none either.
    void verifyWithoutPendingCodeDoesNothing()
    {
        Backend backend;
        Session session(backend);
        QVERIFY(session.settled());
        const AuthState before = session.notifier.currentState();
        session.states.clear();
        QCoro::waitFor(session.notifier.verify2fa("123456"));
        QCOMPARE(session.notifier.currentState(), before);
        QVERIFY(session.states.isEmpty());
        QVERIFY(backend.server.requests().isEmpty());
    }

    // Every failed attempt passes through loading (clearing the error) and ends with its error,
    // never stuck in loading.
    void failedSignIns_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("code");
        QTest::newRow("rejected") << 401 << QByteArray(R"({"error": {"code": "INVALID_CREDENTIALS", "message": "No"}})")
                                  << "INVALID_CREDENTIALS";
        // A success status is not enough: a 200 reply that cannot be read as a session becomes an
        // INTERNAL_ERROR and does not leave the notifier in loading.
        QTest::newRow("unreadable payload") << 200 << QByteArray(R"({"data": {"access_token": "a"}})") << "INTERNAL_ERROR";
        // Without a temp_token no code could be verified later, so this reply counts as a failure
        // and requires2fa stays false.
        QTest::newRow("code request without token") << 200 << QByteArray(R"({"data": {"requires_2fa": true}})")
                                                    << "INTERNAL_ERROR";
    }
    void failedSignIns()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, code);
        Backend backend;
        Session session(backend);
        QVERIFY(session.settled());
        session.states.clear();
        // Both attempts get the same reply. The second one starts with an error already in the
        // state, which is what lets states[2] show that loading clears it.
        backend.server.enqueue("POST", loginPath, {FakeReply::json(status, reply), FakeReply::json(status, reply)});

        QCoro::waitFor(session.notifier.login("u1@example.com", "pw", true));
        QCoro::waitFor(session.notifier.login("u1@example.com", "pw", true));
        QCOMPARE(session.statuses(), (QList<AuthStatus>{AuthStatus::loading, AuthStatus::unauthenticated,
                                                        AuthStatus::loading, AuthStatus::unauthenticated}));
        QCOMPARE(session.states[0].error, std::nullopt);
        QCOMPARE(session.states[1].error->code, code);
        QCOMPARE(session.states[2].error, std::nullopt);
        QCOMPARE(session.states[3].error->code, code);
        QCOMPARE(session.states[3].requires2fa, false);
        QVERIFY(!session.repository.isAuthenticated());
    }

    // The two calls treat the state differently: registering passes through loading and back,
    // while a forgotten password leaves the state alone. Both hand their outcome to the caller as
    // the return value.
    void registerAndForgotPassword()
    {
        Backend backend;
        Session session(backend);
        QVERIFY(session.settled());
        session.states.clear();
        backend.server.enqueue("POST", "/v1/auth/register",
                               FakeReply::json(409, R"({"error": {"code": "EMAIL_TAKEN", "message": "Ya existe"}})"));
        backend.server.enqueue("POST", "/v1/auth/forgot-password", FakeReply::json(200, R"({"data": {"message": "ok"}})"));

        const auto registered = QCoro::waitFor(session.notifier.registerAccount("e@x.io", "12345678", std::nullopt));
        QCOMPARE(registered.error().code, QString("EMAIL_TAKEN"));
        QCOMPARE(session.statuses(), (QList<AuthStatus>{AuthStatus::loading, AuthStatus::unauthenticated}));
        // The registration's failure is the screen's to show, not the state's.
        QCOMPARE(session.notifier.currentState().error, std::nullopt);

        session.states.clear();
        QCOMPARE(QCoro::waitFor(session.notifier.forgotPassword("e@x.io")).data().message, QString("ok"));
        QVERIFY(session.states.isEmpty());
    }

    // The inner block is the first program run. The backend stays alive outside it, so the second
    // Session starts over the same store and must end up signed out with that store emptied.
    void rememberMeOffEndsTheSessionAtTheNextStart()
    {
        Backend backend;
        {
            Session session(backend);
            QVERIFY(session.settled());
            backend.server.enqueue("POST", loginPath, FakeReply::json(200, test::authReply(backend.validToken(), "r1")));
            QCoro::waitFor(session.notifier.login("u1@example.com", "pw", false));
            QCOMPARE(session.notifier.currentState().status, AuthStatus::authenticated);
        }
        Session restart(backend);
        QVERIFY(restart.settled());
        QCOMPARE(restart.notifier.currentState().status, AuthStatus::unauthenticated);
        QVERIFY(backend.store.entries.isEmpty());
    }

    // Queues no reply for the logout and compares the request count before and after it, so
    // signing out must work from local data alone.
    void logoutRemovesSessionAndDeviceEntriesWithoutTheBackend()
    {
        Backend backend;
        Session session(backend);
        QVERIFY(session.settled());
        backend.server.enqueue("POST", loginPath, FakeReply::json(200, test::authReply(backend.validToken(), "r1")));
        backend.server.enqueue("POST", "/v1/devices",
                               FakeReply::json(201, R"({"data": {"id": "dev-1", "name": "n", "platform": "p", "public_key": "k"}})"));
        QCoro::waitFor(session.notifier.login("u1@example.com", "pw", true));
        QVERIFY(QCoro::waitFor(backend.identity.ensureIdentity("macOS device", "macOS")).isSuccess());
        // The sign-in and the device registration have left seven entries by now, which gives the
        // later check for an empty store its meaning.
        QCOMPARE(backend.store.entries.size(), 7);
        const qsizetype requestsBefore = backend.server.requests().size();

        QCoro::waitFor(session.notifier.logout());
        QVERIFY(backend.store.entries.isEmpty());
        QCOMPARE(backend.server.requests().size(), requestsBefore);
        QCOMPARE(session.notifier.currentState(), AuthState{.status = AuthStatus::unauthenticated});
        QVERIFY(!session.repository.isAuthenticated());
    }

    // One row refuses a session entry and two refuse device entries, so a failure in either group
    // must not stop the removal of the other.
    void logoutWithARefusedDeleteRemovesTheRestAndTells_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("access token") << "access_token";
        QTest::newRow("device id") << "lumora_device_id";
        QTest::newRow("private key") << "lumora_wg_private_key";
    }
    void logoutWithARefusedDeleteRemovesTheRestAndTells()
    {
        QFETCH(QString, refused);
        Backend backend;
        Session session(backend);
        QVERIFY(session.settled());
        backend.server.enqueue("POST", loginPath, FakeReply::json(200, test::authReply(backend.validToken(), "r1")));
        backend.server.enqueue("POST", "/v1/devices",
                               FakeReply::json(201, R"({"data": {"id": "dev-1", "name": "n", "platform": "p", "public_key": "k"}})"));
        QCoro::waitFor(session.notifier.login("u1@example.com", "pw", true));
        QVERIFY(QCoro::waitFor(backend.identity.ensureIdentity("Linux device", "Linux")).isSuccess());
        // The refusal is set only after the sign-in and the registration, so both run undisturbed
        // and just the logout meets it.
        backend.store.refusedRemovals = {refused};
        QSignalSpy incomplete(&session.notifier, &AuthNotifier::signOutIncomplete);

        // This must come before the logout that logs the warning. It also makes the warning
        // compulsory, since Qt Test fails a test whose expected message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sign-out left .* in the secure store"));
        QCoro::waitFor(session.notifier.logout());
        QCOMPARE(backend.store.entries.keys(), QStringList{refused}); // every other entry is gone
        // The user counts as signed out even though an entry remains: the refused delete is told
        // through the signal and not through the state's error.
        QCOMPARE(session.notifier.currentState(), AuthState{.status = AuthStatus::unauthenticated});
        QVERIFY(!session.repository.isAuthenticated());
        // One signal for the whole logout, carrying a text for the user that does not name the
        // entry left behind.
        QCOMPARE(incomplete.count(), 1);
        QCOMPARE(incomplete.value(0).value(0).toString(),
                 "Signed out, but some sign-in data could not be removed from this device.");
    }
};

LUMORA_TEST_GUILESS_MAIN(TestAuthNotifier)
#include "tst_auth_notifier.moc"
