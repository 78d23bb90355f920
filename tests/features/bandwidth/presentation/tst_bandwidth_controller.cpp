// The data-usage screen without rendering: meter, banners and details from the usage record,
// and the registry entry's reload every 60 s while the screen is shown (real HTTPS on loopback,
// virtual time).
#include "core/di/service_container.h"
#include "core/router/app_router.h"
#include "features/bandwidth/presentation/bandwidth_controller.h"
#include "test_program.h"

#include "fake_https_server.h"
#include "in_memory_secure_storage.h"
#include "test_certificates.h"
#include "virtual_clock.h"

#include <QTest>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {
// Drives BandwidthController from usage records and checks the texts, colours and flags it derives
// from them. The table tests and the retry test hand it a single AsyncValue through setUsage,
// whose loader answers from a field the test can change. The last two tests go through setServices
// instead, where a real request feeds the shared registry entry and a virtual clock triggers the
// reloads. Records arrive asynchronously on both ways, so each test waits for a status or a text
// before it reads the rest.
BandwidthUsageDto usage(const QString& json)
{
    return BandwidthUsageDto::fromJson(Json::parse(json.toStdString()));
}

// A registry entry holding one record (or failing), answered at once.
struct Entry {
    // Looked at on every build, so a test can change the outcome between two loads. While it is
    // empty the load fails with NETWORK_ERROR.
    std::optional<BandwidthUsageDto> record;
    int builds = 0;
    // The loader captures the address of this Entry, so an Entry must stay where it was created.
    // Copying or moving it would leave the loader pointing at the old one.
    AsyncValue value{[this]() -> QCoro::Task<Result<QVariant>> {
                         ++builds;
                         if (!record)
                             co_return Failure{AppError{"NETWORK_ERROR", "Sin conexión", {}}};
                         co_return Success(QVariant::fromValue(*record));
                     },
                     AsyncValue::Lifetime::autoDispose};
};

// A registry whose API client talks to a scripted HTTPS server, on a virtual clock.
struct Registry {
    FakeHttpsServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<ServiceContainer> services;

    Registry()
    {
        // The container takes no address as an argument, so the server's address and its CA file
        // go in through the environment, and both are set before it is built.
        qputenv("LUMORA_API_BASE", server.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", TestCertificates::testCaFile().toUtf8());
        PlatformServices platform;
        // The clock is shared, not handed over: the registry keeps its own pointer so that tests
        // can advance the time and count pending timers.
        platform.clock = clock;
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        services = std::make_unique<ServiceContainer>(std::move(platform));
    }
    // The services go first, while the server and the clock still exist. The variables belong to
    // the whole process, so they are removed for the next test, and two registries alive at once
    // would overwrite each other's address.
    ~Registry()
    {
        services.reset();
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
    }
    int fetches() const { return int(server.requestsTo("/v1/bandwidth/usage").size()); }
    // Queues one answer, wrapped in the data envelope. A held answer stays at the server until
    // releaseHeld, which lets a test act while the request is under way.
    void reply(const QByteArray& data, bool held = false)
    {
        FakeReply r = FakeReply::json(200, "{\"data\": " + data + "}");
        r.held = held;
        server.enqueue("GET", "/v1/bandwidth/usage", r);
    }
};
} // namespace

class TestBandwidthController : public QObject {
    Q_OBJECT
private slots:
    // A colour starts exactly at its limit: 50, 75 and 90 already show the next one. The colour
    // follows the unrounded value, so 49.9 reads "50%" and is still green. Values outside 0 to 100
    // are clamped, so 120 fills the meter and shows "100%".
    void meter_data()
    {
        QTest::addColumn<double>("percentage");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        const QColor green("#4CAF50"), amber("#FFC107"), deepOrange("#FF5722"), red("#E53935");
        QTest::newRow("0") << 0.0 << 0.0 << "0%" << green;
        QTest::newRow("below 0") << -5.0 << 0.0 << "0%" << green;
        QTest::newRow("49.9") << 49.9 << 49.9 << "50%" << green;
        QTest::newRow("50") << 50.0 << 50.0 << "50%" << amber;
        QTest::newRow("74.9") << 74.9 << 74.9 << "75%" << amber;
        QTest::newRow("75") << 75.0 << 75.0 << "75%" << deepOrange;
        QTest::newRow("89.9") << 89.9 << 89.9 << "90%" << deepOrange;
        QTest::newRow("90") << 90.0 << 90.0 << "90%" << red;
        QTest::newRow("above 100") << 120.0 << 100.0 << "100%" << red;
    }
    void meter()
    {
        QFETCH(double, percentage);
        // Declared before the screen because locals are destroyed in reverse order: the screen is
        // given a pointer to this entry's value and has to go first.
        Entry entry;
        // arg writes 50.0 as 50, so the whole percentages arrive as JSON integers and also check
        // that the reader accepts them for a real number.
        entry.record = usage(QString(R"({"percentage_used": %1})").arg(percentage));
        BandwidthController screen;
        screen.setUsage(&entry.value);
        QTRY_COMPARE(screen.status(), int(AsyncValue::Data));
        QTEST(screen.percent(), "shown");
        QTEST(screen.percentText(), "text");
        QTEST(screen.meterColor(), "colour");
    }

