// AuthRepositoryImpl over the real ApiClient and TokenManager, against a scripted HTTPS server on
// loopback; the session lives in the in-memory credential store.
#include "auth_test_data.h"
#include "core/network/api_client.h"
#include "core/network/api_client_config.h"
#include "fake_https_server.h"
#include "features/auth/data/auth_repository_impl.h"
#include "features/auth/data/token_manager.h"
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
// Runs the repository against a scripted server and checks three things after each call: the
// result, the request bodies the server recorded, and the raw entries left in the store. Every
// test builds its own fixture, so no session leaks from one to the next. Replies are queued by
// method and path before the call that uses them, and QCoro::waitFor then runs the coroutine to
// its end. The API client and the token manager share one store and one clock, which lets a test
// seed a session by writing entries directly and decide whether its token has expired.
const QString refreshPath = "/v1/auth/refresh";

// Declaration order matters: members are built from top to bottom, and api needs the store, the
// clock and the server's address, while repository needs api. Destruction runs the other way, so
// repository and api go before the objects they were given.
struct RepositoryFixture {
    test::FakeHttpsServer server;
    test::InMemorySecureStorage store;
    test::VirtualClock clock;
    ApiClient api{store, clock, ApiClientConfig{server.baseUrl(), test::TestCertificates::testCaFile()}};
    AuthRepositoryImpl repository{api, std::make_unique<TokenManager>(store, clock)};

    // Expiry is counted from the fixture's clock, not the system's: 900 s ahead here, 60 s in the
    // past for the expired one. A token dated by the system time could count as expired or valid
    // by accident.
    QString validToken() const { return test::accessTokenExpiringAt(clock.now().addSecs(900)); }
    QString expiredToken() const { return test::accessTokenExpiringAt(clock.now().addSecs(-60)); }
    // Writes the entries as an earlier run would have left them, without going through the
    // repository, whose memory therefore still knows nothing of the session. An empty refresh
    // token leaves the key out instead of storing an empty text, and remember_me is left to the
    // caller. The stored user is u1 with role seller, which tests tell apart from the user in a
    // server reply.
    void storeSession(const QString& accessToken, const QString& refreshToken, bool withUser = true)
    {
        store.entries.insert("access_token", accessToken);
        if (!refreshToken.isEmpty())
            store.entries.insert("refresh_token", refreshToken);
        if (withUser)
            store.entries.insert("current_user", QString::fromStdString(test::userJson("u1", "seller")));
    }
};

QString body(const test::RecordedRequest& request)
{
    return QString::fromUtf8(request.body);
}
} // namespace

class TestAuthRepository : public QObject {
    Q_OBJECT
private slots:
    void loginStoresTheSession()
    {
        RepositoryFixture f;
        const QString token = f.validToken();
        f.server.enqueue("POST", loginPath, FakeReply::json(200, test::authReply(token, "r1", "u7", "admin")));

        const auto result = QCoro::waitFor(f.repository.login("ana@example.com", "s3cret pw", false));
        QVERIFY(result.isSuccess());
        // The comparison is on exact text, so the order of the keys counts. The remember-me choice
        // is not sent to the backend; it shows up below as a store entry holding the text "false".
        QCOMPARE(body(f.server.requestsTo(loginPath).first()), QString(R"({"email":"ana@example.com","password":"s3cret pw"})"));
        QCOMPARE(f.store.entries.value("access_token"), token);
        QCOMPARE(f.store.entries.value("refresh_token"), QString("r1"));
        QCOMPARE(f.store.entries.value("remember_me"), QString("false"));
        // Compares decoded records rather than text, so the key order and spacing of the stored
        // entry are free to change.
        QCOMPARE(UserDto::fromJson(Json::parse(f.store.entries.value("current_user").toStdString())), result.data().user);
        QVERIFY(f.repository.isAuthenticated());
        QCOMPARE(f.repository.currentUser()->userRole(), UserRole::admin);
    }

