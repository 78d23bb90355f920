/*
 * Sends HTTPS requests through ApiClient to local servers and checks how each reply, or the lack
 * of one, becomes a value or an AppError. A typical test queues replies by method and path, starts
 * the call as a PendingTask, spins the event loop until it is done and compares the result. Time
 * limits and retry waits run on a virtual clock that the tests must advance, while the 10 s bounds
 * on the waits are real time. Tests that need a closed port, a mute listener or another
 * certificate build the client themselves instead of using ApiClientFixture.
 */
#include "api_client_fixture.h"
#include "core/network/certificate_pinning.h"
#include "core/network/http_transport.h"
#include "pending_task.h"
#include "test_compare.h"
#include "test_program.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

// Qt Test stores table cells by metatype, so column types of our own are declared here, at global
// scope and before the first addColumn() or QFETCH that uses them.
Q_DECLARE_METATYPE(std::optional<Json>)
Q_DECLARE_METATYPE(lumora::AppError)
Q_DECLARE_METATYPE(lumora::dev::IssuedCertificate)

namespace {
// Reduces an object to its name alone: {"name": "n"} becomes the string "n". An object without a
// string under "name" makes the conversion fail, which the tables below use to provoke an error
// after the body has been parsed.
const JsonConverter<Json> needsName = [](const Json& payload) {
    return Json(json::requireString(payload, "name").toStdString());
};

// Gives well-formed JSON, for example "[[[]]]" for 3, so a body that holds it can be refused only
// for its depth, not for its syntax.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Leaving out the details gives nullopt, which is not the same as an empty details object. The
// texts contain accented letters, hence the conversion from UTF-8.
AppError error(const char* code, const char* message, std::optional<Json> details = std::nullopt)
{
    return AppError{QString::fromUtf8(code), QString::fromUtf8(message), std::move(details)};
}

const AppError internalError = error("INTERNAL_ERROR", "Error del servidor. Intenta más tarde.");
const AppError networkError = error("NETWORK_ERROR", "Error de conexión. Verifica tu internet.");
const AppError timeoutError = error("TIMEOUT", "La conexión tardó demasiado.");
} // namespace

class TestApiClient : public QObject {
    Q_OBJECT

private slots:
    void getUnwrapsEnvelope_data();
    void getUnwrapsEnvelope();
    void getListUnwrapsEnvelope_data();
    void getListUnwrapsEnvelope();
    void mapsErrorsInTableOrder_data();
    void mapsErrorsInTableOrder();
    void sendsJsonRequests();
    void deleteIgnoresBody();
    void refusedConnectionIsNetworkErrorAfterRetries();
    void droppedConnectionIsRetried();
    void oversizedBodyIsInternalError();
    void silentServerHitsConnectLimit();
    void serverSilentAfterRequestHitsIdleLimit();
    void pinnedRootRejectsOtherChains_data();
    void pinnedRootRejectsOtherChains();
    void unloadableRootRefusesEveryRequest();
    void builtInRootIsDigiCertGlobalRootG2();
};