    void usageLine_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing known") << "{}" << "0 MB usados";
        // Below 1 GB the amount is shown in MB at 1024 per GB: 0.5 * 1024 = 512.
        QTest::newRow("half a gigabyte") << R"({"gb_used": 0.5})" << "512 MB usados";
        QTest::newRow("whole gigabytes") << R"({"gb_used": 2.0})" << "2 GB usados";
        // 2.25 is exact in binary, so this is a true tie. Rounding half to even would give 2.2.
        QTest::newRow("rounded half up") << R"({"gb_used": 2.25})" << "2.3 GB usados";
        // Both caps are present and differ, to show which one is used: 10240 / 1024 = 10 GB, not
        // the 50 from data_cap_gb.
        QTest::newRow("cap in MB wins") << R"({"gb_used": 2.25, "data_cap_gb": 50, "data_cap_mb": 10240})"
                                        << "2.3 GB de 10 GB";
        QTest::newRow("small MB cap") << R"({"gb_used": 0.25, "data_cap_mb": 500})" << "256 MB de 500 MB";
        QTest::newRow("cap in GB only") << R"({"gb_used": 1, "data_cap_gb": 50})" << "1 GB de 50 GB";
    }
    void usageLine()
    {
        QFETCH(QString, json);
        Entry entry;
        entry.record = usage(json);
        BandwidthController screen;
        screen.setUsage(&entry.value);
        QTRY_COMPARE(screen.status(), int(AsyncValue::Data));
        QTEST(screen.usageLine(), "line");
    }

    // A speed of -1 stands for none known, and its text is then empty. noUsage goes by bytes_used:
    // the third row has 5 bytes and a used amount of "0.0 GB", yet does not count as unused.
    void bannersAndDetails_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("throttled");
        QTest::addColumn<int>("mbps");
        QTest::addColumn<bool>("noUsage");
        QTest::addColumn<QStringList>("details"); // period, used, limit, speed, days, projection
        QTest::newRow("empty object")
            << "{}" << false << -1 << true << QStringList{"—", "0.0 GB", "", "", "0", ""};
        QTest::newRow("throttled with a speed")
            << R"({"period": "2026-12", "bytes_used": 5, "gb_used": 10.44, "data_cap_mb": 10240, "is_throttled": true,
                   "current_bandwidth_mbps": 2, "days_remaining": 9, "projected_usage_gb": 14.05})"
            << true << 2 << false << QStringList{"2026-12", "10.4 GB", "", "2 Mbps", "9", "14.1 GB"};
        QTest::newRow("throttled without a speed")
            << R"({"bytes_used": 5, "is_throttled": true, "data_cap_gb": 5})"
            << true << -1 << false << QStringList{"—", "0.0 GB", "5 GB", "", "0", ""};
        // Speeds switch units at 1000, not at 1024 as data amounts do: 1500 / 1000 = 1.5 Gbps,
        // while 999 in the next row stays in Mbps.
        QTest::newRow("fast links")
            << R"({"bytes_used": 5, "gb_used": 2.25, "current_bandwidth_mbps": 1500})"
            << false << 1500 << false << QStringList{"—", "2.3 GB", "", "1.5 Gbps", "0", ""};
        QTest::newRow("999 Mbps") << R"({"bytes_used": 5, "current_bandwidth_mbps": 999})"
                                  << false << 999 << false << QStringList{"—", "0.0 GB", "", "999 Mbps", "0", ""};
    }
    void bannersAndDetails()
    {
        QFETCH(QString, json);
        Entry entry;
        entry.record = usage(json);
        BandwidthController screen;
        screen.setUsage(&entry.value);
        QTRY_COMPARE(screen.status(), int(AsyncValue::Data));
        QTEST(screen.throttled(), "throttled");
        QTEST(screen.throttleMbps(), "mbps");
        QTEST(screen.noUsage(), "noUsage");
        // The list is built in the order of the details column. The outer parentheses keep its
        // commas from being read as separate macro arguments.
        QTEST((QStringList{screen.period(), screen.dataUsed(), screen.dataLimit(), screen.currentSpeed(),
                           screen.daysRemaining(), screen.projectedUsage()}),
              "details");
    }

    // The entry starts without a record, so the first load fails. The record is filled in before
    // retry, and the second load then finds it.
    void errorAndRetry()
    {
        Entry entry;
        BandwidthController screen;
        screen.setUsage(&entry.value);
        QTRY_COMPARE(screen.status(), int(AsyncValue::Error));
        entry.record = usage(R"({"gb_used": 1})");
        QList<int> shown;
        // Connected before retry so that the first change is caught. The list keeps the status at
        // each signal, since the final status alone would not show whether Loading came in
        // between.
        connect(&screen, &BandwidthController::changed, &screen, [&] { shown << screen.status(); });
        screen.retry();
        QTRY_COMPARE(screen.status(), int(AsyncValue::Data));
        QCOMPARE(shown.value(0), int(AsyncValue::Loading)); // progress first, not the old error
        // One build for the first load and one for the retry; a higher count would mean that a
        // single retry loads more than once.
        QCOMPARE(entry.builds, 2);
    }

    // The plans page has to be pushed onto the usage page, not put in its place. The location
    // alone would look the same in both cases, so the pop is what tells them apart.
    void upgradeOpensThePlansOnTop()
    {
        AppRouter router([](const QString&) { return std::optional<QString>(); }, UserRole::user);
        router.go("/account/bandwidth");
        BandwidthController screen;
        screen.setRouter(&router);
        screen.upgrade();
        QCOMPARE(router.location(), "/account/plans");
        router.pop();
        QCOMPARE(router.location(), "/account/bandwidth");
    }

    void reloadsEveryMinuteWhileShown()
    {
        Registry registry;
        registry.reply(R"({"gb_used": 1, "bytes_used": 10})");
        registry.reply(R"({"gb_used": 2, "bytes_used": 20})");
        // Held by pointer so that the screen can be closed in the middle of the test, while the
        // registry lives on.
        auto screen = std::make_unique<BandwidthController>();
        screen->setServices(registry.services.get());
        QTRY_COMPARE(screen->dataUsed(), "1.0 GB");
        QCOMPARE(registry.fetches(), 1);

        // 59 s is one second short of the interval. Time is virtual but the network is real, so
        // the short wait gives an unwanted request the chance to arrive before the count is
        // checked.
        registry.clock->advance(59s);
        QTest::qWait(50);
        QCOMPARE(registry.fetches(), 1);
        registry.clock->advance(1s);
        QTRY_COMPARE(screen->dataUsed(), "2.0 GB");
        QCOMPARE(registry.fetches(), 2);

        screen.reset(); // leaving the screen cancels the timer and drops the record
        QCOMPARE(registry.clock->pendingTimers(), 0);
        // Ten minutes would bring ten more reloads if the timer were still running.
        registry.clock->advance(10min);
        QTest::qWait(50);
        QCOMPARE(registry.fetches(), 2);
        // With the screen gone the entry is back at Loading, so the next screen to open starts
        // with a fresh load instead of an old record.
        QCOMPARE(registry.services->bandwidthUsageProvider().status(), AsyncValue::Loading);
    }

    void replyAfterTheScreenClosedChangesNothing()
    {
        Registry registry;
        registry.reply(R"({"gb_used": 1, "bytes_used": 10})", true);
        AsyncValue& entry = registry.services->bandwidthUsageProvider();
        auto screen = std::make_unique<BandwidthController>();
        screen->setServices(registry.services.get());
        // Waits until the server really has the request. Closing the screen earlier could end it
        // before it was sent, and the test would then show nothing about late replies.
        QTRY_COMPARE(registry.server.heldReplies(), 1);
        screen.reset();
        registry.server.releaseHeld();
        QTRY_COMPARE(registry.clock->pendingTimers(), 0); // the request's own time limit went with it
        // Real time for the released reply to come in. Checking at once could pass simply because
        // it had not arrived yet.
        QTest::qWait(100);
        QCOMPARE(entry.status(), AsyncValue::Loading);
        QCOMPARE(entry.value(), QVariant());
    }
};

LUMORA_TEST_MAIN(TestBandwidthController)
#include "tst_bandwidth_controller.moc"
