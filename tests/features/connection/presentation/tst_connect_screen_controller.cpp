// The connect screen's toggle flow over a real ConnectionManager and device identity against a
// scripted HTTPS backend, and the texts the screen derives from the connection state.
#include "connection_fixture.h"
#include "test_compare.h"
#include "core/di/bool_state.h"
#include "core/di/string_state.h"
#include "features/connection/presentation/connect_screen_controller.h"
#include "features/connection/presentation/connection_state_model.h"
#include "features/connection/presentation/country_names.h"
#include "features/connection/domain/kill_switch_guard.h"
#include "recording_kill_switch.h"
#include "test_program.h"

#include <QSignalSpy>
#include <QtTest>

// Drives the connect screen's toggle flow and the display model behind it, with tunnel engines and
// backend replies scripted in advance. The toggle tests queue replies, tap with a chosen shown
// status and then check requests, manager state and snack bars, so a reply must be queued before
// the tap that consumes it. The display tests mostly need no backend: they build a ConnectionState
// by hand and read the texts or signals it yields. The metatype declaration lets ToggleAction
// travel through QtTest's data tables as a column, and has to stand at global scope before its
// first use there.
Q_DECLARE_METATYPE(lumora::ConnectScreenController::ToggleAction)

using namespace lumora;
using namespace lumora::test;
using Action = ConnectScreenController::ToggleAction;

namespace {
// The controller gets raw pointers to the fixture's manager and identity and to the selection
// states, so these are declared before it: members are destroyed in reverse order and the
// controller goes first.
struct Screen {
    ConnectionFixture f;
    StringState serverId;
    StringState country;
    BoolState killSwitch{false};
    std::unique_ptr<ConnectScreenController> controller = std::make_unique<ConnectScreenController>();
    // Attaches to the controller in its initializer, so it must stay declared after it. It
    // outlives a controller.reset(), and its count can still be read then.
    QSignalSpy snackBars{controller.get(), &ConnectScreenController::snackBarRequested};

    Screen()
    {
        // No guard is given here; the kill switch test calls setDependencies again with one added
        // at the end of the same list.
        controller->setDependencies({f.manager.get(), &f.identity, &serverId, &country, &killSwitch, nullptr});
    }

    // The shown status comes from the test and not from the manager, so a tap can be made on a
    // status the manager is not in, as when the screen lags behind it.
    bool tap(TunnelStatus shown) { return runToEnd(controller->toggle(shown)); }
};

Json bodyOf(const RecordedRequest& request) { return Json::parse(request.body.toStdString()); }
} // namespace