// Reading a single object is lenient: whatever is not an object under "data" reaches the converter
// as {}. A 200 reply therefore fails only if the converter cannot work with what it gets.
void TestApiClient::getUnwrapsEnvelope_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("needsFields");
    QTest::addColumn<std::optional<Json>>("payload"); // none: "INTERNAL_ERROR"

    QTest::newRow("data object") << QByteArray(R"({"data": {"name": "a", "n": 1}})") << false
                                 << std::optional<Json>(Json{{"name", "a"}, {"n", 1}});
    QTest::newRow("data null") << QByteArray(R"({"data": null})") << false << std::optional<Json>(Json::object());
    QTest::newRow("data array") << QByteArray(R"({"data": []})") << false << std::optional<Json>(Json::object());
    QTest::newRow("data scalar") << QByteArray(R"({"data": "x"})") << false << std::optional<Json>(Json::object());
    QTest::newRow("no data") << QByteArray(R"({"other": 1})") << false << std::optional<Json>(Json::object());
    QTest::newRow("array body") << QByteArray("[1, 2]") << false << std::optional<Json>(Json::object());
    QTest::newRow("empty body") << QByteArray() << false << std::optional<Json>(Json::object());
    QTest::newRow("not json") << QByteArray("<html>ok</html>") << false << std::optional<Json>(Json::object());
    // The closing "}}" ends the data object and the outer one, so the 100000 levels are the only
    // thing wrong. The body then counts as unreadable and gives {} like the HTML row.
    QTest::newRow("nested too deep") << QByteArray(R"({"data": {"x": )") + nested(100000) + "}}" << false
                                     << std::optional<Json>(Json::object());
    // Null turns into {} first, and it is the converter that then misses "name". The same body
    // succeeds with asIs, as the "data null" row shows.
    QTest::newRow("data null, converter needs a field") << QByteArray(R"({"data": null})") << true
                                                        << std::optional<Json>();
    QTest::newRow("field of wrong type") << QByteArray(R"({"data": {"name": 5}})") << true << std::optional<Json>();
    QTest::newRow("converter satisfied") << QByteArray(R"({"data": {"name": "n"}})") << true
                                         << std::optional<Json>(Json("n"));
}

void TestApiClient::getUnwrapsEnvelope()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, needsFields);
    QFETCH(std::optional<Json>, payload);
    ApiClientFixture f;
    // The server is told the full path with /v1, while the client is called without it.
    f.server.enqueue("GET", "/v1/thing", FakeReply::json(200, body));

    PendingTask<Result<Json>> call(f.client.get<Json>(QStringLiteral("/thing"), needsFields ? needsName : asIs));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    // An empty optional stands for failure, so the expected value must not be dereferenced before
    // this check.
    if (payload) {
        QVERIFY2(call.result().isSuccess(), failureText(call.result()).constData());
        LUMORA_COMPARE_JSON(call.result().data(), *payload);
    } else {
        LUMORA_COMPARE_ERROR(call.result().error(), internalError);
    }
}

// Lists are stricter than single objects. Null or missing data is an empty list, but data of
// another type, or a body that is not an object, is an error rather than an empty result.
void TestApiClient::getListUnwrapsEnvelope_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("names"); // in order
    QTest::addColumn<bool>("fails");         // "INTERNAL_ERROR"

    // The names are deliberately out of alphabetical order: the list has to keep the order of the
    // reply.
    QTest::newRow("array of objects") << QByteArray(R"({"data": [{"name": "b"}, {"name": "a"}]})")
                                      << QStringList{"b", "a"} << false;
    QTest::newRow("data null") << QByteArray(R"({"data": null})") << QStringList{} << false;
    QTest::newRow("no data") << QByteArray("{}") << QStringList{} << false;
    QTest::newRow("empty array") << QByteArray(R"({"data": []})") << QStringList{} << false;
    QTest::newRow("data object") << QByteArray(R"({"data": {}})") << QStringList{} << true;
    QTest::newRow("element not an object") << QByteArray(R"({"data": [{"name": "a"}, 3]})") << QStringList{} << true;
    // One bad element fails the whole call. The valid "a" before it is not delivered as a partial
    // list.
    QTest::newRow("element rejected by converter") << QByteArray(R"({"data": [{"name": "a"}, {"id": 1}]})")
                                                   << QStringList{} << true;
    QTest::newRow("body not an object") << QByteArray(R"([{"name": "a"}])") << QStringList{} << true;
    QTest::newRow("not json") << QByteArray("data") << QStringList{} << true;
}

