/*
 * Follows the stored tokens through ApiClient: an access token goes out as a bearer header, and a
 * 401 with a refresh token in storage leads to a refresh, new tokens in storage and one repeat of
 * the request. Each test fills f.storage, queues the replies, and then reads the recorded requests
 * and the storage to see which path was taken. Replies to one path are used in the order they were
 * queued, so a 401 followed by a 200 stands for the first try and its repeat. The tests also
 * separate a refused refresh, which ends the session, from one that fails on server errors, which
 * keeps it.
 */
#include "api_client_fixture.h"
#include "pending_task.h"
#include "test_compare.h"
#include "test_program.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(lumora::test::FakeReply)

namespace {
// What a caller gets for a 401 whose body has no error object.
const AppError unauthorized{QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."),
                            std::nullopt};
// A usable refresh reply carries both tokens as strings. The table for refused refreshes below
// shows what happens if one is missing or has another type.
const QByteArray refreshed = R"({"data": {"access_token": "new-access", "refresh_token": "new-refresh"}})";

// Both entries are needed for a refresh to start. A test for the case without a refresh token
// inserts the access token alone.
void storeTokens(ApiClientFixture& f)
{
    f.storage.entries.insert(QStringLiteral("access_token"), QStringLiteral("old-access"));
    f.storage.entries.insert(QStringLiteral("refresh_token"), QStringLiteral("old-refresh"));
}
} // namespace

class TestAuthInterceptor : public QObject {
    Q_OBJECT

private slots:
    void bearerTokenOnAllButOpenPaths_data();
    void bearerTokenOnAllButOpenPaths();
    void refreshesOnceAndRepeats();
    void secondUnauthorizedDuringRefreshIsPassedOn();
    void refreshIsRetriedAfterServerErrors();
    void refusedRefreshEndsTheSession_data();
    void refusedRefreshEndsTheSession();
    void repeatedRequestKeepsItsOwnError_data();
    void repeatedRequestKeepsItsOwnError();
    void refreshThatDoesNotGetThroughKeepsTheSession();
    void unauthorizedWithoutRefreshTokenLeavesTokens();
    void loginUnauthorizedAttemptsRefreshWhenTokenStored();
};

// Only login, register and refresh go out without the token. Other paths under /auth, such as the
// password and 2fa ones, still carry it.
void TestAuthInterceptor::bearerTokenOnAllButOpenPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("carriesToken");

    QTest::newRow("login") << "/auth/login" << false;
    QTest::newRow("register") << "/auth/register" << false;
    QTest::newRow("refresh") << "/auth/refresh" << false;
    QTest::newRow("forgot password") << "/auth/forgot-password" << true;
    QTest::newRow("2fa verify") << "/auth/2fa/verify" << true;
    QTest::newRow("devices") << "/devices" << true;
    // The open paths are matched anywhere in the path: "/x/auth/login/y" contains "/auth/login"
    // and so goes without a token. A new endpoint whose path contains one of the three would lose
    // its header as well.
    QTest::newRow("substring test") << "/x/auth/login/y" << false;
}

