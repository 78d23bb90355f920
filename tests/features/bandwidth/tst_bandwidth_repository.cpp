// BandwidthRepositoryImpl over the real ApiClient: a scripted server for the request and the
// decoding failures, lumora-devbackend for the demo users' usage.
#include "core/network/api_client.h"
#include "dev_backend_process.h"
#include "fake_https_server.h"
#include "features/bandwidth/data/bandwidth_repository_impl.h"
#include "in_memory_secure_storage.h"
#include "test_certificates.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QtTest>

using namespace lumora;
using test::FakeReply;

namespace {
// Declaration order matters here. The server has to exist before api asks it for its base URL, and
// store and clock come before the client built on them. Destruction runs in reverse, so the
// repository and the client go before what they were given.
struct ScriptedBackend {
    test::FakeHttpsServer server;
    test::InMemorySecureStorage store;
    test::VirtualClock clock;
    ApiClient api{store, clock, ApiClientConfig{server.baseUrl(), test::TestCertificates::testCaFile()}};
    BandwidthRepositoryImpl usage{api};
};
} // namespace

class TestBandwidthRepository : public QObject {
    Q_OBJECT
private slots:
    void replies_data()
    {
        // The body is the whole reply, with the payload wrapped in "data". For rows with an error
        // code the gbUsed column is a filler that replies() does not reach.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code"); // empty: success
        QTest::addColumn<double>("gbUsed");
        QTest::newRow("usage") << QByteArray(R"({"data": {"gb_used": 2.25, "data_cap_mb": 10240}})") << QString() << 2.25;
        // A null payload counts as a success holding the default record, the same result as an
        // empty object, so gbUsed is 0.
        QTest::newRow("no data reads as nothing used") << QByteArray(R"({"data": null})") << QString() << 0.0;
        QTest::newRow("mistyped value") << QByteArray(R"({"data": {"is_throttled": "no"}})") << "INTERNAL_ERROR" << 0.0;
    }
    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        ScriptedBackend b;
        // The reply is queued before the call because waitFor blocks here, running an event loop
        // until the coroutine has finished.
        b.server.enqueue("GET", "/v1/bandwidth/usage", FakeReply::json(200, body));
        const auto result = QCoro::waitFor(b.usage.getUsage());
        // One call must cause exactly one request; a hidden retry or a second fetch would make
        // this 2.
        QCOMPARE(b.server.requests().size(), 1);
        QCOMPARE(b.server.requests().first().method, QByteArray("GET"));
        if (!code.isEmpty()) {
            QCOMPARE(result.error().code, code);
            return;
        }
        QVERIFY(result.isSuccess());
        QTEST(result.data().gbUsed, "gbUsed");
    }

    void backendErrorPassesThrough()
    {
        ScriptedBackend b;
        // The status is an error and the body carries its own code and message. Both must reach
        // the caller as sent, unlike a payload that fails to decode, which becomes INTERNAL_ERROR.
        b.server.enqueue("GET", "/v1/bandwidth/usage",
                         FakeReply::json(403, R"({"error": {"code": "FORBIDDEN", "message": "Sin acceso"}})"));
        const auto result = QCoro::waitFor(b.usage.getUsage());
        QCOMPARE(result.error().code, QString("FORBIDDEN"));
        QCOMPARE(result.error().message, QString("Sin acceso"));
    }

    void demoUsersAgainstTheDevBackend_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("throttled");
        QTest::addColumn<bool>("capped");
        QTest::addColumn<bool>("used");
        QTest::newRow("capped") << "demo@lumoravpn.com" << false << true << true;
        QTest::newRow("throttled") << "throttled@lumoravpn.com" << true << true << true;
        QTest::newRow("unlimited") << "admin@lumoravpn.com" << false << false << true;
    }
    void demoUsersAgainstTheDevBackend()
    {
        QFETCH(QString, email);
        // A process id of 0 means the backend is not running. The first row starts it and later
        // rows reuse it, which saves a start for each user.
        if (!_backend.process().processId())
            QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
        test::InMemorySecureStorage store;
        // The backend is a separate process that does not share the virtual clock, so the client's
        // clock is set to the real time.
        test::VirtualClock clock(QDateTime::currentDateTimeUtc());
        ApiClient api(store, clock, ApiClientConfig{_backend.baseUrl(), _backend.caPath()});
        BandwidthRepositoryImpl usage(api);

        OrderedJson credentials = {{"email", email.toStdString()}, {"password", "demo1234"}};
        // The decoder hands the JSON back unchanged, because the test needs only the token from
        // the login reply.
        const auto signedIn = QCoro::waitFor(api.post<Json>("/auth/login", credentials, [](const Json& j) { return j; }));
        QVERIFY(signedIn.isSuccess());
        // The test itself places the token in the store that the client was built on, and does so
        // before getUsage() so that the usage request can be made as the signed-in user.
        store.entries.insert("access_token", QString::fromStdString(signedIn.data()["access_token"].get<std::string>()));

        const auto read = QCoro::waitFor(usage.getUsage());
        QVERIFY(read.isSuccess());
        QTEST(read.data().isThrottled, "throttled");
        // A cap in either unit counts as capped, so the unlimited user must have both fields
        // absent.
        QTEST(read.data().dataCapGb.has_value() || read.data().dataCapMb.has_value(), "capped");
        QTEST(read.data().bytesUsed > 0, "used");
    }

private:
    // Held by the test object and not by the test function, so one process outlives the separate
    // data rows.
    test::DevBackendProcess _backend;
};

LUMORA_TEST_GUILESS_MAIN(TestBandwidthRepository)
#include "tst_bandwidth_repository.moc"