void TestApiClient::getListUnwrapsEnvelope()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);
    QFETCH(bool, fails);
    ApiClientFixture f;
    f.server.enqueue("GET", "/v1/things", FakeReply::json(200, body));

    PendingTask<Result<QList<Json>>> call(f.client.getList<Json>(QStringLiteral("/things"), needsName));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    // Failing rows leave here, because there is no list to read; their empty names column is not
    // compared.
    if (fails) {
        LUMORA_COMPARE_ERROR(call.result().error(), internalError);
        return;
    }
    QVERIFY2(call.result().isSuccess(), failureText(call.result()).constData());
    QStringList received;
    // needsName has already reduced each element to a plain string, so the items are read as
    // strings and not as objects.
    for (const Json& item : call.result().data())
        received << QString::fromStdString(item.get<std::string>());
    QCOMPARE(received, names);
}

// The order of precedence is: an error object in the body, then the meaning of the status, then
// INTERNAL_ERROR. The attempts column is 4 for the 5xx rows, the first try plus three retries, and
// 1 for the others, since repeating a request does not help against a 3xx or 4xx.
void TestApiClient::mapsErrorsInTableOrder_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<AppError>("expected");

    QTest::newRow("backend code wins over 404")
        << 404 << QByteArray(R"({"error": {"code": "DEVICE_NOT_FOUND", "message": "x"}})") << 1
        << error("DEVICE_NOT_FOUND", "x");
    // The storage holds no tokens in this test, so a 401 starts no refresh and goes straight
    // through the mapping.
    QTest::newRow("backend code wins over 401")
        << 401 << QByteArray(R"({"error": {"code": "INVALID_CREDENTIALS", "message": "m"}})") << 1
        << error("INVALID_CREDENTIALS", "m");
    // The nested braces build the object {"k": [1]}, which must arrive unchanged.
    QTest::newRow("details kept") << 409
                                  << QByteArray(R"({"error": {"code": "C", "message": "m", "details": {"k": [1]}}})")
                                  << 1 << error("C", "m", Json{{"k", {1}}});
    // Even an empty error object takes precedence over the status. That is why this 500 ends as
    // UNKNOWN, while the 503 without a body below ends as INTERNAL_ERROR.
    QTest::newRow("empty error object after retries") << 500 << QByteArray(R"({"error": {}})") << 4
                                                      << error("UNKNOWN", "Error desconocido");
    QTest::newRow("null code and message") << 400 << QByteArray(R"({"error": {"code": null, "message": null}})")
                                           << 1 << error("UNKNOWN", "Error desconocido");
    // A field of the wrong type is treated as if it were absent: code and message get their
    // defaults and the details are dropped.
    QTest::newRow("mistyped code, message, details")
        << 400 << QByteArray(R"({"error": {"code": 5, "message": ["m"], "details": "d"}})") << 1
        << error("UNKNOWN", "Error desconocido");
    QTest::newRow("error not an object falls to status") << 403 << QByteArray(R"({"error": "denied"})") << 1
                                                         << error("FORBIDDEN", "Acceso denegado.");
    QTest::newRow("401 without body") << 401 << QByteArray() << 1
                                      << error("UNAUTHORIZED", "Sesión expirada. Inicia sesión de nuevo.");
    QTest::newRow("403") << 403 << QByteArray("{}") << 1 << error("FORBIDDEN", "Acceso denegado.");
    QTest::newRow("404 html") << 404 << QByteArray("<h1>404</h1>") << 1
                              << error("NOT_FOUND", "Recurso no encontrado.");
    QTest::newRow("429 not retried") << 429 << QByteArray() << 1
                                     << error("RATE_LIMITED", "Demasiados intentos. Espera un momento.");
    QTest::newRow("other 4xx") << 418 << QByteArray() << 1 << internalError;
    QTest::newRow("503 without body after retries") << 503 << QByteArray() << 4 << internalError;
    // The body cannot be read as a whole, so its code "X" is not used either. What remains is the
    // status, and 400 has no text of its own.
    QTest::newRow("error body nested too deep")
        << 400 << QByteArray(R"({"error": {"code": "X", "details": )") + nested(5000) + "}}" << 1 << internalError;
    QTest::newRow("3xx is not success") << 304 << QByteArray() << 1 << internalError;
}

