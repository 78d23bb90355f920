// Naming and colouring of transports, the transport chain's rows, and the transport displays'
// inputs fed from a real connection.
#include "connection_fixture.h"
#include "test_compare.h"
#include "features/connection/presentation/transport_display.h"
#include "features/connection/presentation/transport_state_model.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// The endpoint comes from a range reserved for documentation. It is the same for each profile, and
// the subtitle check further down relies on it.
ConnectionProfile profileWithEndpoint(const char* protocol, const char* transport, qint64 priority = 1)
{
    return ConnectionProfile{.protocol = protocol, .priority = priority, .endpoint = "203.0.113.9:443", .transport = transport};
}
} // namespace

class TestTransportDisplay : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the precedence: Xray first, then TLS, then AmneziaWG, with WireGuard as the
    // fallback. Rows that match two rules show which one wins.
    void rules_data()
    {
        QTest::addColumn<ConnectionProfile>("profile");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("color");
        // The transport decides before the protocol does, and its letter case is ignored.
        QTest::newRow("xray beats amnezia") << profileWithEndpoint("amneziawg", "XRAY") << "XRAY" << "Xray (CDN-fronted tunnel)" << "#e53935";
        auto withXray = profileWithEndpoint("wireguard", "udp");
        // Xray settings alone are enough, even though the transport says "udp".
        withXray.xrayConfig = XrayTransportConfig{"u", "/ws", "s"};
        QTest::newRow("xray settings") << withXray << "XRAY" << "Xray (CDN-fronted tunnel)" << "#e53935";
        auto both = profileWithEndpoint("wireguard", "tls");
        both.xrayConfig = XrayTransportConfig{"u", "/ws", "s"};
        QTest::newRow("xray before tls") << both << "XRAY" << "Xray (CDN-fronted tunnel)" << "#e53935";
        // TLS wins over the AmneziaWG protocol, just as Xray does.
        QTest::newRow("tls transport") << profileWithEndpoint("amneziawg", "TLS") << "TLS" << "TLS Tunnel" << "#ff9800";
        auto withTls = profileWithEndpoint("wireguard", "udp");
        withTls.tlsConfig = TlsTransportConfig{"s", std::nullopt};
        QTest::newRow("tls settings") << withTls << "TLS" << "TLS Tunnel" << "#ff9800";
        QTest::newRow("amneziawg") << profileWithEndpoint("AmneziaWG", "udp") << "AWG" << "AmneziaWG (obfuscated)" << "#1a73e8";
        QTest::newRow("obfuscated_amnezia") << profileWithEndpoint("obfuscated_amnezia", "whatever") << "AWG"
                                            << "AmneziaWG (obfuscated)" << "#1a73e8";
        QTest::newRow("wireguard") << profileWithEndpoint("wireguard", "udp") << "WG" << "WireGuard (direct)" << "#00c853";
        // An unknown protocol falls back to WireGuard. The transport "vless-ws-tls" contains "tls"
        // but does not count as TLS, so a substring match would break this row.
        QTest::newRow("unknown") << profileWithEndpoint("other", "vless-ws-tls") << "WG" << "WireGuard (direct)" << "#00c853";
    }
    void rules()
    {
        QFETCH(ConnectionProfile, profile);
        QFETCH(QString, shortName);
        QFETCH(QString, fullName);
        QFETCH(QString, color);
        const TransportDisplay display = TransportDisplay::resolve(profile);
        QCOMPARE(display.shortName, shortName);
        QCOMPARE(TransportDisplay::fullNameFor(profile), fullName);
        // QColor::name() returns lower-case #rrggbb, so the expected colours must be written that
        // way.
        QCOMPARE(TransportDisplay::colorFor(profile).name(), color);
    }

    // Values on both sides of each limit: green up to 49, amber from 50 to 149, red from 150.
    void latencyColours_data()
    {
        QTest::addColumn<int>("latency");
        QTest::addColumn<QString>("color");
        QTest::newRow("0") << 0 << "#00c853";
        QTest::newRow("49") << 49 << "#00c853";
        QTest::newRow("50") << 50 << "#ffc107";
        QTest::newRow("149") << 149 << "#ffc107";
        QTest::newRow("150") << 150 << "#e53935";
    }
    void latencyColours()
    {
        QFETCH(int, latency);
        QFETCH(QString, color);
        QCOMPARE(TransportDisplay::latencyColor(latency).name(), color);
    }

    void rowsSortedWithTheActiveOneMarked()
    {
        // Given in priority order 3, 1, 2, so the rows come out right only if they are sorted.
        const QList<ConnectionProfile> profiles{profileWithEndpoint("websocket", "vless-ws-tls", 3), profileWithEndpoint("wireguard", "udp", 1),
                                                profileWithEndpoint("amneziawg", "amneziawg", 2)};
        const auto rows = TransportRowsModel::rowsFor(profiles, profileWithEndpoint("amneziawg", "amneziawg", 2));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].profile.priority, 1);
        QCOMPARE(rows[2].profile.priority, 3);
        // The active profile has priority 2 and lands in the middle row. The extra parentheses
        // keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE((QList<bool>{rows[0].active, rows[1].active, rows[2].active}), (QList<bool>{false, true, false}));
        // Same protocol and transport at another priority is not the active one.
        const auto other = TransportRowsModel::rowsFor(profiles, profileWithEndpoint("amneziawg", "amneziawg", 5));
        QVERIFY(std::none_of(other.begin(), other.end(), [](const auto& row) { return row.active; }));
        // No profiles and no active one give an empty list.
        QVERIFY(TransportRowsModel::rowsFor({}, std::nullopt).isEmpty());
    }

    // A switch of transport within the same chain changes two rows in place; their views keep
    // their identity and animate. Another chain replaces the rows.
    void rowsKeepTheirIdentity()
    {
        const ConnectionProfile wg = profileWithEndpoint("wireguard", "udp", 1), awg = profileWithEndpoint("amneziawg", "amneziawg", 2);
        // Without a manager or a monitor the model is fed by hand through show() and showHealth().
        TransportStateModel model(nullptr, nullptr);
        TransportRowsModel* rows = model.rows();
        // AmneziaWG is passed first, but WireGuard takes row 0 through its lower priority.
        model.show(wg, {awg, wg});
        QCOMPARE(rows->rowCount(), 2);
        QCOMPARE(rows->data(rows->index(0), TransportRowsModel::PriorityRole).toLongLong(), 1);
        QVERIFY(rows->data(rows->index(0), TransportRowsModel::ActiveRole).toBool());
        // The spies are created after the first show(), so filling the empty model is not counted.
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);

        model.show(awg, {awg, wg});
        QCOMPARE(resets.size(), 0);
        // One change for the row that lost the active mark and one for the row that gained it.
        QCOMPARE(changes.size(), 2);
        QVERIFY(!rows->data(rows->index(0), TransportRowsModel::ActiveRole).toBool());
        QVERIFY(rows->data(rows->index(1), TransportRowsModel::ActiveRole).toBool());
        QCOMPARE(rows->data(rows->index(1), TransportRowsModel::FullNameRole).toString(), QString("AmneziaWG (obfuscated)"));

        // The chain shrinks from two profiles to one, so the model resets once instead of updating
        // rows.
        model.show(awg, {awg});
        QCOMPARE(resets.size(), 1);
        QCOMPARE(rows->rowCount(), 1);
    }

    void healthShownOnlyOnceMeasured()
    {
        TransportStateModel model(nullptr, nullptr);
        QVERIFY(!model.hasActive());
        model.show(profileWithEndpoint("wireguard", "udp"), {profileWithEndpoint("wireguard", "udp")});
        QCOMPARE(model.activeShortName(), QString("WG"));
        QCOMPARE(model.healthState(), QString("loading"));
        QVERIFY(model.healthy()); // nothing measured yet
        // A latency of 5000 ms is above the 150 limit, hence the red checked below.
        model.showHealth(TransportHealthStatus{.isHealthy = false, .latencyMs = 5000, .packetLoss = 100});
        QVERIFY(!model.healthy());
        QCOMPARE(model.latencyColor().name(), QString("#e53935"));
        // Another transport: its own health is not known yet.
        model.show(profileWithEndpoint("amneziawg", "amneziawg", 2), {profileWithEndpoint("wireguard", "udp"), profileWithEndpoint("amneziawg", "amneziawg", 2)});
        QCOMPARE(model.healthState(), QString("loading"));
        TransportRowsModel* rows = model.rows();
        QCOMPARE(rows->rowCount(), 2);
        QVERIFY(rows->data(rows->index(1), TransportRowsModel::ActiveRole).toBool());
        // The subtitle joins the upper-cased name and the endpoint with a slash.
        QCOMPARE(rows->data(rows->index(1), TransportRowsModel::SubtitleRole).toString(),
                 QString("AMNEZIAWG / 203.0.113.9:443"));
    }

    // Fed from the manager's active profile and state, and from the monitor's live state.
    void followsARealConnection()
    {
        ConnectionFixture f;
        // Declared after the fixture, so the model is destroyed before the manager and the monitor
        // it points to.
        TransportStateModel model(f.manager.get(), f.health.get());
        QVERIFY(!model.hasActive() && !model.monitoring());
        QVERIFY(f.connectNow());
        QCOMPARE(model.activeShortName(), QString("WG"));
        QCOMPARE(model.rows()->rowCount(), 3);
        // Monitoring starts through the event loop, not within connectNow(), so the check has to
        // retry.
        QTRY_VERIFY(model.monitoring());
        // Moves the virtual clock 30 seconds to bring on a health measurement without a real wait.
        // The state then goes from "loading" to "data".
        f.api.clock.advance(std::chrono::seconds(30));
        QTRY_COMPARE(model.healthState(), QString("data"));
        QVERIFY(model.healthy());
        // The measured latency can vary between runs, so only its sign is checked.
        QVERIFY(model.latencyMs() >= 0);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestTransportDisplay)
#include "tst_transport_display.moc"