// The slots share no members: what a test needs it builds itself, so neither queued replies nor
// request counts carry over from one slot or data row to the next.
class TestConnectScreenController : public QObject {
    Q_OBJECT
private slots:
    // While the kill switch blocks and no tunnel is up, the screen says so; releasing gives up
    // the connection the block waits for and lifts the block.
    void blockedInternetIsShownAndReleased()
    {
        Screen s;
        RecordingKillSwitch killSwitch;
        // Holds on to the recording kill switch and the manager, so it is declared after both and
        // destroyed before them.
        KillSwitchGuard guard(killSwitch, *s.f.manager, "127.0.0.1", 8443);
        s.controller->setDependencies({s.f.manager.get(), &s.f.identity, &s.serverId, &s.country, &s.killSwitch, nullptr, &guard});
        s.f.manager->setTransportGate([&guard](QList<KillSwitchEndpoint> servers) { return guard.allowTransports(servers); });
        guard.setEnabled(true);
        s.killSwitch.set(true);
        QVERIFY(s.f.registerDevice());
        s.f.scriptConnect();
        QVERIFY(s.tap(TunnelStatus::disconnected));
        QCOMPARE(s.f.manager->currentState().status, TunnelStatus::connected);
        QVERIFY(guard.blocking());
        // The block is in force, yet the screen does not call the internet blocked, because
        // traffic has a tunnel to go through. Both conditions are needed: blocking, and no tunnel
        // up.
        QVERIFY(!s.controller->internetBlocked());

        QSignalSpy changes(s.controller.get(), &ConnectScreenController::internetBlockedChanged);
        using Outcome = ScriptedTunnelEngine::Outcome;
        // Scripted only once the tunnel is up: the first connect has to succeed, and the attempts
        // made after the drop below have to fail on both engines, or a recovered tunnel would hide
        // the blocked state.
        s.f.wireguard->script = {Outcome::fail, Outcome::fail};
        s.f.xray->script = {Outcome::fail};
        s.f.wireguard->emitStatus(TunnelStatus::disconnected);
        // Polls with the event loop running, since the drop is worked through asynchronously and
        // the state is not there yet when emitStatus returns.
        QTRY_VERIFY(s.controller->internetBlocked());
        QVERIFY(!changes.isEmpty());

        s.f.api.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{}})"));
        QVERIFY(runToEnd(s.controller->runReleaseBlock()));
        // This is the test's recording kill switch, whose block must be gone. The screen's own
        // s.killSwitch is only the user's setting.
        QVERIFY(!killSwitch.block);
        QVERIFY(!s.controller->internetBlocked());
        QCOMPARE(s.f.manager->currentState().status, TunnelStatus::disconnected);
    }

    void toggleDecision_data()
    {
        QTest::addColumn<TunnelStatus>("shown");
        QTest::addColumn<Action>("action");
        QTest::newRow("disconnected") << TunnelStatus::disconnected << Action::connect;
        QTest::newRow("connecting") << TunnelStatus::connecting << Action::disconnect;
        QTest::newRow("negotiating") << TunnelStatus::negotiating << Action::disconnect;
        QTest::newRow("connected") << TunnelStatus::connected << Action::disconnect;
        // Reconnecting and disconnecting count as not connected for the button, so a tap there
        // asks for a connect, while connecting and negotiating can be cancelled by a tap.
        QTest::newRow("reconnecting") << TunnelStatus::reconnecting << Action::connect;
        QTest::newRow("disconnecting") << TunnelStatus::disconnecting << Action::connect;
        QTest::newRow("failed") << TunnelStatus::failed << Action::connect;
    }
    void toggleDecision()
    {
        QFETCH(TunnelStatus, shown);
        QFETCH(Action, action);
        QCOMPARE(ConnectScreenController::decide(shown), action);
    }

    // A tap while reconnecting or disconnecting starts a connect with the screen's selections.
    void tapWhileClosingStartsAConnect_data()
    {
        QTest::addColumn<TunnelStatus>("shown");
        QTest::newRow("reconnecting") << TunnelStatus::reconnecting;
        QTest::newRow("disconnecting") << TunnelStatus::disconnecting;
    }
    void tapWhileClosingStartsAConnect()
    {
        QFETCH(TunnelStatus, shown);
        Screen s;
        // Registering first gives the flow a device to name, so the connect body below carries
        // dev-1.
        QVERIFY(s.f.registerDevice());
        s.f.scriptConnect();
        s.serverId.set("srv-7");
        s.country.set("DE");
        s.killSwitch.set(true);
        QVERIFY(s.tap(shown));
        // Checked before first() is called below: a failed comparison leaves the test, where
        // first() on an empty list would abort the program.
        QCOMPARE(s.f.requestsTo("/v1/connect"), 1);
        const Json body = bodyOf(s.f.api.server.requestsTo("/v1/connect").first());
        QCOMPARE(body.at("device_id").get<std::string>(), "dev-1");
        QCOMPARE(body.at("preferred_server_id").get<std::string>(), "srv-7");
        QCOMPARE(body.at("preferred_country").get<std::string>(), "DE");
        QCOMPARE(s.f.manager->currentState().status, TunnelStatus::connected);
        QCOMPARE(s.snackBars.count(), 0);
    }

    void tapWhileNegotiatingDisconnects()
    {
        Screen s;
        // The manager is fully connected while the tap reports negotiating, which shows that the
        // shown status alone picks the disconnect.
        QVERIFY(s.f.connectNow());
        s.f.api.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{}})"));
        QVERIFY(s.tap(TunnelStatus::negotiating));
        QCOMPARE(s.f.manager->currentState().status, TunnelStatus::disconnected);
        QCOMPARE(s.f.requestsTo("/v1/devices"), 0);
    }

    void deviceNotFoundTwiceReregistersOnce()
    {
        Screen s;
        QVERIFY(s.f.registerDevice());
        // The set-up may itself have posted to this path, so the later check counts from here.
        const int registrations = s.f.requestsTo("/v1/devices");
        // One refusal for the first connect and one for the retry. The flow runs connect, 404,
        // registration as dev-2, connect as dev-2, 404, and then stops; a loop would show up as a
        // third connect or a second registration.
        s.f.api.server.enqueue("POST", "/v1/connect",
                               {FakeReply::json(404, errorReply("DEVICE_NOT_FOUND")),
                                FakeReply::json(404, errorReply("DEVICE_NOT_FOUND"))});
        s.f.api.server.enqueue("POST", "/v1/devices", FakeReply::json(201, deviceReply("dev-2")));
        QVERIFY(s.tap(TunnelStatus::disconnected));
        QCOMPARE(s.f.requestsTo("/v1/devices"), registrations + 1);
        QCOMPARE(s.f.requestsTo("/v1/connect"), 2);
        QCOMPARE(bodyOf(s.f.api.server.requestsTo("/v1/connect").last()).at("device_id").get<std::string>(), "dev-2");
        // The second refusal reaches the user through the manager's failed status and not through
        // a snack bar, which is kept for failed registrations.
        QCOMPARE(s.snackBars.count(), 0);
        QCOMPARE(s.f.manager->currentState().status, TunnelStatus::failed);
    }

    void failuresShowTheirSnackBar_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("expected");
        // Without a device the flow fails at its first registration, before any connect. In the
        // next row the connect is refused first, so the same backend message gets the
        // re-registration prefix.
        QTest::newRow("identity") << false << "No se pudo preparar el dispositivo: Límite alcanzado";
        QTest::newRow("re-registration") << true << "No se pudo re-registrar el dispositivo: Límite alcanzado";
    }
    void failuresShowTheirSnackBar()
    {
        QFETCH(bool, registered);
        QFETCH(QString, expected);
        Screen s;
        if (registered) {
            QVERIFY(s.f.registerDevice());
            s.f.api.server.enqueue("POST", "/v1/connect", FakeReply::json(404, errorReply("DEVICE_NOT_FOUND")));
        }
        // Serves both rows: it answers the first registration in one and the repeated one in the
        // other.
        s.f.api.server.enqueue("POST", "/v1/devices",
                               FakeReply::json(403, errorReply("DEVICE_LIMIT_REACHED", "Límite alcanzado")));
        QVERIFY(s.tap(TunnelStatus::failed));
        QCOMPARE(s.snackBars.count(), 1);
        QCOMPARE(s.snackBars.first().first().toString(), expected);
    }

    // A screen that went away while the registration ran shows nothing.
    void noSnackBarOnceTheScreenIsGone()
    {
        Screen s;
        s.f.api.server.enqueue("POST", "/v1/devices",
                               FakeReply{403, errorReply("DEVICE_LIMIT_REACHED"), {}, false, true});
        // runToEnd would wait for a reply that is being held, so the flow is kept pending here.
        // The task is passed as a parameter and not captured, because a coroutine's parameters
        // live in its frame while captures would die with the temporary lambda.
        PendingTask<bool> flow([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(s.controller->toggle(TunnelStatus::disconnected)));
        // Makes sure the registration request is under way before the controller is destroyed;
        // otherwise the reset could come before the step being tested.
        QTRY_COMPARE(s.f.api.server.heldReplies(), 1);
        s.controller.reset();
        s.f.api.server.releaseHeld();
        // The flow must still run to its end without its controller, and not just stay silent by
        // hanging.
        QTRY_VERIFY(flow.done());
        QCOMPARE(s.snackBars.count(), 0);
    }

    void traffic_data()
    {
        QTest::addColumn<TunnelStatus>("status");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("time");
        QTest::newRow("1023 B") << TunnelStatus::connected << qint64(1023) << 59 << "1023 B" << "59s";
        QTest::newRow("1 KB") << TunnelStatus::connected << qint64(1024) << 61 << "1.0 KB" << "1m 1s";
        // 1,572,864 bytes are 1.5 times 1,048,576. 3725 seconds are 1 h 2 min 5 s, and from one
        // hour on the seconds are dropped.
        QTest::newRow("1.5 MB") << TunnelStatus::connected << qint64(1'572'864) << 3725 << "1.5 MB" << "1h 2m";
        QTest::newRow("1 GB") << TunnelStatus::connected << qint64(1'073'741'824) << 0 << "1.00 GB" << "0s";
        // A sample left over from before the drop is ignored: without a tunnel up the figures
        // return to their resting texts.
        QTest::newRow("not connected") << TunnelStatus::reconnecting << qint64(4096) << 10 << "0 B" << "00:00";
        QTest::newRow("no signal, still up") << TunnelStatus::degraded << qint64(4096) << 10 << "4.0 KB" << "10s";
        // In this table -1 means that no sample is set. The time then reads "00:00", unlike the
        // "0s" of a real sample of zero seconds.
        QTest::newRow("no sample yet") << TunnelStatus::connected << qint64(-1) << 0 << "0 B" << "00:00";
    }
    void traffic()
    {
        QFETCH(TunnelStatus, status);
        QFETCH(qint64, bytes);
        QFETCH(int, seconds);
        QFETCH(QString, download);
        QFETCH(QString, time);
        ConnectionState state{.status = status};
        if (bytes >= 0)
            state.stats = ByteStats{bytes, 7, std::chrono::seconds(seconds)};
        const auto traffic = ConnectionStateModel::trafficOf(state);
        QCOMPARE(traffic.download, download);
        // The upload is fixed at 7 bytes, so it shows whenever a sample exists and the tunnel is
        // up, degraded included.
        QCOMPARE(traffic.upload, bytes >= 0 && tunnelIsUp(status) ? QString("7 B") : QString("0 B"));
        QCOMPARE(traffic.time, time);
    }

    void progressLineOnlyWhileNegotiating_data()
    {
        QTest::addColumn<TunnelStatus>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("negotiating") << TunnelStatus::negotiating << "Probando WireGuard..." << "Probando WireGuard...";
        QTest::newRow("negotiating, no message") << TunnelStatus::negotiating << QString() << QString();
        QTest::newRow("connecting") << TunnelStatus::connecting << "Probando WireGuard..." << QString();
    }
    void progressLineOnlyWhileNegotiating()
    {
        QFETCH(TunnelStatus, status);
        QFETCH(QString, message);
        QFETCH(QString, line);
        ConnectionStateModel model;
        ConnectionState state{.status = status};
        // A null text leaves the message unset, so that row covers a negotiating state with no
        // message at all.
        if (!message.isNull())
            state.negotiationMessage = message;
        model.show(state);
        QCOMPARE(model.progressLine(), line);
    }

    void countries_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("spanish");
        QTest::newRow("de lower-case") << "de" << "Germany" << "Alemania";
        QTest::newRow("US") << "US" << "United States" << "Estados Unidos";
        QTest::newRow("MX") << "MX" << "Mexico" << "México";
        QTest::newRow("NL") << "NL" << "Netherlands" << "Países Bajos";
        QTest::newRow("SG") << "sg" << "Singapore" << "Singapur";
        QTest::newRow("FR unknown") << "FR" << "FR" << "FR";
        // An unknown code comes back exactly as given, not upper-cased, although known codes are
        // found in either case.
        QTest::newRow("fr kept as given") << "fr" << "fr" << "fr";
    }
    void countries()
    {
        QFETCH(QString, code);
        QFETCH(QString, english);
        QFETCH(QString, spanish);
        QCOMPARE(CountryNames::displayName(code, "en"), english);
        QCOMPARE(CountryNames::displayName(code, "es"), spanish);
    }

    void badgeInteractivity_data()
    {
        QTest::addColumn<TunnelStatus>("status");
        QTest::addColumn<int>("profiles");
        QTest::addColumn<bool>("interactive");
        QTest::newRow("connected, three") << TunnelStatus::connected << 3 << true;
        // Two profiles are the least that leave a choice; with one or none the badge stays inert
        // even when connected.
        QTest::newRow("connected, two") << TunnelStatus::connected << 2 << true;
        QTest::newRow("connected, one") << TunnelStatus::connected << 1 << false;
        QTest::newRow("connected, legacy") << TunnelStatus::connected << 0 << false;
        QTest::newRow("no signal, three") << TunnelStatus::degraded << 3 << true;
        QTest::newRow("reconnecting, three") << TunnelStatus::reconnecting << 3 << false;
        QTest::newRow("negotiating, three") << TunnelStatus::negotiating << 3 << false;
    }
    void badgeInteractivity()
    {
        QFETCH(TunnelStatus, status);
        QFETCH(int, profiles);
        QFETCH(bool, interactive);
        ConnectionState state{.status = status};
        for (int i = 0; i < profiles; ++i)
            state.availableProfiles.append(ConnectionProfile{.protocol = "wireguard", .priority = i + 1});
        QCOMPARE(ConnectionStateModel::protocolSelectableIn(state), interactive);
    }

    // The model follows the manager through a real connect.
    void modelFollowsTheManager()
    {
        ConnectionFixture f;
        ConnectionStateModel model(f.manager.get());
        QSignalSpy changes(&model, &ConnectionStateModel::changed);
        QVERIFY(f.connectNow());
        // Only a lower bound, since the number of intermediate states is not what this test fixes;
        // the final values are checked below.
        QVERIFY(changes.count() >= 2);
        QCOMPARE(model.status(), QString("connected"));
        QCOMPARE(model.serverName(), QString("Madrid 1"));
        QCOMPARE(model.serverCountry(), QString("ES"));
        QCOMPARE(model.protocol(), QString("wireguard"));
        QVERIFY(model.protocolSelectable());
    }

    // A traffic sample touches only the traffic figures; a client hidden in the tray otherwise
    // re-evaluated every binding of the connect screen each second.
    void trafficSamplesNotifySeparately()
    {
        ConnectionStateModel model;
        QSignalSpy changes(&model, &ConnectionStateModel::changed);
        QSignalSpy traffic(&model, &ConnectionStateModel::trafficChanged);
        ConnectionState state{.status = TunnelStatus::connected, .serverName = QString("Madrid 1")};
        model.show(state);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(traffic.count(), 0); // still "0 B", "0 B", "00:00"

        state.stats = ByteStats{.bytesIn = 2048, .bytesOut = 10, .duration = std::chrono::seconds(61)};
        model.show(state);
        // Still 1 from the first show: the new sample must not raise the general signal.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(traffic.count(), 1);
        QCOMPARE(model.downloadText(), QString("2.0 KB"));
        QCOMPARE(model.timeText(), QString("1m 1s"));

        model.show(state); // the same sample again
        QCOMPARE(traffic.count(), 1);

        // The old sample stays in the state, yet the figures fall back to zero because the tunnel
        // is down. Status and figures both change, so each signal fires once more.
        state.status = TunnelStatus::disconnected;
        model.show(state);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(traffic.count(), 2);
        QCOMPARE(model.downloadText(), QString("0 B"));
    }

    // Hidden in the tray: samples are held and one notification catches up when shown again.
    void trafficHeldWhileNotShown()
    {
        ConnectionStateModel model;
        QSignalSpy traffic(&model, &ConnectionStateModel::trafficChanged);
        ConnectionState state{.status = TunnelStatus::connected};
        model.show(state);
        model.setTrafficShown(false);
        for (int second = 1; second <= 3; ++second) {
            // Each sample replaces the one before it, so after three rounds the held figure is 3 ×
            // 1024 bytes, shown as 3.0 KB.
            state.stats = ByteStats{.bytesIn = second * 1024, .duration = std::chrono::seconds(second)};
            model.show(state);
        }
        QCOMPARE(traffic.count(), 0);
        model.setTrafficShown(true);
        QCOMPARE(traffic.count(), 1);
        QCOMPARE(model.downloadText(), QString("3.0 KB"));
        // Hiding and showing again with no sample in between must stay silent: only a change in
        // the figures is caught up on, not the switch itself.
        model.setTrafficShown(false);
        model.setTrafficShown(true); // nothing new came in
        QCOMPARE(traffic.count(), 1);
    }

};

LUMORA_TEST_GUILESS_MAIN(TestConnectScreenController)
#include "tst_connect_screen_controller.moc"