// Uses POST, so the rows with four attempts also prove that requests which may change something
// are retried after a 5xx.
void TestApiClient::mapsErrorsInTableOrder()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, attempts);
    QFETCH(AppError, expected);
    ApiClientFixture f;
    // One reply for each expected attempt. The exact request count below then shows both a missing
    // retry and one too many.
    for (int i = 0; i < attempts; ++i)
        f.server.enqueue("POST", "/v1/op", FakeReply::json(status, body));

    PendingTask<Result<Json>> call(f.client.post<Json>(QStringLiteral("/op"), OrderedJson::object(), asIs));
    // The waits between attempts run on the virtual clock, so the attempts are gone through first
    // and only then is the result awaited.
    QVERIFY(f.runAttempts(attempts));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    LUMORA_COMPARE_ERROR(call.result().error(), expected);
    QCOMPARE(f.server.requests().size(), attempts);
    // A finished call must not leave a time limit or a retry behind on the clock.
    QCOMPARE(f.clock.pendingTimers(), 0);
}

void TestApiClient::sendsJsonRequests()
{
    ApiClientFixture f;
    f.storage.entries.insert(QStringLiteral("access_token"), QStringLiteral("tok"));
    f.server.enqueue("POST", "/v1/connect", FakeReply::json(200, R"({"data": {}})"));
    f.server.enqueue("GET", "/v1/servers", FakeReply::json(200, R"({"data": []})"));

    // The keys are added out of alphabetical order to show that the body keeps the order of
    // insertion. A sorted object would be sent as alpha, mid, zeta.
    OrderedJson body = OrderedJson::object();
    body["zeta"] = 1;
    body["alpha"] = "ñ";
    body["mid"] = nullptr;
    PendingTask<Result<Json>> post(f.client.post<Json>(QStringLiteral("/connect"), body, asIs));
    // The first call is finished before the second starts, which fixes the order in which the
    // server records them.
    QTRY_VERIFY_WITH_TIMEOUT(post.done(), 10000);
    QVERIFY(post.result().isSuccess());

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("country"), QStringLiteral("es"));
    PendingTask<Result<QList<Json>>> list(f.client.getList<Json>(QStringLiteral("/servers"), asIs, query));
    QTRY_VERIFY_WITH_TIMEOUT(list.done(), 10000);
    QVERIFY(list.result().isSuccess());

    const auto requests = f.server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    // The ñ goes out as UTF-8 and not as an escape, and the null member is sent instead of being
    // left out.
    QCOMPARE(requests[0].body, QByteArray(R"({"zeta":1,"alpha":"ñ","mid":null})"));
    // The headers are the same for both requests: the GET names a content type too, although the
    // test gives it no body.
    for (const RecordedRequest& request : requests) {
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok"));
    }
    QCOMPARE(requests[1].method, QByteArray("GET"));
    QCOMPARE(requests[1].query.queryItemValue(QStringLiteral("country")), QStringLiteral("es"));
}

// A delete is judged by its status alone. 204 without a body and 200 with text that is not JSON
// both succeed, and 404 still goes through the error mapping.
void TestApiClient::deleteIgnoresBody()
{
    ApiClientFixture f;
    f.server.enqueue("DELETE", "/v1/devices/d1", FakeReply::json(204, {}));
    f.server.enqueue("DELETE", "/v1/devices/d2", FakeReply::json(200, "not json at all"));
    f.server.enqueue("DELETE", "/v1/devices/d3", FakeReply::json(404, {}));

    // All three are under way at once. Replies are queued by path, so the order in which the
    // requests arrive does not matter.
    PendingTask<Result<void>> noContent(f.client.del(QStringLiteral("/devices/d1")));
    PendingTask<Result<void>> oddBody(f.client.del(QStringLiteral("/devices/d2")));
    PendingTask<Result<void>> missing(f.client.del(QStringLiteral("/devices/d3")));
    QTRY_VERIFY_WITH_TIMEOUT(noContent.done() && oddBody.done() && missing.done(), 10000);
    QVERIFY(noContent.result().isSuccess());
    QVERIFY(oddBody.result().isSuccess());
    QCOMPARE(missing.result().error().code, QStringLiteral("NOT_FOUND"));
}

