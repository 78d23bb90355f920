/*
 * Checks how the API client repeats failed calls, using replies queued on the fixture's server and
 * waits measured on the fixture's clock. A test queues one reply per expected attempt, starts the
 * call, lets runAttempts() carry it through the attempts, and then examines the result and the
 * recorded requests. The replies have to be queued before the call starts, as the first attempt
 * already takes one.
 */
#include "api_client_fixture.h"
#include "pending_task.h"
#include "test_compare.h"
#include "test_program.h"

#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
} // namespace

class TestRetryInterceptor : public QObject {
    Q_OBJECT

private slots:
    void retriesEveryMethodAfterOneTwoFourSeconds_data();
    void retriesEveryMethodAfterOneTwoFourSeconds();
    void retryStopsAtFirstSuccess();
};

void TestRetryInterceptor::retriesEveryMethodAfterOneTwoFourSeconds_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("GET") << QByteArray("GET");
    QTest::newRow("POST") << QByteArray("POST");
    QTest::newRow("DELETE") << QByteArray("DELETE");
}

void TestRetryInterceptor::retriesEveryMethodAfterOneTwoFourSeconds()
{
    QFETCH(QByteArray, method);
    ApiClientFixture f;
    // Four replies serve the first attempt and its three retries; the waits of 1, 2 and 4 seconds
    // lie between them.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // The attempt number goes into the message, so the final error shows which reply it came
        // from: "attempt 4" proves that the last one is reported and not the first.
        const QByteArray body = R"({"error": {"code": "BUSY", "message": "attempt )" + QByteArray::number(attempt) + "\"}}";
        f.server.enqueue(method, "/v1/devices/d", FakeReply::json(503, body));
    }

    const QDateTime start = f.clock.now();
    // get() and post() give a Result<Json> and del() a Result<void>, so two task types are needed.
    // One of the two optionals is filled per row, and the later lines choose by whether withValue
    // is set.
    std::optional<PendingTask<Result<Json>>> withValue;
    std::optional<PendingTask<Result<void>>> withoutValue;
    if (method == "GET")
        withValue.emplace(f.client.get<Json>(QStringLiteral("/devices/d"), asIs));
    else if (method == "POST")
        withValue.emplace(f.client.post<Json>(QStringLiteral("/devices/d"), OrderedJson::object(), asIs));
    else
        withoutValue.emplace(f.client.del(QStringLiteral("/devices/d")));
    QVERIFY(f.runAttempts(4));
    QTRY_VERIFY_WITH_TIMEOUT(withValue ? withValue->done() : withoutValue->done(), 10000);

    // The last attempt's error, after 1 + 2 + 4 seconds of waiting.
    const AppError error = withValue ? withValue->result().error() : withoutValue->result().error();
    LUMORA_COMPARE_ERROR(error, (AppError{"BUSY", "attempt 4", std::nullopt}));
    // A further wait after the last attempt would show up here as more than 7000 ms.
    QCOMPARE(start.msecsTo(f.clock.now()), 7000);
    QCOMPARE(f.server.requests().size(), 4);
    for (const RecordedRequest& request : f.server.requests())
        QCOMPARE(request.method, method);
    // A timer left over would mean that something is still scheduled after the call has reported
    // its result.
    QCOMPARE(f.clock.pendingTimers(), 0);
}

void TestRetryInterceptor::retryStopsAtFirstSuccess()
{
    ApiClientFixture f;
    // The 502 answers the first attempt and the 200 the second, so the order of these two lines is
    // the scenario.
    f.server.enqueue("POST", "/v1/connect", FakeReply::json(502, {}));
    f.server.enqueue("POST", "/v1/connect", FakeReply::json(200, R"({"data": {"server": "s1"}})"));

    OrderedJson body = OrderedJson::object();
    body["device_id"] = "d";
    PendingTask<Result<Json>> call(f.client.post<Json>(QStringLiteral("/connect"), body, asIs));
    QVERIFY(f.runAttempts(2));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    QVERIFY2(call.result().isSuccess(), failureText(call.result()).constData());
    // The caller gets the content of "data", without the envelope around it.
    LUMORA_COMPARE_JSON(call.result().data(), (Json{{"server", "s1"}}));
    // The repeated request is the same request.
    QCOMPARE(f.server.requests()[1].body, f.server.requests()[0].body);
    QCOMPARE(f.server.requests().size(), 2);
}

LUMORA_TEST_GUILESS_MAIN(TestRetryInterceptor)
#include "tst_retry_interceptor.moc"
