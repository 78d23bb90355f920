/*
 * Checks how an outdated client is detected and blocked, from comparing two version strings up to
 * the gate that closes over the application. Harness builds a ServiceContainer on a fake HTTPS
 * server, with the running version, the clock and the URL opener under the test's control. The
 * check tests send one scripted reply through updateServiceProvider, while the gate tests observe
 * appUpdateProvider, which asks again every 24 hours of virtual time. Replies are queued before
 * check() or start() is called, and network waits run in real time even though the clock does not.
 */
#include "core/di/async_value.h"
#include "core/di/service_container.h"
#include "core/network/api_client.h"
#include "core/platform/package_info.h"
#include "features/update/domain/update_service.h"
#include "features/update/presentation/update_gate.h"
#include "test_program.h"

#include "fake_https_server.h"
#include "fake_url_opener.h"
#include "in_memory_secure_storage.h"
#include "virtual_clock.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {
// Stands in for the platform's package information with a version chosen by the test. An empty
// optional models a platform that can give none.
class FixedPackageInfo final : public PackageInfoSource {
public:
    explicit FixedPackageInfo(std::optional<QString> version) : _version(std::move(version)) {}
    std::optional<PackageInfo> packageInfo() const override
    {
        if (!_version)
            return std::nullopt;
        return PackageInfo{"LumoraVPN", *_version, "15"};
    }

private:
    std::optional<QString> _version;
};

const QString versionPath = QStringLiteral("/v1/app/version");

// Wraps `data` in the envelope that the backend uses; the argument must be a complete JSON value.
FakeReply versionReply(const QByteArray& data) { return FakeReply::json(200, "{\"data\":" + data + "}"); }

// A container whose backend is the fake server and whose time is virtual.
struct Harness {
    // Members are destroyed in reverse order, so the container goes first, while the server, clock
    // and opener it uses still exist. Keep it last.
    FakeHttpsServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    std::unique_ptr<ServiceContainer> container;

    explicit Harness(QString runningVersion = "1.2.0")
    {
        // The variables are set before the container is built so that it finds the fake server and
        // its test certificate. They belong to the whole process, so two Harness objects must not
        // overlap.
        qputenv("LUMORA_API_BASE", server.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", TestCertificates::testCaFile().toUtf8());
        PlatformServices platform;
        // The harness keeps its own share of the clock and the opener, which lets a test advance
        // the time and read the opened addresses afterwards.
        platform.clock = clock;
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        platform.packageInfo = std::make_shared<FixedPackageInfo>(runningVersion);
        platform.urlOpener = opener;
        container = std::make_unique<ServiceContainer>(std::move(platform));
    }
    ~Harness()
    {
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
    }
};

// During a repeated check the value keeps its last outcome and is merely marked as refreshing, so
// looking at the status alone would return too early. Gives false after 10 seconds of real time.
bool settled(AsyncValue& value)
{
    return QTest::qWaitFor([&] { return value.status() != AsyncValue::Loading && !value.refreshing(); }, 10000);
}
} // namespace

