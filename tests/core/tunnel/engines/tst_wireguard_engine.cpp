// WireGuardEngine over a fake tunnel service on a virtual clock: the text it hands over, the
// stage mapping, the 8 s handshake wait and the statistics ticker.
#include "core/tunnel/engines/wireguard_engine.h"
#include "fake_wireguard_tunnel_plugin.h"
#include "pending_task.h"
#include "test_program.h"
#include "virtual_clock.h"
#include "tunnel_status_names.h"

#include <QSignalSpy>
#include <QtTest>

using namespace lumora;
using test::names;
using test::statusesOf;
using test::PendingTask;

namespace {
TunnelConfig minimalConfig()
{
    TunnelConfig c;
    c.serverAddress = "198.51.100.4";
    c.serverPort = 51820;
    c.serverPublicKey = "SAziKncw02+4Jyx5pkWjIzkUFyGaY1zpmZhhymrVHUs=";
    c.privateKey = "WKu7owAo1EG1hDI3oqmJjXpMb2I9HKYS1MsuvHIF918=";
    c.tunnelIp = "10.8.0.2/32";
    c.dns = "";
    c.allowedIps = "";
    return c;
}

// The order of the members matters. The engine is built from the plugin and the clock, so it is
// declared last, which also means it is destroyed first. The rig keeps its own handle on the
// plugin so a test can play the service's part.
struct WireGuardRig {
    test::VirtualClock clock;
    std::shared_ptr<test::FakeWireGuardTunnelPlugin> plugin = std::make_shared<test::FakeWireGuardTunnelPlugin>();
    WireGuardEngine engine{plugin, clock};
};
} // namespace

class TestWireGuardEngine : public QObject {
    Q_OBJECT
private slots:
    void connectHandsTheTextToTheServiceAndWaitsForConnected()
    {
        WireGuardRig r;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        // Held as a pending task and not waited for, because connect finishes only after a stage
        // report, and this same thread has to send that report further down.
        PendingTask<Result<void>> connecting(r.engine.connect(minimalConfig()));
        QCOMPARE(r.plugin->initialized, QStringList{"wg0"});
        QCOMPARE(r.plugin->starts.size(), 1);
        QCOMPARE(r.plugin->starts[0].serverAddress, QString("198.51.100.4:51820"));
        QCOMPARE(r.plugin->starts[0].providerBundleId, QString("com.lumoravpn.app"));
        QVERIFY(r.plugin->starts[0].configText.contains("DNS = 1.1.1.1\n"));
        // Checking the end of the text pins these as the last two lines, so nothing may be written
        // after the keepalive.
        QVERIFY(r.plugin->starts[0].configText.endsWith("AllowedIPs = 0.0.0.0/0, ::/0\nPersistentKeepalive = 25\n"));
        QVERIFY(!connecting.done());
        r.plugin->report(WireGuardStage::connected);
        QVERIFY(connecting.done());
        QVERIFY(connecting.result().isSuccess());
        // The test reported no connecting stage, only connected. The first of the two statuses
        // therefore belongs to the connect call itself.
        QCOMPARE(statusesOf(statuses), names({TunnelStatus::connecting, TunnelStatus::connected}));

        // A second connect does not initialise again and returns at once when already connected.
        PendingTask<Result<void>> again(r.engine.connect(minimalConfig()));
        QCOMPARE(r.plugin->initialized.size(), 1);
        r.plugin->report(WireGuardStage::connected);
        QVERIFY(again.done() && again.result().isSuccess());
    }

    void settlingReportsEndTheWaitWithHandshakeTimeout_data()
    {
        QTest::addColumn<int>("stage"); // -1: none, the 8 s limit passes
        QTest::newRow("denied") << int(WireGuardStage::denied);
        QTest::newRow("no connection") << int(WireGuardStage::noConnection);
        QTest::newRow("disconnected") << int(WireGuardStage::disconnected);
        QTest::newRow("time limit") << -1;
    }
    void settlingReportsEndTheWaitWithHandshakeTimeout()
    {
        QFETCH(int, stage);
        WireGuardRig r;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        PendingTask<Result<void>> connecting(r.engine.connect(minimalConfig()));
        // This stage maps to the connecting status, so it must leave the wait open. Without this
        // step, an engine that ended the wait on whatever report came first would pass the stage
        // rows.
        r.plugin->report(WireGuardStage::preparing); // not settling
        QVERIFY(!connecting.done());
        if (stage >= 0) {
            r.plugin->report(WireGuardStage(stage));
        } else {
            // Stops one millisecond short to pin the limit from both sides: at 7999 ms the connect
            // is still open, and at 8000 ms it has ended.
            r.clock.advance(milliseconds(7999));
            QVERIFY(!connecting.done());
            r.clock.advance(milliseconds(1));
        }
        QVERIFY(connecting.done());
        // All four rows expect the same code and message, so a caller cannot tell a denial from a
        // timeout by the result.
        QCOMPARE(connecting.result().error().code, QString("TUNNEL_HANDSHAKE_TIMEOUT"));
        QCOMPARE(connecting.result().error().message,
                 QString("WireGuard no completó el handshake (posible bloqueo de red/DPI)."));
        // A failed wait must also stop the service, and once only; otherwise the tunnel could
        // still come up after the caller was told it had failed.
        QCOMPARE(r.plugin->stops, 1);
        // Holds for the "disconnected" row too, although that stage alone maps to the disconnected
        // status. The failed connect has the last word over the stage report.
        QCOMPARE(statusesOf(statuses).last(), tunnelStatusName(TunnelStatus::failed));
    }