    // A request for a code arrives with status 200 but is handed to the caller as a failure. Its
    // details carry just the temp_token, which the caller needs for verify2fa.
    void loginAskingForACode()
    {
        RepositoryFixture f;
        f.server.enqueue("POST", loginPath, FakeReply::json(200, R"({"data": {"requires_2fa": true, "temp_token": "tmp-9"}})"));

        const auto result = QCoro::waitFor(f.repository.login("ana@example.com", "pw", true));
        QCOMPARE(result.error().code, QString("REQUIRES_2FA"));
        QCOMPARE(result.error().message, QString("2FA requerido"));
        QCOMPARE(result.error().details, std::optional<Json>(Json::parse(R"({"temp_token": "tmp-9"})")));
        // Remember-me was on in this call, and still nothing may be written before the code has
        // been confirmed.
        QVERIFY(f.store.entries.isEmpty());
        QVERIFY(!f.repository.isAuthenticated());
    }

    // Payloads that are neither a finished sign-in nor a usable code request end in a failure.
    void unreadableLoginPayloads_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Both tokens are readable here. The store must stay empty all the same, so the whole
        // payload has to be decoded before the first entry is written.
        QTest::newRow("user missing")
            << QByteArray(R"({"data": {"access_token": "a", "refresh_token": "r", "token_type": "Bearer", "expires_in": 1}})");
        QTest::newRow("code request without temp_token") << QByteArray(R"({"data": {"requires_2fa": true}})");
        // The flag must be a real boolean. The text "true" is not taken as a yes, even with a
        // usable temp_token beside it.
        QTest::newRow("requires_2fa as text") << QByteArray(R"({"data": {"requires_2fa": "true", "temp_token": "t"}})");
        QTest::newRow("data null") << QByteArray(R"({"data": null})");
    }
    void unreadableLoginPayloads()
    {
        QFETCH(QByteArray, reply);
        RepositoryFixture f;
        f.server.enqueue("POST", loginPath, FakeReply::json(200, reply));
        const auto result = QCoro::waitFor(f.repository.login("ana@example.com", "pw", true));
        // The HTTP status was 200, so this code comes from reading the payload on the client side,
        // not from the backend.
        QCOMPARE(result.error().code, QString("INTERNAL_ERROR"));
        QVERIFY(f.store.entries.isEmpty());
        QVERIFY(!f.repository.isAuthenticated());
    }

    // Even a 401, for which the client has handling of its own, reaches the caller with the
    // backend's code and message. An error body without details gives an empty optional.
    void backendErrorsPassUnchanged()
    {
        RepositoryFixture f;
        f.server.enqueue("POST", loginPath,
                         FakeReply::json(401, R"({"error": {"code": "INVALID_CREDENTIALS", "message": "Credenciales inválidas"}})"));
        const auto result = QCoro::waitFor(f.repository.login("ana@example.com", "bad", true));
        QCOMPARE(result.error(), (AppError{"INVALID_CREDENTIALS", "Credenciales inválidas", std::nullopt}));
        QVERIFY(f.store.entries.isEmpty());
    }

    // verify2fa has no remember-me parameter, so the repository must hold on to the choice made in
    // login until the code is confirmed. Both calls therefore have to go to the same repository.
    // The choice is false because a missing entry counts as on, so a lost choice would show.
    void verify2faCompletesWithTheRememberedChoice()
    {
        RepositoryFixture f;
        f.server.enqueue("POST", loginPath, FakeReply::json(200, R"({"data": {"requires_2fa": true, "temp_token": "tmp-1"}})"));
        f.server.enqueue("POST", verifyPath, FakeReply::json(200, test::authReply(f.validToken(), "r2")));

        QVERIFY(QCoro::waitFor(f.repository.login("ana@example.com", "pw", false)).isFailure());
        const auto result = QCoro::waitFor(f.repository.verify2fa("123456", "tmp-1"));
        QVERIFY(result.isSuccess());
        // The arguments are code first and token second, while the body has them the other way
        // round. Both are plain strings, so swapping them would compile.
        QCOMPARE(body(f.server.requestsTo(verifyPath).first()), QString(R"({"temp_token":"tmp-1","code":"123456"})"));
        QCOMPARE(f.store.entries.value("remember_me"), QString("false"));
        QCOMPARE(f.store.entries.value("refresh_token"), QString("r2"));
        QVERIFY(f.repository.isAuthenticated());
    }

    // Without a referral the key is left out of the body altogether, rather than sent as null or
    // as an empty text.
    void registerSendsTheReferralCodeOnlyWhenGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("referral");
        QTest::addColumn<QString>("sent");
        QTest::newRow("without") << std::optional<QString>() << R"({"email":"e@x.io","password":"12345678"})";
        QTest::newRow("with") << std::optional<QString>("FRIEND")
                              << R"({"email":"e@x.io","password":"12345678","referral_code":"FRIEND"})";
    }
    void registerSendsTheReferralCodeOnlyWhenGiven()
    {
        QFETCH(std::optional<QString>, referral);
        RepositoryFixture f;
        f.server.enqueue("POST", "/v1/auth/register",
                         FakeReply::json(201, R"({"data": {"user_id": "u5", "email": "e@x.io", "email_verified": false,
                                                             "message": "Revisa tu correo"}})"));
        const auto result = QCoro::waitFor(f.repository.registerAccount("e@x.io", "12345678", referral));
        QCOMPARE(result.data(), (RegisterResponse{"u5", "e@x.io", false, "Revisa tu correo"}));
        QTEST(body(f.server.requestsTo("/v1/auth/register").first()), "sent");
        // Registering does not sign in: the reply holds no tokens, so there is no session in the
        // store or in memory.
        QVERIFY(f.store.entries.isEmpty());
        QVERIFY(!f.repository.isAuthenticated());
    }

    void forgotPassword()
    {
        RepositoryFixture f;
        f.server.enqueue("POST", "/v1/auth/forgot-password", FakeReply::json(200, R"({"data": {"message": "Enviado"}})"));
        QCOMPARE(QCoro::waitFor(f.repository.forgotPassword("e@x.io")).data().message, QString("Enviado"));
        QCOMPARE(body(f.server.requestsTo("/v1/auth/forgot-password").first()), QString(R"({"email":"e@x.io"})"));
    }

    // Three stages on one fixture, in a fixed order. The first needs an empty store, and the
    // session renewed in the second is the one that the failure in the third brings to an end.
    void refreshToken()
    {
        RepositoryFixture f;
        // Nothing stored: no request.
        const auto none = QCoro::waitFor(f.repository.refreshToken());
        QCOMPARE(none.error(), (AppError{"UNAUTHORIZED", "Sesión expirada. Inicia sesión de nuevo.", std::nullopt}));
        QVERIFY(f.server.requests().isEmpty());

        // Success replaces the tokens and keeps the stored user record.
        f.storeSession(f.expiredToken(), "r-old");
        const QString storedUser = f.store.entries.value("current_user");
        const QString fresh = f.validToken();
        // The reply names another user and role on purpose. If the refresh took over the user from
        // the reply, the comparison with the stored u1 record below would fail.
        f.server.enqueue("POST", refreshPath, FakeReply::json(200, test::authReply(fresh, "r-new", "other", "admin")));
        QVERIFY(QCoro::waitFor(f.repository.refreshToken()).isSuccess());
        QCOMPARE(body(f.server.requestsTo(refreshPath).first()), QString(R"({"refresh_token":"r-old"})"));
        QCOMPARE(f.store.entries.value("access_token"), fresh);
        QCOMPARE(f.store.entries.value("refresh_token"), QString("r-new"));
        QCOMPARE(f.store.entries.value("current_user"), storedUser);

        // Any failure ends the session.
        f.store.entries.insert("remember_me", "true");
        f.server.enqueue("POST", refreshPath, FakeReply::json(401, R"({"error": {"code": "INVALID_REFRESH_TOKEN", "message": "x"}})"));
        QCOMPARE(QCoro::waitFor(f.repository.refreshToken()).error().code, QString("INVALID_REFRESH_TOKEN"));
        // The whole session goes, not just the tokens: the user record and the remember_me entry
        // set just before are removed too.
        QVERIFY(f.store.entries.isEmpty());
        QVERIFY(!f.repository.isAuthenticated());
    }

    // restoreSession for each stored situation.
    void restoreSession_data()
    {
        QTest::addColumn<QString>("access");      // "valid", "expired" or ""
        QTest::addColumn<QString>("refresh");     // stored refresh token, "" for none
        QTest::addColumn<QString>("rememberMe");  // stored value, "" for none
        QTest::addColumn<QString>("user");        // "ok", "none" or "garbage"
        QTest::addColumn<int>("refreshStatus");   // 0: nothing scripted
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("sessionKept");

        // The last two columns are separate because a failed restore does not always wipe the
        // store. Turning remember-me off and a rejected refresh do; a missing or unreadable user
        // record and a missing refresh token leave the entries in place.
        QTest::newRow("valid token and user") << "valid" << "r1" << "true" << "ok" << 0 << true << true;
        QTest::newRow("no remember_me entry counts as on") << "valid" << "r1" << "" << "ok" << 0 << true << true;
        QTest::newRow("remember-me off clears") << "valid" << "r1" << "false" << "ok" << 0 << false << false;
        QTest::newRow("valid token, no user") << "valid" << "r1" << "true" << "none" << 0 << false << true;
        QTest::newRow("valid token, unreadable user") << "valid" << "r1" << "true" << "garbage" << 0 << false << true;
        QTest::newRow("expired, refresh works") << "expired" << "r1" << "true" << "ok" << 200 << true << true;
        QTest::newRow("expired, refresh rejected") << "expired" << "r1" << "true" << "ok" << 401 << false << false;
        // Nothing can be sent without a refresh token, so no reply is scripted. The expired access
        // token stays in the store, in contrast to the rejected refresh one row above.
        QTest::newRow("expired, no refresh token") << "expired" << "" << "true" << "ok" << 0 << false << true;
        QTest::newRow("nothing stored") << "" << "" << "" << "none" << 0 << false << false;
    }
    void restoreSession()
    {
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(QString, rememberMe);
        QFETCH(QString, user);
        QFETCH(int, refreshStatus);
        QFETCH(bool, restored);
        QFETCH(bool, sessionKept);

        RepositoryFixture f;
        // With no access token this step is skipped as a whole, so the refresh column has an
        // effect only next to "valid" or "expired". A user of "garbage" stores no record here; the
        // broken text is added below.
        if (!access.isEmpty())
            f.storeSession(access == "valid" ? f.validToken() : f.expiredToken(), refresh, user == "ok");
        if (user == "garbage")
            f.store.entries.insert("current_user", "{not json");
        if (!rememberMe.isEmpty())
            f.store.entries.insert("remember_me", rememberMe);
        if (refreshStatus == 200)
            f.server.enqueue("POST", refreshPath, FakeReply::json(200, test::authReply(f.validToken(), "r2", "other", "user")));
        else if (refreshStatus)
            f.server.enqueue("POST", refreshPath, FakeReply::json(refreshStatus, R"({"error": {"code": "X", "message": "x"}})"));

        QCOMPARE(QCoro::waitFor(f.repository.restoreSession()), restored);
        // The answer, the authenticated flag and the current user have to agree. A restore that
        // fails halfway, say on an unreadable user, must not leave one of them set.
        QCOMPARE(f.repository.isAuthenticated(), restored);
        QCOMPARE(f.repository.currentUser().has_value(), restored);
        // After a refresh the server has named "other" with role user, yet the stored u1 is what
        // must come back.
        if (restored)
            QCOMPARE(*f.repository.currentUser(), UserDto::fromJson(Json::parse(test::userJson("u1", "seller"))));
        QCOMPARE(f.store.entries.contains("access_token"), sessionKept);
        // Only the refresh endpoint is ever asked (a rejected refresh may be retried by the client's
        // own 401 handling); the user record is never fetched.
        QCOMPARE(f.server.requestsTo(refreshPath).isEmpty(), refreshStatus == 0);
        // Equal counts mean that no request went to another path. With the line above, a valid
        // token is restored without any traffic at all.
        QCOMPARE(f.server.requests().size(), f.server.requestsTo(refreshPath).size());
    }

    // The session is restored first so that the repository holds it in memory as well; otherwise
    // the checks on the flag and the user after logout would pass without logout doing anything.
    void logoutIsLocal()
    {
        RepositoryFixture f;
        f.storeSession(f.validToken(), "r1");
        f.store.entries.insert("remember_me", "true");
        f.store.entries.insert("lumora_device_id", "dev-1");
        QVERIFY(QCoro::waitFor(f.repository.restoreSession()));

        QVERIFY(QCoro::waitFor(f.repository.logout()).isSuccess());
        // Comparing the full key list shows both sides: every session entry is gone, while the
        // device id, which is not part of the session, outlives the logout.
        QCOMPARE(f.store.entries.keys(), QStringList{"lumora_device_id"});
        QVERIFY(!f.repository.isAuthenticated());
        QCOMPARE(f.repository.currentUser(), std::nullopt);
        QVERIFY(f.server.requests().isEmpty());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestAuthRepository)
#include "tst_auth_repository.moc"
