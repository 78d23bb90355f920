// When the kill switch's block is in place, driven by the real ConnectionManager against a
// scripted backend on loopback, with scripted engines and a kill switch that records.
#include "connection_fixture.h"
#include "features/connection/domain/kill_switch_guard.h"
#include "recording_kill_switch.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;
using test::ConnectionFixture;
using test::PendingTask;
using test::RecordingKillSwitch;
using Outcome = test::ScriptedTunnelEngine::Outcome;

namespace {
using Protocol = KillSwitchEndpoint::Protocol;

// The backend's stand-in origin: a literal, so nothing is looked up.
const QString backendHost = QStringLiteral("127.0.0.1");
constexpr quint16 backendPort = 8443;

struct GuardFixture : ConnectionFixture {
    RecordingKillSwitch killSwitch;
    KillSwitchGuard guard{killSwitch, *manager, backendHost, backendPort};
    // The block in place when each engine connect began.
    QList<std::optional<KillSwitchPolicy>> blockAtConnect;

    GuardFixture()
    {
        manager->setTransportGate([this](QList<KillSwitchEndpoint> servers) { return guard.allowTransports(servers); });
        for (auto* engine : {wireguard.get(), xray.get()})
            engine->onConnect = [this] { blockAtConnect << killSwitch.block; };
    }

    Result<void> connect(bool killSwitchOn)
    {
        guard.setEnabled(killSwitchOn);
        PendingTask<Result<void>> task(manager->connect("dev-1", killSwitchOn, "PUB"));
        QTest::qWaitFor([&] { return task.done(); }, 10000);
        return task.done() ? task.result() : Result<void>{};
    }

    bool disconnect()
    {
        api.server.enqueue("POST", "/v1/disconnect", test::FakeReply::json(200, R"({"data":{}})"));
        return test::runToEnd(manager->disconnect());
    }
};

KillSwitchPolicy backendOnlyPolicy()
{
    return KillSwitchPolicy{.endpoints = {{Protocol::tcp, backendHost, backendPort}}};
}

KillSwitchPolicy threeProfilePolicy(bool lan)
{
    return KillSwitchPolicy{.endpoints = {{Protocol::udp, "127.0.0.1", 51820},
                                          {Protocol::udp, "127.0.0.1", 51821},
                                          {Protocol::tcp, "127.0.0.1", 443},
                                          {Protocol::tcp, backendHost, backendPort}},
                            .allowLocalNetwork = lan};
}
} // namespace

class TestKillSwitchGuard : public QObject {
    Q_OBJECT
private slots:
    // From Connect on, every transport is tried with the block already letting it through,
    // and the block stays through a drop, the protected reconnects and their failures, until
    // the user disconnects.
    void blocksFromConnectUntilTheUserDisconnects()
    {
        GuardFixture f;
        f.scriptConnect();
        QVERIFY(f.connect(true).isSuccess());
        // Connect pressed: the backend only; its answer: the transports too, before any is tried.
        QCOMPARE(f.killSwitch.calls.value(0), std::optional(backendOnlyPolicy()));
        QCOMPARE(f.killSwitch.block, std::optional(threeProfilePolicy(false)));
        QCOMPARE(f.blockAtConnect.size(), 1);
        QCOMPARE(f.blockAtConnect.first(), std::optional(threeProfilePolicy(false)));
        QVERIFY(f.guard.blocking());

        f.wireguard->script = {Outcome::fail, Outcome::fail};
        f.xray->script = {Outcome::fail};
        f.wireguard->emitStatus(TunnelStatus::disconnected);
        QTRY_COMPARE(f.manager->currentState().negotiationMessage, std::optional<QString>("Conexión protegida: reintentando..."));
        QCOMPARE(f.killSwitch.block, std::optional(threeProfilePolicy(false)));
        QCOMPARE(f.blockAtConnect.size(), 4);
        for (const auto& block : std::as_const(f.blockAtConnect))
            QCOMPARE(block, std::optional(threeProfilePolicy(false)));
        f.api.clock.advance(ConnectionManager::killSwitchRetryDelay);
        QTRY_COMPARE(f.manager->currentState().status, TunnelStatus::connected);
        QCOMPARE(f.killSwitch.block, std::optional(threeProfilePolicy(false)));
        // One block for the whole connection: reconnects neither lift nor re-write it.
        QCOMPARE(f.killSwitch.calls.size(), 2);

        QVERIFY(f.disconnect());
        QTRY_VERIFY(!f.killSwitch.block);
        QVERIFY(!f.guard.blocking());
    }