void TestAuthInterceptor::bearerTokenOnAllButOpenPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, carriesToken);
    ApiClientFixture f;
    f.storage.entries.insert(QStringLiteral("access_token"), QStringLiteral("abc"));
    f.server.enqueue("POST", "/v1" + path, FakeReply::json(200, R"({"data": {}})"));

    PendingTask<Result<Json>> call(f.client.post<Json>(path, OrderedJson::object(), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    QVERIFY(call.result().isSuccess());
    const auto headers = f.server.requests().value(0).headers;
    // A header that was not sent reads as an empty value, which is what the open paths expect.
    QCOMPARE(headers.value("authorization"), carriesToken ? QByteArray("Bearer abc") : QByteArray());

    // Without a stored token nothing is held back.
    f.storage.entries.clear();
    f.server.enqueue("POST", "/v1" + path, FakeReply::json(200, R"({"data": {}})"));
    PendingTask<Result<Json>> bare(f.client.post<Json>(path, OrderedJson::object(), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(bare.done(), 10000);
    QVERIFY(bare.result().isSuccess());
    // Asks for the presence of the header and not for its value, since an empty "authorization"
    // header would read the same as none.
    QVERIFY(!f.server.requests().value(1).headers.contains("authorization"));
}

void TestAuthInterceptor::refreshesOnceAndRepeats()
{
    ApiClientFixture f;
    storeTokens(f);
    // The two replies for /v1/devices are the refusal that starts the refresh and the answer to
    // the repeated request.
    f.server.enqueue("GET", "/v1/devices", FakeReply::json(401, {}));
    f.server.enqueue("POST", "/v1/auth/refresh", FakeReply::json(200, refreshed));
    f.server.enqueue("GET", "/v1/devices", FakeReply::json(200, R"({"data": [{"id": "d"}]})"));

    PendingTask<Result<QList<Json>>> call(f.client.getList<Json>(QStringLiteral("/devices"), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    QVERIFY2(call.result().isSuccess(), failureText(call.result()).constData());
    QCOMPARE(call.result().data().size(), 1);

    const auto refresh = f.server.requestsTo(QStringLiteral("/v1/auth/refresh"));
    QCOMPARE(refresh.size(), 1);
    // The refresh identifies itself by the old refresh token in its body. It carries no bearer
    // header, although the old access token is still in storage at that time.
    QCOMPARE(refresh[0].body, QByteArray(R"({"refresh_token":"old-refresh"})"));
    QVERIFY(!refresh[0].headers.contains("authorization"));
    const auto devices = f.server.requestsTo(QStringLiteral("/v1/devices"));
    QCOMPARE(devices[0].headers.value("authorization"), QByteArray("Bearer old-access"));
    // The repeat must read the token again: sending the first header once more would only bring
    // the expired token back.
    QCOMPARE(devices[1].headers.value("authorization"), QByteArray("Bearer new-access"));
    QCOMPARE(f.storage.entries.value(QStringLiteral("access_token")), QStringLiteral("new-access"));
    // The refresh token is replaced along with the access token, so the next refresh uses the new
    // one.
    QCOMPARE(f.storage.entries.value(QStringLiteral("refresh_token")), QStringLiteral("new-refresh"));
}

void TestAuthInterceptor::secondUnauthorizedDuringRefreshIsPassedOn()
{
    ApiClientFixture f;
    storeTokens(f);
    f.server.enqueue("GET", "/v1/a", FakeReply::json(401, {}));
    f.server.enqueue("GET", "/v1/b", FakeReply::json(401, {}));
    FakeReply heldRefresh = FakeReply::json(200, refreshed);
    // Holding the reply keeps the refresh open until the second 401 has been handled. If it were
    // answered at once, the refresh could be over before that 401 arrives, and the case would not
    // occur.
    heldRefresh.held = true;
    f.server.enqueue("POST", "/v1/auth/refresh", heldRefresh);
    f.server.enqueue("GET", "/v1/a", FakeReply::json(200, R"({"data": {"who": "a"}})"));
    f.server.enqueue("GET", "/v1/b", FakeReply::json(200, R"({"data": {"who": "b"}})"));

    PendingTask<Result<Json>> a(f.client.get<Json>(QStringLiteral("/a"), asIs));
    PendingTask<Result<Json>> b(f.client.get<Json>(QStringLiteral("/b"), asIs));
    // Whichever 401 is handled second finds the refresh under way and fails at once.
    QTRY_VERIFY_WITH_TIMEOUT(a.done() || b.done(), 10000);
    // The refresh may still be on its way to the server when the second 401 fails.
    QTRY_COMPARE_WITH_TIMEOUT(f.server.heldReplies(), 1, 10000);
    // The order of the two 401 replies is not fixed, so the roles are assigned at run time: the
    // call that is still pending is the one that started the refresh.
    const bool aFirst = !a.done();
    PendingTask<Result<Json>>& refreshedCall = aFirst ? a : b;
    PendingTask<Result<Json>>& passedOn = aFirst ? b : a;
    // The second call does not wait for the refresh to end. Its caller gets the plain 401 error,
    // even though the session is about to be renewed.
    LUMORA_COMPARE_ERROR(passedOn.result().error(), unauthorized);

    // Released only now, after the other call has been seen to fail during the refresh.
    f.server.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(refreshedCall.done(), 10000);
    QVERIFY2(refreshedCall.result().isSuccess(), failureText(refreshedCall.result()).constData());
    LUMORA_COMPARE_JSON(refreshedCall.result().data().at("who"), Json(aFirst ? "a" : "b"));
    // Two refusals, one refresh: the second 401 did not start another.
    QCOMPARE(f.server.requestsTo(QStringLiteral("/v1/auth/refresh")).size(), 1);
    // The passed-on request was not repeated.
    QCOMPARE(f.server.requestsTo(aFirst ? QStringLiteral("/v1/b") : QStringLiteral("/v1/a")).size(), 1);
    QCOMPARE(f.storage.entries.value(QStringLiteral("access_token")), QStringLiteral("new-access"));
}

void TestAuthInterceptor::refreshIsRetriedAfterServerErrors()
{
    ApiClientFixture f;
    storeTokens(f);
    f.server.enqueue("POST", "/v1/vouchers/redeem", FakeReply::json(401, {}));
    // The three 500 replies use up the first try and two retries, so the success comes on the
    // fourth and last attempt.
    f.server.enqueue("POST", "/v1/auth/refresh", QList<FakeReply>(3, FakeReply::json(500, {})));
    f.server.enqueue("POST", "/v1/auth/refresh", FakeReply::json(200, refreshed));
    f.server.enqueue("POST", "/v1/vouchers/redeem", FakeReply::json(200, R"({"data": {"ok": true}})"));

    const QDateTime start = f.clock.now();
    PendingTask<Result<Json>> call(f.client.post<Json>(QStringLiteral("/vouchers/redeem"), OrderedJson::object(), asIs));
    // The 401, then the refresh at once; its retries after 1, 2 and 4 s.
    QTRY_COMPARE_WITH_TIMEOUT(f.server.requests().size(), 2, 10000);
    // Each pair holds a wait and the number of requests seen once it is over. Two have been made
    // so far, the refused one and the first refresh, so the three retries bring the total to 3, 4
    // and 5.
    for (auto [wait, seen] : {std::pair{1000ms, 3}, std::pair{2000ms, 4}, std::pair{4000ms, 5}}) {
        QTRY_VERIFY_WITH_TIMEOUT(f.clock.nextDueIn() == wait, 10000);
        f.clock.advance(wait);
        // At least, not exactly: after the third wait the refresh succeeds and the repeated
        // request may already have arrived as the sixth.
        QTRY_VERIFY_WITH_TIMEOUT(f.server.requests().size() >= seen, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    QVERIFY2(call.result().isSuccess(), failureText(call.result()).constData());
    // 1 + 2 + 4 s. The repeat after the refresh adds no wait of its own.
    QCOMPARE(start.msecsTo(f.clock.now()), 7000);
    QCOMPARE(f.server.requestsTo(QStringLiteral("/v1/auth/refresh")).size(), 4);
    QCOMPARE(f.server.requestsTo(QStringLiteral("/v1/vouchers/redeem")).size(), 2);
}

// In each row the server did answer the refresh, but without a usable pair of tokens. That counts
// as a refusal even with status 200.
void TestAuthInterceptor::refusedRefreshEndsTheSession_data()
{
    QTest::addColumn<FakeReply>("refreshReply");

    // Half a pair is not enough. The new access token is not kept either, since the test expects
    // no access token in storage afterwards.
    QTest::newRow("no refresh_token in reply") << FakeReply::json(200, R"({"data": {"access_token": "new-access"}})");
    QTest::newRow("refresh_token not a string")
        << FakeReply::json(200, R"({"data": {"access_token": "a", "refresh_token": 7}})");
    QTest::newRow("data not an object") << FakeReply::json(200, R"({"data": ["a", "b"]})");
    QTest::newRow("refresh not json") << FakeReply::json(200, "tokens");
    // The 401 comes from the refresh itself. It must not start another refresh, and its code does
    // not replace the one of the original request.
    QTest::newRow("refresh rejected")
        << FakeReply::json(401, R"({"error": {"code": "INVALID_REFRESH_TOKEN", "message": "Sesión expirada."}})");
}

void TestAuthInterceptor::refusedRefreshEndsTheSession()
{
    QFETCH(FakeReply, refreshReply);
    ApiClientFixture f;
    // Connected before the call starts, so that no emission is missed.
    QSignalSpy ended(&f.client, &ApiClient::sessionEnded);
    storeTokens(f);
    // Stands beside the tokens to show that ending the session removes those two entries and does
    // not clear the storage.
    f.storage.entries.insert(QStringLiteral("current_user"), QStringLiteral("{}"));
    f.server.enqueue("GET", "/v1/bandwidth/usage", FakeReply::json(401, R"({"error": {"code": "TOKEN_EXPIRED", "message": "m"}})"));
    f.server.enqueue("POST", "/v1/auth/refresh", refreshReply);

    PendingTask<Result<Json>> call(f.client.get<Json>(QStringLiteral("/bandwidth/usage"), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    // The initial 401, with the backend's own code; the request is not repeated.
    LUMORA_COMPARE_ERROR(call.result().error(), (AppError{"TOKEN_EXPIRED", "m", std::nullopt}));
    QCOMPARE(f.server.requestsTo(QStringLiteral("/v1/bandwidth/usage")).size(), 1);
    QVERIFY(!f.storage.entries.contains(QStringLiteral("access_token")));
    QVERIFY(!f.storage.entries.contains(QStringLiteral("refresh_token")));
    QVERIFY(f.storage.entries.contains(QStringLiteral("current_user")));
    QCOMPARE(ended.count(), 1);

    // The flag was cleared: a later 401 refreshes again.
    storeTokens(f);
    f.server.enqueue("GET", "/v1/bandwidth/usage", FakeReply::json(401, {}));
    f.server.enqueue("POST", "/v1/auth/refresh", FakeReply::json(200, refreshed));
    f.server.enqueue("GET", "/v1/bandwidth/usage", FakeReply::json(200, R"({"data": {}})"));
    PendingTask<Result<Json>> again(f.client.get<Json>(QStringLiteral("/bandwidth/usage"), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(again.done(), 10000);
    QVERIFY(again.result().isSuccess());
    // Still the one signal from the first half: a refresh that succeeds announces nothing.
    QCOMPARE(ended.count(), 1);
}

// The token expired between two requests; the refresh works and the repeated request fails for a
// reason of its own: that reason reaches the caller and the new session stays.
void TestAuthInterceptor::repeatedRequestKeepsItsOwnError_data()
{
    QTest::addColumn<FakeReply>("repeatReply");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("device removed")
        << FakeReply::json(404, R"({"error": {"code": "DEVICE_NOT_FOUND", "message": "Dispositivo no encontrado"}})")
        << "DEVICE_NOT_FOUND" << "Dispositivo no encontrado";
    QTest::newRow("voucher already redeemed")
        << FakeReply::json(409, R"({"error": {"code": "VOUCHER_ALREADY_USED", "message": "Este código ya fue canjeado."}})")
        << "VOUCHER_ALREADY_USED" << "Este código ya fue canjeado.";
    QTest::newRow("plain 404") << FakeReply::json(404, {}) << "NOT_FOUND" << "Recurso no encontrado.";
    // A second 401 with a token just issued is not refreshed again (no loop), and ends nothing.
    QTest::newRow("401 again") << FakeReply::json(401, {}) << unauthorized.code << unauthorized.message;
}

void TestAuthInterceptor::repeatedRequestKeepsItsOwnError()
{
    QFETCH(FakeReply, repeatReply);
    QFETCH(QString, code);
    QFETCH(QString, message);
    ApiClientFixture f;
    QSignalSpy ended(&f.client, &ApiClient::sessionEnded);
    storeTokens(f);
    f.server.enqueue("POST", "/v1/vouchers/redeem", FakeReply::json(401, {}));
    f.server.enqueue("POST", "/v1/auth/refresh", FakeReply::json(200, refreshed));
    f.server.enqueue("POST", "/v1/vouchers/redeem", repeatReply);

    PendingTask<Result<Json>> call(f.client.post<Json>(QStringLiteral("/vouchers/redeem"), OrderedJson::object(), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    LUMORA_COMPARE_ERROR(call.result().error(), (AppError{code, message, std::nullopt}));
    // In the "401 again" row a loop would show up here as a second refresh request.
    QCOMPARE(f.server.requestsTo(QStringLiteral("/v1/auth/refresh")).size(), 1);
    // The original and one repeat, whatever the repeat is answered with.
    QCOMPARE(f.server.requestsTo(QStringLiteral("/v1/vouchers/redeem")).size(), 2);
    // The new tokens stay although the call failed, because the failure belongs to the request and
    // not to the session.
    QCOMPARE(f.storage.entries.value(QStringLiteral("access_token")), QStringLiteral("new-access"));
    QCOMPARE(f.storage.entries.value(QStringLiteral("refresh_token")), QStringLiteral("new-refresh"));
    // The signal is tied to a refused refresh. A repeated request that fails does not raise it,
    // not even with a 401.
    QCOMPARE(ended.count(), 0);
}

// A refresh that never got an answer says nothing about the session: its own error reaches the
// caller, the tokens stay for the next attempt.
void TestAuthInterceptor::refreshThatDoesNotGetThroughKeepsTheSession()
{
    ApiClientFixture f;
    QSignalSpy ended(&f.client, &ApiClient::sessionEnded);
    storeTokens(f);
    f.server.enqueue("GET", "/v1/subscriptions/current", FakeReply::json(401, {}));
    // Four replies cover the first refresh and its three retries, so the refresh gives up on
    // server errors alone.
    f.server.enqueue("POST", "/v1/auth/refresh", QList<FakeReply>(4, FakeReply::json(503, {})));

    PendingTask<Result<Json>> call(f.client.get<Json>(QStringLiteral("/subscriptions/current"), asIs));
    QTRY_COMPARE_WITH_TIMEOUT(f.server.requests().size(), 2, 10000);
    // Same schedule as for a refresh that succeeds in the end: from two requests to five, over
    // waits of 1, 2 and 4 s.
    for (auto [wait, seen] : {std::pair{1000ms, 3}, std::pair{2000ms, 4}, std::pair{4000ms, 5}}) {
        QTRY_VERIFY_WITH_TIMEOUT(f.clock.nextDueIn() == wait, 10000);
        f.clock.advance(wait);
        QTRY_VERIFY_WITH_TIMEOUT(f.server.requests().size() >= seen, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    // This is the error of the refresh. The original 401 has no body and would have given
    // UNAUTHORIZED, so the two cannot be confused.
    QCOMPARE(call.result().error().code, QStringLiteral("INTERNAL_ERROR"));
    QCOMPARE(f.storage.entries.value(QStringLiteral("access_token")), QStringLiteral("old-access"));
    QCOMPARE(f.storage.entries.value(QStringLiteral("refresh_token")), QStringLiteral("old-refresh"));
    QCOMPARE(ended.count(), 0);
}

// Without a refresh token there is nothing to renew with, so the 401 goes to the caller at once.
// No refresh request is made and the access token stays in storage.
void TestAuthInterceptor::unauthorizedWithoutRefreshTokenLeavesTokens()
{
    ApiClientFixture f;
    f.storage.entries.insert(QStringLiteral("access_token"), QStringLiteral("only-access"));
    f.server.enqueue("GET", "/v1/subscriptions/current", FakeReply::json(401, {}));

    PendingTask<Result<Json>> call(f.client.get<Json>(QStringLiteral("/subscriptions/current"), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    LUMORA_COMPARE_ERROR(call.result().error(), unauthorized);
    QVERIFY(f.server.requestsTo(QStringLiteral("/v1/auth/refresh")).isEmpty());
    QCOMPARE(f.storage.entries.value(QStringLiteral("access_token")), QStringLiteral("only-access"));
}

void TestAuthInterceptor::loginUnauthorizedAttemptsRefreshWhenTokenStored()
{
    const QByteArray badLogin = R"({"error": {"code": "INVALID_CREDENTIALS", "message": "Credenciales inválidas"}})";
    {
        // With empty storage, wrong credentials are a plain failure: one request, and the
        // backend's own code for the caller. The scopes give each case its own server, storage and
        // client.
        ApiClientFixture f;
        f.server.enqueue("POST", "/v1/auth/login", FakeReply::json(401, badLogin));
        PendingTask<Result<Json>> call(f.client.post<Json>(QStringLiteral("/auth/login"), OrderedJson::object(), asIs));
        QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
        QCOMPARE(call.result().error().code, QStringLiteral("INVALID_CREDENTIALS"));
        QCOMPARE(f.server.requests().size(), 1);
        QVERIFY(!f.server.requests()[0].headers.contains("authorization"));
    }
    {
        // With tokens in storage, a 401 to the login is handled like any other, although the login
        // itself carries no bearer header: refresh, then repeat. This takes two login replies.
        ApiClientFixture f;
        storeTokens(f);
        f.server.enqueue("POST", "/v1/auth/login", FakeReply::json(401, badLogin));
        f.server.enqueue("POST", "/v1/auth/refresh", FakeReply::json(200, refreshed));
        f.server.enqueue("POST", "/v1/auth/login", FakeReply::json(401, badLogin));
        PendingTask<Result<Json>> call(f.client.post<Json>(QStringLiteral("/auth/login"), OrderedJson::object(), asIs));
        QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
        // The code comes from the repeated login. The refresh in between succeeds and does not
        // hide that the credentials were refused.
        QCOMPARE(call.result().error().code, QStringLiteral("INVALID_CREDENTIALS"));
        QCOMPARE(f.server.requestsTo(QStringLiteral("/v1/auth/refresh")).size(), 1);
    }
}

// Q_OBJECT is used in a .cpp file, so moc's output is included below, where the class is already
// complete.
LUMORA_TEST_GUILESS_MAIN(TestAuthInterceptor)
#include "tst_auth_interceptor.moc"