    void serviceFailuresAreConnectFailures_data()
    {
        QTest::addColumn<bool>("atInitialize");
        QTest::newRow("initialise raises") << true;
        QTest::newRow("start raises") << false;
    }
    void serviceFailuresAreConnectFailures()
    {
        QFETCH(bool, atInitialize);
        WireGuardRig r;
        const QString reason = "WireGuard necesita privilegios de administrador en este sistema.";
        (atInitialize ? r.plugin->initializeFailure : r.plugin->startFailure) = reason;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        // Blocking is possible here because the failure ends connect before the handshake wait.
        // The virtual clock stands still during this call, so a connect that did reach the wait
        // would never return.
        const Result<void> outcome = QCoro::waitFor(r.engine.connect(minimalConfig()));
        QCOMPARE(outcome.error().code, QString("TUNNEL_CONNECT_FAILED"));
        QCOMPARE(outcome.error().message, reason);
        QCOMPARE(statusesOf(statuses).last(), tunnelStatusName(TunnelStatus::failed));
        // A failed initialisation is tried again on the next connect.
        r.plugin->initializeFailure.clear();
        r.plugin->startFailure.clear();
        PendingTask<Result<void>> retry(r.engine.connect(minimalConfig()));
        // One entry in both rows. After a failed initialisation only the retry is recorded, and
        // after a failed start the first initialisation still counts and is not repeated.
        QCOMPARE(r.plugin->initialized, QStringList{"wg0"});
        QCOMPARE(r.plugin->starts.size(), 1);
    }

    void amneziaWgAttempts_data()
    {
        QTest::addColumn<AmneziaWgObfuscation>("values");
        QTest::addColumn<QString>("refusal"); // part of the failure; empty when it starts
        const AmneziaWgObfuscation real{.junkPacketCount = 3, .initPacketJunkSize = 20, .responsePacketJunkSize = 30,
                                        .initPacketMagicHeader = 1111, .responsePacketMagicHeader = 2222,
                                        .underloadPacketMagicHeader = 3333, .transportPacketMagicHeader = 4444};
        QTest::newRow("real values go to the relay") << real << "";
        QTest::newRow("junk only is still obfuscation") << AmneziaWgObfuscation{.junkPacketCount = 9} << "";
        QTest::newRow("the defaults are plain WireGuard") << AmneziaWgObfuscation{} << "sin ofuscar";
        AmneziaWgObfuscation tooMuchJunk = real;
        tooMuchJunk.junkPacketCount = 200;
        QTest::newRow("out of bounds") << tooMuchJunk << "jc";
        AmneziaWgObfuscation sameTypes = real;
        sameTypes.transportPacketMagicHeader = sameTypes.initPacketMagicHeader;
        QTest::newRow("two equal types") << sameTypes << "distintos";
    }

    // An AmneziaWG attempt is obfuscated or fails with the reason; it never becomes plain
    // WireGuard. The text is the same ten lines either way.
    void amneziaWgAttempts()
    {
        QFETCH(AmneziaWgObfuscation, values);
        QFETCH(QString, refusal);
        WireGuardRig r;
        TunnelConfig c = minimalConfig();
        c.obfuscation = values;
        PendingTask<Result<void>> connecting(r.engine.connect(c));
        if (!refusal.isEmpty()) {
            QVERIFY(connecting.done());
            QCOMPARE(connecting.result().error().code, QString("TUNNEL_CONNECT_FAILED"));
            QVERIFY2(connecting.result().error().message.contains(refusal),
                     qPrintable(connecting.result().error().message));
            QVERIFY(r.plugin->starts.isEmpty());
            QCOMPARE(r.engine.status(), TunnelStatus::failed);
            return;
        }
        QCOMPARE(r.plugin->starts.size(), 1);
        QCOMPARE(r.plugin->starts[0].obfuscation, std::optional(values));
        QCOMPARE(r.plugin->starts[0].configText, WireGuardEngine::buildWgQuickConfig(minimalConfig()));
        QCOMPARE(r.plugin->starts[0].serverAddress, QString("198.51.100.4:51820"));
        r.plugin->report(WireGuardStage::connected);
        QVERIFY(connecting.done());
        QVERIFY(connecting.result().isSuccess());
    }