    void whenTheBlockGoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("switch turned off") << "off";
        QTest::newRow("sign-out or quit") << "release";
        QTest::newRow("deliberate disconnect") << "disconnect";
    }

    void whenTheBlockGoes()
    {
        QFETCH(QString, how);
        GuardFixture f;
        f.scriptConnect();
        QVERIFY(f.connect(true).isSuccess());
        QVERIFY(f.killSwitch.block);
        if (how == "off")
            f.guard.setEnabled(false);
        else if (how == "release")
            QVERIFY(test::runToEnd(f.guard.release()));
        else
            QVERIFY(f.disconnect());
        QTRY_VERIFY(!f.killSwitch.block);
        QVERIFY(!f.guard.blocking());
        QVERIFY(!f.killSwitch.calls.last());
    }

    // Nothing blocks while the switch is off or no connection is wanted; turning it on while
    // connected blocks at once with the transports already known.
    void switchOnWhileConnectedBlocksAtOnce()
    {
        GuardFixture f;
        f.scriptConnect();
        QVERIFY(f.connect(false).isSuccess());
        QTest::qWait(20);
        QVERIFY(f.killSwitch.calls.isEmpty());
        f.guard.setEnabled(true);
        QTRY_COMPARE(f.killSwitch.block, std::optional(threeProfilePolicy(false)));
        f.guard.setAllowLocalNetwork(true);
        QTRY_COMPARE(f.killSwitch.block, std::optional(threeProfilePolicy(true)));
        // Never released in between: the next block replaces the one before.
        QVERIFY(!f.killSwitch.calls.contains(std::nullopt));
    }

    void switchOnWhileDisconnectedBlocksNothing()
    {
        GuardFixture f;
        f.guard.setEnabled(true);
        f.guard.setAllowLocalNetwork(true);
        QTest::qWait(20);
        QVERIFY(f.killSwitch.calls.isEmpty());
        QVERIFY(!f.guard.blocking());
    }

    // A connect that fails is no deliberate disconnect: the block holds and the screen offers
    // to release it.
    void aFailedConnectKeepsTheBlock()
    {
        GuardFixture f;
        f.scriptConnect();
        f.wireguard->script = {Outcome::fail, Outcome::fail};
        f.xray->script = {Outcome::fail};
        QVERIFY(f.connect(true).isFailure());
        QCOMPARE(f.manager->currentState().status, TunnelStatus::failed);
        QVERIFY(f.killSwitch.block);
        QVERIFY(f.guard.blocking());
    }

    // An earlier run died while blocking: the block is reported and stays until the user
    // connects (which replaces it) or releases it.
    void aBlockLeftByAnEarlierRun_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::newRow("resumed by connecting") << true;
        QTest::newRow("released by the user") << false;
    }

    void aBlockLeftByAnEarlierRun()
    {
        QFETCH(bool, resume);
        GuardFixture f;
        f.killSwitch.block = KillSwitchPolicy{};
        QVERIFY(test::runToEnd(f.guard.adoptLeftover()));
        QVERIFY(f.guard.blocking());
        f.guard.setEnabled(true);
        f.guard.setAllowLocalNetwork(true);
        QTest::qWait(20);
        QCOMPARE(f.killSwitch.block, std::optional(KillSwitchPolicy{}));
        if (resume) {
            f.scriptConnect();
            QVERIFY(f.connect(true).isSuccess());
            QCOMPARE(f.killSwitch.block, std::optional(threeProfilePolicy(true)));
            QVERIFY(!f.killSwitch.calls.contains(std::nullopt));
        } else {
            QVERIFY(test::runToEnd(f.guard.release()));
            QVERIFY(!f.killSwitch.block);
            QVERIFY(!f.guard.blocking());
        }
    }

    // A block the platform refused leaves the guard saying so, and the next wish tries again.
    void aRefusedBlockIsNotReportedAsInPlace()
    {
        GuardFixture f;
        f.killSwitch.failures = 2; // at Connect and at the backend's answer
        f.scriptConnect();
        QVERIFY(f.connect(true).isSuccess());
        QVERIFY(!f.killSwitch.block);
        QVERIFY(!f.guard.blocking());
        f.guard.setAllowLocalNetwork(true);
        QTRY_COMPARE(f.killSwitch.block, std::optional(threeProfilePolicy(true)));
        QVERIFY(f.guard.blocking());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestKillSwitchGuard)
#include "tst_kill_switch_guard.moc"
