/*
 * Drives the LUMORA_API_BASE and LUMORA_API_CA overrides through fromEnvironment() and then uses
 * the resulting configuration for real requests. One backend process, started in initTestCase(),
 * is shared by the tests, and cleanup() keeps an override from carrying over into the next one.
 * The start-up log is the second thing observed, since accepted and ignored overrides both leave a
 * line there. Qt Test runs the slots in declaration order, so the production case looks at the log
 * before the other tests have set an override.
 */
#include "core/network/api_client.h"
#include "dev_backend_process.h"
#include "in_memory_secure_storage.h"
#include "pending_task.h"
#include "test_compare.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {
} // namespace

// The development overrides, end to end against a real lumora-devbackend process.
class TestApiClientConfig : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void productionWithoutOverrides();
    void overridesReachTheDevelopmentBackend();
    void plainHttpOverrideIsIgnored_data();
    void plainHttpOverrideIsIgnored();
    void builtInRootRejectsTheDevelopmentCa();

private:
    QString startupLogText() const;

    QTemporaryDir _temp;
    // Declared after _temp and therefore destroyed before it, while the directory still exists.
    DevBackendProcess _backend;
};

void TestApiClientConfig::initTestCase()
{
    // The start-up log lives in the temporary directory; give it one of ours.
    QVERIFY(_temp.isValid());
    qputenv("TMPDIR", _temp.path().toUtf8());
    QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
}

// Qt Test calls this after each test function and each data row, including failed ones.
void TestApiClientConfig::cleanup()
{
    qunsetenv("LUMORA_API_BASE");
    qunsetenv("LUMORA_API_CA");
}

// A log that cannot be opened reads as empty: the check for absent text then passes, while the
// checks for an expected line fail.
QString TestApiClientConfig::startupLogText() const
{
    QFile log(_temp.filePath(QStringLiteral("lumora_startup.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

void TestApiClientConfig::productionWithoutOverrides()
{
    const ApiClientConfig config = ApiClientConfig::fromEnvironment();
    QCOMPARE(config.baseUrl, ApiClientConfig::productionBaseUrl());
    QCOMPARE(config.baseUrl.scheme(), QStringLiteral("https"));
    QVERIFY(!config.caFile);
    QVERIFY(!startupLogText().contains(QStringLiteral("LUMORA_API")));
}

void TestApiClientConfig::overridesReachTheDevelopmentBackend()
{
    // The variable gets one slash more than the URL expected below, so the comparison holds only
    // if fromEnvironment() drops it.
    qputenv("LUMORA_API_BASE", _backend.baseUrl().toString().toUtf8() + "/");
    qputenv("LUMORA_API_CA", _backend.caPath().toUtf8());
    const ApiClientConfig config = ApiClientConfig::fromEnvironment();
    QCOMPARE(config.baseUrl, _backend.baseUrl());
    QCOMPARE(config.caFile, std::optional(_backend.caPath()));
    const QString log = startupLogText();
    QVERIFY2(log.contains(QStringLiteral("LUMORA_API_BASE override: ") + _backend.baseUrl().toString()), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("LUMORA_API_CA override: pinned root read from ") + _backend.caPath()),
             qPrintable(log));

    VirtualClock clock;
    InMemorySecureStorage storage;
    ApiClient client(storage, clock, config);
    PendingTask<Result<Json>> version(client.get<Json>(QStringLiteral("/app/version"), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(version.done(), 10000);
    QVERIFY2(version.result().isSuccess(), failureText(version.result()).constData());
    QVERIFY(version.result().data().at("latest_version").is_string());
    QVERIFY(version.result().data().at("mandatory").is_boolean());

    OrderedJson body = OrderedJson::object();
    body["refresh_token"] = "never-issued";
    PendingTask<Result<Json>> refresh(client.post<Json>(QStringLiteral("/auth/refresh"), body, asIs));
    QTRY_VERIFY_WITH_TIMEOUT(refresh.done(), 10000);
    QCOMPARE(refresh.result().error().code, QStringLiteral("INVALID_REFRESH_TOKEN"));
}

void TestApiClientConfig::plainHttpOverrideIsIgnored_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("http") << "http://127.0.0.1:8443";
    QTest::newRow("no scheme") << "127.0.0.1:8443";
    // Has the right scheme, so a check of the scheme alone would let it through.
    QTest::newRow("no host") << "https://";
}

void TestApiClientConfig::plainHttpOverrideIsIgnored()
{
    QFETCH(QString, base);
    qputenv("LUMORA_API_BASE", base.toUtf8());
    QCOMPARE(ApiClientConfig::fromEnvironment().baseUrl, ApiClientConfig::productionBaseUrl());
    QVERIFY(startupLogText().contains(QStringLiteral("LUMORA_API_BASE ignored (not an https URL): ") + base));
}

void TestApiClientConfig::builtInRootRejectsTheDevelopmentCa()
{
    VirtualClock clock;
    InMemorySecureStorage storage;
    // Built by hand with the address that works in the override test but no CA file, so the
    // missing pinned root is what makes the request fail.
    ApiClient client(storage, clock, {_backend.baseUrl(), std::nullopt});
    PendingTask<Result<Json>> version(client.get<Json>(QStringLiteral("/app/version"), asIs));
    QTRY_VERIFY_WITH_TIMEOUT(version.done(), 10000);
    QCOMPARE(version.result().error().code, QStringLiteral("NETWORK_ERROR"));
}

LUMORA_TEST_GUILESS_MAIN(TestApiClientConfig)
#include "tst_api_client_config.moc"