class TestUpdateService : public QObject {
    Q_OBJECT
private slots:
    // The comparison is strict: equal versions are not older. Three components count, each as a
    // number.
    void isOlder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("older");
        QTest::newRow("patch below") << "1.2.0" << "1.2.1" << true;
        QTest::newRow("minor below") << "1.2.0" << "1.3.0" << true;
        QTest::newRow("equal") << "1.2.0" << "1.2.0" << false;
        QTest::newRow("newer") << "1.3.0" << "1.2.9" << false;
        // Both sides are cut to 2.0.0, so neither build number nor pre-release tag makes one
        // older.
        QTest::newRow("build and pre-release cut") << "2.0.0+15" << "2.0.0-beta" << false;
        // As numbers 10 is above 9; compared as text, "10" would sort below "9" and the result
        // would flip.
        QTest::newRow("numeric, not text") << "1.10.0" << "1.9.9" << false;
        QTest::newRow("fourth component ignored") << "1.2.3.1" << "1.2.3.9" << false;
        QTest::newRow("missing components are 0") << "1.2" << "1.2.0" << false;
        QTest::newRow("missing below") << "1" << "1.0.1" << true;
        QTest::newRow("spaces trimmed") << " 1 . 2 . 0" << "1.2.1" << true;
        // Read as 1.0.5, which is below 1.0.6.
        QTest::newRow("non-number counts as 0") << "1.x.5" << "1.0.6" << true;
        QTest::newRow("empty") << "" << "0.0.1" << true;
        // The cut falls at the "-", which comes first, and leaves 3.0.0 on both sides.
        QTest::newRow("cut at first + or -") << "3.0.0-rc+1" << "3.0.0" << false;
    }
    void isOlder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, older);
        QCOMPARE(UpdateService::_isOlder(a, b), older);
    }

    // An update is required when the running version is below min_supported and `mandatory` is not
    // false. A missing or null `mandatory` counts as true, so a backend that leaves it out still
    // blocks old clients.
    void check_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("required");
        QTest::newRow("mandatory absent counts as mandatory") << "1.2.0" << QByteArray("{\"min_supported\":\"1.2.1\"}") << true;
        QTest::newRow("mandatory null counts as mandatory") << "1.2.0" << QByteArray("{\"min_supported\":\"1.2.1\",\"mandatory\":null}") << true;
        // 1.2.0 is below 1.3.0, yet the explicit false lifts the requirement.
        QTest::newRow("not mandatory") << "1.2.0" << QByteArray("{\"min_supported\":\"1.3.0\",\"mandatory\":false}") << false;
        // latest_version plays no part in the decision: 1.2.0 meets the minimum 1.0.0, however far
        // behind 9.0.0 it is.
        QTest::newRow("optional update only") << "1.2.0" << QByteArray("{\"latest_version\":\"9.0.0\",\"min_supported\":\"1.0.0\"}") << false;
        QTest::newRow("equal after cutting") << "2.0.0+15" << QByteArray("{\"min_supported\":\"2.0.0-beta\"}") << false;
        QTest::newRow("empty payload") << "1.2.0" << QByteArray("{}") << false;
    }
    void check()
    {
        QFETCH(QString, running);
        QFETCH(QByteArray, payload);
        QFETCH(bool, required);
        Harness harness(running);
        harness.server.enqueue("GET", versionPath, versionReply(payload));
        // waitFor runs an event loop until the coroutine has finished, so the result can be
        // checked in a straight line.
        const auto info = QCoro::waitFor(harness.container->updateServiceProvider().check());
        QVERIFY(info.has_value());
        QCOMPARE(info->required, required);
        // The version is reported uncut, for example "2.0.0+15"; cutting serves the comparison
        // alone.
        QCOMPARE(info->currentVersion, running);
        // value(0) yields an empty request if none arrived, so the test fails on the comparison
        // below instead of reading past the end.
        const RecordedRequest request = harness.server.requestsTo(versionPath).value(0);
        QCOMPARE(request.query.queryItemValue("platform"), UpdateService::platformName());
    }

    void checkGivesNoneOnFailure_data()
    {
        QTest::addColumn<QList<FakeReply>>("replies");
        QTest::newRow("backend error") << QList<FakeReply>{FakeReply::json(404, "{\"error\":{\"code\":\"NOT_FOUND\",\"message\":\"x\"}}")};
        // min_supported is the number 9 where a string is expected, so the payload cannot be read
        // although the HTTP status is 200.
        QTest::newRow("wrong type") << QList<FakeReply>{versionReply("{\"min_supported\":9}")};
    }
    void checkGivesNoneOnFailure()
    {
        QFETCH(QList<FakeReply>, replies);
        Harness harness;
        harness.server.enqueue("GET", versionPath, replies);
        // Both kinds of failure come back as an empty optional and not as an exception, so callers
        // need no handler for them.
        QCOMPARE(QCoro::waitFor(harness.container->updateServiceProvider().check()), std::nullopt);
    }

    // Four replies for four daily checks of version 1.2.0: minimum 1.3.0 closes the gate, 1.0.0
    // opens it, a 404 leaves it open, and 1.2.5 closes it again.
    void gateFollowsLatestOutcomeAndRepeatsDaily()
    {
        Harness harness("1.2.0");
        harness.server.enqueue("GET", versionPath,
                               QList<FakeReply>{versionReply("{\"latest_version\":\"1.3.0\",\"min_supported\":\"1.3.0\",\"url\":\"https://dl.example/lumora\"}"),
                                                versionReply("{\"latest_version\":\"1.3.0\",\"min_supported\":\"1.0.0\"}"),
                                                FakeReply::json(404, "{\"error\":{\"code\":\"NOT_FOUND\",\"message\":\"x\"}}"),
                                                versionReply("{\"min_supported\":\"1.2.5\"}")});
        AsyncValue& updates = harness.container->appUpdateProvider();
        UpdateGate gate(updates, harness.container->urlOpener());
        QVERIFY(!gate.required());
        QCOMPARE(updates.observers(), 0); // open, and nothing asked, until started
        gate.start();
        QVERIFY(settled(updates));
        QVERIFY(gate.required());
        QCOMPARE(gate.info().latest.latestVersion, "1.3.0");

        // One second short of a day must send nothing; the second added below completes the 24
        // hours and triggers the repeat.
        harness.clock->advance(24h - 1s); // not yet
        QCOMPARE(harness.server.requestsTo(versionPath).size(), 1);
        harness.clock->advance(1s);
        QVERIFY(QTest::qWaitFor([&] { return !gate.required(); }, 10000)); // the minimum is met now
        QCOMPARE(harness.server.requestsTo(versionPath).size(), 2);

        harness.clock->advance(24h); // a failed check gives no information: still open
        // Waits for the third request before asking whether the value has settled; otherwise the
        // outcome of the second check could be taken for that of the third.
        QVERIFY(QTest::qWaitFor([&] { return harness.server.requestsTo(versionPath).size() == 3; }, 10000));
        QVERIFY(settled(updates));
        QVERIFY(!gate.required());

        harness.clock->advance(24h);
        QVERIFY(QTest::qWaitFor([&] { return gate.required(); }, 10000));
    }

    void downloadOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://dl.example/lumora.dmg" << true;
        QTest::newRow("http") << "http://dl.example/lumora" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("malformed") << "https://exa mple/%zz" << false;
        QTest::newRow("file") << "file:///usr/bin/xterm" << false;
        QTest::newRow("custom scheme") << "lumoravpn://redeem/X" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "/download" << false;
    }
    void downloadOpensOnlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        Harness harness("1.0.0");
        const QByteArray payload = QByteArray("{\"min_supported\":\"2.0.0\",\"url\":") + QByteArray("\"") + url.toUtf8() + "\"}";
        harness.server.enqueue("GET", versionPath, versionReply(payload));
        UpdateGate gate(harness.container->appUpdateProvider(), harness.container->urlOpener());
        gate.start();
        // The address arrives with the version reply, so openDownload() is called once the gate is
        // closed. Minimum 2.0.0 against 1.0.0 makes that happen in every row.
        QVERIFY(QTest::qWaitFor([&] { return gate.required(); }, 10000));
        gate.openDownload();
        // Checked without waiting, as openDownload() hands the address over before it returns.
        QCOMPARE(harness.opener->opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(harness.opener->opened.first(), QUrl(url));
    }
};

LUMORA_TEST_MAIN(TestUpdateService)
#include "tst_update_service.moc"
