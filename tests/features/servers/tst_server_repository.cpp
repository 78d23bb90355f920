// ServerRepositoryImpl over the real ApiClient: against a scripted server for the request and
// the decoding rules, and against lumora-devbackend for the demo list.
#include "core/network/api_client.h"
#include "dev_backend_process.h"
#include "fake_https_server.h"
#include "features/servers/data/server_repository_impl.h"
#include "in_memory_secure_storage.h"
#include "test_certificates.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QtTest>

using namespace lumora;
using test::FakeReply;

namespace {
// Checks the server list from the HTTP reply to the decoded records. The scripted tests queue one
// reply, call getServers and look at the result or at the request the server recorded. This struct
// bundles what they need, a new one for each test or row, so no queued reply or recorded request
// carries over. The last test builds the same client over a backend process instead, signs in and
// checks the order of the list it gets.
struct ScriptedBackend {
    test::FakeHttpsServer server;
    test::InMemorySecureStorage store;
    test::VirtualClock clock;
    // Members are built in the order they are declared, so the server, store and clock have to
    // stand above the client that uses them, and the client above the repository.
    ApiClient api{store, clock, ApiClientConfig{server.baseUrl(), test::TestCertificates::testCaFile()}};
    ServerRepositoryImpl servers{api};
};

const char* madrid = R"({"id": "s1", "name": "Madrid 1", "country_code": "ES", "country_name": "España",
                         "city": "Madrid", "load_percent": 12, "status": "online"})";
} // namespace

class TestServerRepository : public QObject {
    Q_OBJECT
private slots:
    void asksForTheSortKey()
    {
        ScriptedBackend b;
        // The reply is queued before the call, so it is ready when the request arrives.
        b.server.enqueue("GET", "/v1/servers", FakeReply::json(200, QByteArray("{\"data\": [") + madrid + "]}"));
        const auto result = QCoro::waitFor(b.servers.getServers("load"));
        QVERIFY(result.isSuccess());
        QCOMPARE(result.data().size(), 1);
        QCOMPARE(result.data().first().name, QString("Madrid 1"));
        // The argument "load" has to arrive as the sort parameter, with nothing else in the query.
        QCOMPARE(b.server.requests().first().query.query(), QString("sort=load"));
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: the request fails
        QTest::addColumn<QString>("code");
        // A null list is a success with 0 records, not an error.
        QTest::newRow("no list reads as empty") << QByteArray(R"({"data": null})") << 0 << QString();
        QTest::newRow("empty list") << QByteArray(R"({"data": []})") << 0 << QString();
        // The first element is valid and the second lacks most required keys. The call fails as a
        // whole instead of returning the one good record.
        QTest::newRow("one bad element spoils the list")
            << QByteArray("{\"data\": [") + madrid + R"(, {"id": "s2", "name": "x"}]})" << -1 << "INTERNAL_ERROR";
        QTest::newRow("load as text") << QByteArray("{\"data\": [") + QByteArray(madrid).replace("12", "\"12\"") + "]}"
                                      << -1 << "INTERNAL_ERROR";
    }
    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        ScriptedBackend b;
        b.server.enqueue("GET", "/v1/servers", FakeReply::json(200, body));
        const auto result = QCoro::waitFor(b.servers.getServers("load"));
        // Failing rows are judged by their error code alone; there is no list to count.
        if (count < 0) {
            QTEST(result.error().code, "code");
            return;
        }
        QVERIFY(result.isSuccess());
        QCOMPARE(result.data().size(), count);
    }

    void demoListAgainstTheDevBackend()
    {
        test::DevBackendProcess backend;
        QVERIFY2(backend.start(), qPrintable(backend.errorText()));
        test::InMemorySecureStorage store;
        // Starts the virtual clock at the present time, as this test talks to a separate process.
        test::VirtualClock clock(QDateTime::currentDateTimeUtc());
        ApiClient api(store, clock, ApiClientConfig{backend.baseUrl(), backend.caPath()});
        ServerRepositoryImpl servers(api);

        // Nothing has been put in the store yet, so the same call that succeeds further down is
        // refused first.
        QCOMPARE(QCoro::waitFor(servers.getServers("load")).error().code, QString("UNAUTHORIZED"));

        OrderedJson credentials = {{"email", "demo@lumoravpn.com"}, {"password", "demo1234"}};
        // The decoder hands the reply's data back unchanged, so the token can be picked out by
        // key.
        const auto signedIn = QCoro::waitFor(api.post<Json>("/auth/login", credentials, [](const Json& j) { return j; }));
        QVERIFY(signedIn.isSuccess());
        // The test stores the token itself, in the storage the client was built with. The next
        // getServers call depends on it.
        store.entries.insert("access_token", QString::fromStdString(signedIn.data()["access_token"].get<std::string>()));

        const auto listed = QCoro::waitFor(servers.getServers("load"));
        QVERIFY(listed.isSuccess());
        QVERIFY(listed.data().size() >= 2);
        // Online servers come by load, the unusable ones after them.
        bool offlineSeen = false;
        // Starts below zero so that a first online server with load 0 passes the comparison.
        double lastLoad = -1;
        for (const ServerDto& server : listed.data()) {
            if (!server.isOnline()) {
                offlineSeen = true;
                continue;
            }
            // Once an offline server has been seen, a later online one breaks the order; the
            // message shows which record it was.
            QVERIFY2(!offlineSeen, qPrintable(server.toString()));
            QVERIFY(server.loadPercent >= lastLoad);
            lastLoad = server.loadPercent;
        }
        // Without an offline server in the list the loop could not have tested that rule, so one
        // is required.
        QVERIFY(offlineSeen);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestServerRepository)
#include "tst_server_repository.moc"