    void unsafeValuesNeverReachTheService()
    {
        WireGuardRig r;
        TunnelConfig c = minimalConfig();
        // The configuration is line-based text, so the newline would end the DNS entry and turn
        // the rest into a PostUp entry of its own, which wg-quick runs as a command.
        c.dns = "1.1.1.1\nPostUp = touch /tmp/owned";
        const Result<void> outcome = QCoro::waitFor(r.engine.connect(c));
        QCOMPARE(outcome.error().code, QString("TUNNEL_CONNECT_FAILED"));
        QVERIFY(!outcome.error().message.isEmpty());
        QVERIFY(r.plugin->starts.isEmpty());
    }

    void stagesMapToStatuses_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<TunnelStatus>("status");
        QTest::newRow("connected") << int(WireGuardStage::connected) << TunnelStatus::connected;
        QTest::newRow("connecting") << int(WireGuardStage::connecting) << TunnelStatus::connecting;
        QTest::newRow("waiting") << int(WireGuardStage::waitingForConnection) << TunnelStatus::connecting;
        QTest::newRow("authenticating") << int(WireGuardStage::authenticating) << TunnelStatus::connecting;
        QTest::newRow("preparing") << int(WireGuardStage::preparing) << TunnelStatus::connecting;
        QTest::newRow("reconnect") << int(WireGuardStage::reconnect) << TunnelStatus::reconnecting;
        QTest::newRow("disconnecting") << int(WireGuardStage::disconnecting) << TunnelStatus::disconnecting;
        QTest::newRow("exiting") << int(WireGuardStage::exiting) << TunnelStatus::disconnecting;
        QTest::newRow("denied") << int(WireGuardStage::denied) << TunnelStatus::failed;
        QTest::newRow("no connection") << int(WireGuardStage::noConnection) << TunnelStatus::failed;
        QTest::newRow("disconnected") << int(WireGuardStage::disconnected) << TunnelStatus::disconnected;
    }
    void stagesMapToStatuses()
    {
        QFETCH(int, stage);
        QFETCH(TunnelStatus, status);
        WireGuardRig r;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        // No connect comes first: the engine follows the service's reports at any time, so a stage
        // that the service reports by itself still changes the status.
        r.plugin->report(WireGuardStage(stage));
        // Compares the whole list, so each stage must give exactly one status change, with no step
        // in between.
        QCOMPARE(statusesOf(statuses), names({status}));
        QCOMPARE(tunnelStatusName(r.engine.status()), tunnelStatusName(status));
    }

    void statisticsCarryTheServiceCountersWhileConnected()
    {
        WireGuardRig r;
        QSignalSpy samples(&r.engine, &TunnelEngine::statsSampled);
        r.plugin->counters = WireGuardTransfer{.received = 4096, .sent = 1024};
        r.plugin->report(WireGuardStage::connected);
        r.clock.advance(milliseconds(3000));
        // One sample for each virtual second: a single 3000 ms advance has to deliver all three
        // ticks and not fold them into one.
        QCOMPARE(samples.size(), 3);
        const auto last = samples.last().at(0).value<ByteStats>();
        QCOMPARE(last.bytesIn, 4096);
        QCOMPARE(last.bytesOut, 1024);
        QCOMPARE(last.duration, milliseconds(3000));

        r.plugin->report(WireGuardStage::disconnected);
        r.clock.advance(milliseconds(3000));
        // Another three seconds pass without a new sample, which shows that the ticker ended with
        // the connection.
        QCOMPARE(samples.size(), 3);

        // A later connection counts from zero; a service without counters gives zeros.
        r.plugin->counters.reset();
        r.plugin->report(WireGuardStage::connected);
        r.clock.advance(milliseconds(1000));
        QCOMPARE(samples.size(), 4);
        // By now 7000 ms of virtual time have passed, 3000 connected, 3000 disconnected and 1000
        // connected again. The duration must read 1000, measured from the latest connected report.
        QCOMPARE(samples.last().at(0).value<ByteStats>(), (ByteStats{0, 0, milliseconds(1000)}));
    }

    void disconnectAsksTheServiceAndSwallowsNothingElse()
    {
        WireGuardRig r;
        QSignalSpy statuses(&r.engine, &TunnelEngine::statusChanged);
        // Nothing was connected before this call, and the stop still goes to the service.
        QCoro::waitFor(r.engine.disconnect());
        QCOMPARE(r.plugin->stops, 1);
        QVERIFY(statuses.isEmpty()); // statuses come from the stage reports that follow
    }
};

LUMORA_TEST_GUILESS_MAIN(TestWireGuardEngine)
#include "tst_wireguard_engine.moc"