void TestApiClient::refusedConnectionIsNetworkErrorAfterRetries()
{
    quint16 closedPort = 0;
    {
        // Listening without a port number makes the system pick a free one. The end of the scope
        // closes the listener, so connections to that port are refused from then on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    VirtualClock clock;
    InMemorySecureStorage storage;
    ApiClient client(storage, clock,
                     {QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closedPort)), TestCertificates::testCaFile()});

    PendingTask<Result<Json>> call(client.get<Json>(QStringLiteral("/x"), asIs));
    for (auto wait : {1s, 2s, 4s}) {
        // During an attempt the next timer can be that attempt's own limit. The test waits until
        // the retry wait is the next one due, because advancing earlier would eat into the wrong
        // timer.
        QTRY_VERIFY_WITH_TIMEOUT(clock.nextDueIn() == std::chrono::milliseconds(wait), 10000);
        clock.advance(wait);
    }
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    LUMORA_COMPARE_ERROR(call.result().error(), networkError);
}

void TestApiClient::droppedConnectionIsRetried()
{
    ApiClientFixture f;
    // The reply would be valid if it arrived. Getting "second" instead of "first" shows that the
    // value came from the retry.
    FakeReply dropped = FakeReply::json(200, R"({"data": {"name": "first"}})");
    dropped.dropConnection = true;
    f.server.enqueue("GET", "/v1/thing", dropped);
    f.server.enqueue("GET", "/v1/thing", FakeReply::json(200, R"({"data": {"name": "second"}})"));

    PendingTask<Result<Json>> call(f.client.get<Json>(QStringLiteral("/thing"), needsName));
    QVERIFY(f.runAttempts(2));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    LUMORA_COMPARE_JSON(call.result().data(), Json("second"));

    // Four drops use up the first try and its three retries, so no attempt is left and the network
    // error reaches the caller.
    f.server.enqueue("GET", "/v1/thing", QList<FakeReply>(4, dropped));
    PendingTask<Result<Json>> failing(f.client.get<Json>(QStringLiteral("/thing"), needsName));
    QVERIFY(f.runAttempts(4));
    QTRY_VERIFY_WITH_TIMEOUT(failing.done(), 10000);
    LUMORA_COMPARE_ERROR(failing.result().error(), networkError);
}

void TestApiClient::oversizedBodyIsInternalError()
{
    ApiClientFixture f;
    // The name alone is 1024 bytes over the limit. The JSON around it is well-formed, so the size
    // is the only reason to refuse it.
    QByteArray huge = R"({"data": {"name": ")" + QByteArray(HttpTransport::maxBodyBytes + 1024, 'a') + R"("}})";
    f.server.enqueue("GET", "/v1/thing", FakeReply::json(200, huge));
    huge.clear();

    PendingTask<Result<Json>> call(f.client.get<Json>(QStringLiteral("/thing"), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 20000);
    LUMORA_COMPARE_ERROR(call.result().error(), internalError);
    // A single request: a body that is too large is a final answer and is not fetched again.
    QCOMPARE(f.server.requests().size(), 1);
}

void TestApiClient::silentServerHitsConnectLimit()
{
    // Accepts TCP connections and never says a word, so TLS never comes up.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    VirtualClock clock;
    InMemorySecureStorage storage;
    ApiClient client(storage, clock,
                     {QUrl(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort())),
                      TestCertificates::testCaFile()});

    PendingTask<Result<Json>> call(client.post<Json>(QStringLiteral("/connect"), OrderedJson::object(), asIs));
    // Connected over TCP, and the TLS handshake gets no answer.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
    // The socket must stay alive until the end of the test. Deleting it would close the
    // connection, and the client would see a dropped connection instead of silence. It is declared
    // after the server and so is destroyed before it, which detaches it from its parent in time.
    std::unique_ptr<QTcpSocket> accepted(silent.nextPendingConnection());
    // Real time passes here but virtual time does not, so the call must still be waiting.
    QTest::qWait(50);
    QVERIFY(!call.done());
    // Each round lets one attempt run into the connect limit, then lets the retry wait pass, then
    // waits until the next attempt has set its own limit. The three rounds cover attempts 1 to 3
    // and leave the fourth running.
    for (auto wait : {1s, 2s, 4s}) {
        QCOMPARE(clock.nextDueIn(), std::optional(HttpTransport::connectLimit));
        clock.advance(HttpTransport::connectLimit);
        QTRY_VERIFY_WITH_TIMEOUT(clock.nextDueIn() == std::chrono::milliseconds(wait), 10000);
        clock.advance(wait);
        QTRY_VERIFY_WITH_TIMEOUT(clock.nextDueIn() == HttpTransport::connectLimit, 10000);
    }
    // The fourth attempt is the last: its limit leads to the final error and not to another wait.
    clock.advance(HttpTransport::connectLimit);
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    LUMORA_COMPARE_ERROR(call.result().error(), timeoutError);
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestApiClient::serverSilentAfterRequestHitsIdleLimit()
{
    ApiClientFixture f;
    FakeReply never = FakeReply::json(200, R"({"data": {}})");
    // The server takes the request but keeps the reply back. The connection is therefore up, and
    // the idle limit has to end the attempt, not the connect limit.
    never.held = true;
    f.server.enqueue("GET", "/v1/status", QList<FakeReply>(4, never));

    PendingTask<Result<Json>> call(f.client.get<Json>(QStringLiteral("/status"), asIs));
    const std::chrono::milliseconds waits[] = {1s, 2s, 4s};
    for (int attempt = 0; attempt < 4; ++attempt) {
        // No held reply is released, so the count grows by one with each attempt. Waiting for it
        // proves that the request has arrived before the clock is moved.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.heldReplies(), attempt + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.clock.nextDueIn() == HttpTransport::idleLimit, 10000);
        f.clock.advance(HttpTransport::idleLimit);
        // Only the first three attempts are followed by a wait: 1, 2 and 4 s. After the fourth the
        // call ends.
        if (attempt < 3) {
            QTRY_VERIFY_WITH_TIMEOUT(f.clock.nextDueIn() == waits[attempt], 10000);
            f.clock.advance(waits[attempt]);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    LUMORA_COMPARE_ERROR(call.result().error(), timeoutError);
    QCOMPARE(f.clock.pendingTimers(), 0);
}

// Each row breaks one condition: the issuer, the host name, or the root the client pins. The last
// row uses the test CA's own localhost certificate, so only the choice of root can make it fail.
void TestApiClient::pinnedRootRejectsOtherChains_data()
{
    QTest::addColumn<dev::IssuedCertificate>("serverIdentity");
    QTest::addColumn<bool>("builtInRoot");

    QTest::newRow("chain ends in another CA") << TestCertificates::otherLocalhostServer() << false;
    QTest::newRow("pinned CA, other host name")
        << TestCertificates::testCa().issueServerCertificate({QStringLiteral("api.example.org")}) << false;
    QTest::newRow("built-in root rejects the test CA") << TestCertificates::localhostServer() << true;
}

void TestApiClient::pinnedRootRejectsOtherChains()
{
    QFETCH(dev::IssuedCertificate, serverIdentity);
    QFETCH(bool, builtInRoot);
    VirtualClock clock;
    InMemorySecureStorage storage;
    FakeHttpsServer server(serverIdentity);
    // nullopt makes the client use its built-in root; a path makes it pin the certificate in that
    // file.
    const std::optional<QString> ca = builtInRoot ? std::nullopt : std::optional(TestCertificates::testCaFile());
    ApiClient client(storage, clock, {server.baseUrl(), ca});

    // Every call fails, at once and without a retry.
    for (int call = 0; call < 2; ++call) {
        server.enqueue("GET", "/v1/app/version", FakeReply::json(200, R"({"data": {}})"));
        PendingTask<Result<Json>> pending(client.get<Json>(QStringLiteral("/app/version"), asIs));
        // The clock is not advanced in this test, so a retry would leave the call pending and this
        // wait would run out. The error is the same NETWORK_ERROR as for a refused connection,
        // which is retried.
        QTRY_VERIFY_WITH_TIMEOUT(pending.done(), 10000);
        LUMORA_COMPARE_ERROR(pending.result().error(), networkError);
        QCOMPARE(clock.pendingTimers(), 0);
    }
    // The handshake fails before any HTTP is sent, so the queued replies stay unused and no
    // request, with its headers, reaches the server.
    QVERIFY(server.requests().isEmpty());
}

// If the root cannot be loaded, the client must refuse to connect. It must not fall back to other
// roots or go on without a check.
void TestApiClient::unloadableRootRefusesEveryRequest()
{
    VirtualClock clock;
    InMemorySecureStorage storage;
    FakeHttpsServer server;
    QTemporaryDir dir;
    const QString notPem = dir.filePath(QStringLiteral("ca.pem"));
    QFile file(notPem);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text has the markers of a PEM file, but no certificate can be loaded from it.
    file.write("-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n");
    file.close();

    // The second path names a file that was not created, so unreadable content and a missing file
    // are held to the same behaviour.
    for (const QString& caFile : {notPem, dir.filePath(QStringLiteral("missing.pem"))}) {
        // Registered before the client exists, so that a message logged during its construction is
        // matched as well. Each registration covers one message, and Qt Test fails the test if
        // that message does not come, so the error has to be logged for each client.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^No se pudo anclar el root de DigiCert: .+")));
        ApiClient client(storage, clock, {server.baseUrl(), caFile});
        PendingTask<Result<Json>> get(client.get<Json>(QStringLiteral("/app/version"), asIs));
        PendingTask<Result<void>> del(client.del(QStringLiteral("/devices/d")));
        QTRY_VERIFY_WITH_TIMEOUT(get.done() && del.done(), 10000);
        LUMORA_COMPARE_ERROR(get.result().error(), networkError);
        LUMORA_COMPARE_ERROR(del.result().error(), networkError);
    }
    QVERIFY(server.requests().isEmpty());
}

void TestApiClient::builtInRootIsDigiCertGlobalRootG2()
{
    const auto tls = CertificatePinning::configuration(std::nullopt);
    QVERIFY(tls.isSuccess());
    const QList<QSslCertificate> trusted = tls.data().caCertificates();
    // Exactly one root: with the system's roots beside it, certificates from other authorities
    // would be accepted too. The check also guards the calls to first() below.
    QCOMPARE(trusted.size(), 1);
    QCOMPARE(trusted.first().digest(QCryptographicHash::Sha256).toHex(':').toUpper(),
             QByteArray("CB:3C:CB:B7:60:31:E5:E0:13:8F:8D:D3:9A:23:F9:DE:47:FF:C3:5E:43:C1:14:4C:EA:27:D4:6A:5A:B1:CB:5F"));
    QCOMPARE(trusted.first().subjectInfo(QSslCertificate::CommonName), QStringList{"DigiCert Global Root G2"});

    // The resource is the file kept in the source tree.
    QFile source(QStringLiteral(LUMORA_SOURCE_DIR "/src/resources/digicert_global_root_g2.pem"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(QSslCertificate(source.readAll(), QSsl::Pem), trusted.first());
}

LUMORA_TEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
