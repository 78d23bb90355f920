// The protocol selector sheet over a real ConnectionManager (scripted engines, scripted backend).
#include "connection_fixture.h"
#include "test_compare.h"
#include "features/connection/presentation/connection_state_model.h"
#include "features/connection/presentation/protocol_selector_controller.h"
#include "features/connection/presentation/selected_protocol_pin_notifier.h"
#include "test_program.h"

#include <QSignalSpy>
#include <QtTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// Sets just the three fields these tests vary; the others keep their defaults. Designated
// initialisers must follow the struct's declaration order.
ConnectionProfile profileOf(const char* protocol, const char* transport, qint64 priority)
{
    return ConnectionProfile{.protocol = protocol, .priority = priority, .transport = transport};
}

// Member order matters: the state model and the controller take raw pointers into the members
// above them. Destruction runs in reverse, so the controller goes first and the fixture last.
struct Sheet {
    ConnectionFixture f;
    std::unique_ptr<SelectedProtocolPinNotifier> pinDefault;
    ConnectionStateModel state{f.manager.get()};
    std::unique_ptr<ProtocolSelectorController> controller;

    // Opens the settings store before building the notifier on it, then writes the pin through the
    // notifier, so each test starts from a known default.
    explicit Sheet(bool storedPin = false)
    {
        f.store.openStore("settings_flags", KeyValueStore::ValueType::boolean);
        pinDefault = std::make_unique<SelectedProtocolPinNotifier>(f.store);
        pinDefault->setPin(storedPin);
    }

    // Each call makes a fresh controller, as a new opening of the sheet would, and destroys the
    // previous one. The connection and the stored pin survive. Attach signal spies after this
    // call, because they watch one controller instance.
    void open()
    {
        controller = std::make_unique<ProtocolSelectorController>();
        controller->setDependencies(f.manager.get(), &state, pinDefault.get());
    }

    QStringList labels() const
    {
        QStringList out;
        // Each option is a map inside a QVariant. A missing "label" key yields an empty string, so
        // a renamed key shows up as a failed comparison.
        for (const QVariant& option : controller->options())
            out << option.toMap().value("label").toString();
        return out;
    }
};
} // namespace

class TestProtocolSelectorController : public QObject {
    Q_OBJECT
private slots:
    void offeredOptions_data()
    {
        QTest::addColumn<QList<ConnectionProfile>>("profiles");
        QTest::addColumn<QList<VpnProtocol>>("offered");
        QTest::newRow("wireguard and xray") << QList{profileOf("websocket", "vless-ws-tls", 2), profileOf("wireguard", "udp", 1)}
                                            << QList{VpnProtocol::wireguard, VpnProtocol::websocket};
        // Priorities run amneziawg 1, wireguard 2, websocket 3, yet WireGuard is expected first:
        // the order is fixed and depends neither on priority nor on list position.
        QTest::newRow("all three, table order")
            << QList{profileOf("amneziawg", "amneziawg", 1), profileOf("websocket", "vless-ws-tls", 3),
                     profileOf("wireguard", "udp", 2)}
            << QList{VpnProtocol::wireguard, VpnProtocol::amneziaWg, VpnProtocol::websocket};
        // Two profiles of one protocol give a single option.
        QTest::newRow("two amnezia") << QList{profileOf("amneziawg", "amneziawg", 1), profileOf("amneziawg", "amneziawg", 2)}
                                     << QList{VpnProtocol::amneziaWg};
        QTest::newRow("none") << QList<ConnectionProfile>{} << QList<VpnProtocol>{};
    }
    void offeredOptions()
    {
        QFETCH(QList<ConnectionProfile>, profiles);
        QFETCH(QList<VpnProtocol>, offered);
        QCOMPARE(ProtocolSelectorController::offered(profiles), offered);
    }

    // The text is built from up to three sentences: the connection, a reminder for protocols other
    // than WireGuard, and the pin notice last. The "amnezia pinned" row has all three.
    void successTexts_data()
    {
        QTest::addColumn<VpnProtocol>("protocol");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("text");
        QTest::newRow("wireguard") << VpnProtocol::wireguard << false << "Conectado vía WireGuard.";
        QTest::newRow("wireguard pinned") << VpnProtocol::wireguard << true << "Conectado vía WireGuard. Protocolo fijado.";
        QTest::newRow("amnezia pinned")
            << VpnProtocol::amneziaWg << true
            << "Conectado vía AmneziaWG. Recuerda: WireGuard es el más rápido. Protocolo fijado.";
        QTest::newRow("xray") << VpnProtocol::websocket << false
                              << "Conectado vía TLS Tunnel / Xray. Recuerda: WireGuard es el más rápido.";
    }
    void successTexts()
    {
        QFETCH(VpnProtocol, protocol);
        QFETCH(bool, pinned);
        QFETCH(QString, text);
        QCOMPARE(ProtocolSelectorController::successText(protocol, pinned), text);
    }

    void optionsFollowTheConnection()
    {
        Sheet s;
        QVERIFY(s.f.connectNow());
        s.open();
        QCOMPARE(s.labels(), (QStringList{"WireGuard", "AmneziaWG", "TLS Tunnel / Xray"}));
        // The fixture's connection runs over WireGuard, so the first option is both the selected
        // and the recommended one.
        const QVariantMap first = s.controller->options().first().toMap();
        QVERIFY(first.value("selected").toBool());
        QVERIFY(first.value("recommended").toBool());
        QVERIFY(!s.controller->options().at(1).toMap().value("selected").toBool());
    }

    void pinStartsFromTheStoredDefault_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void pinStartsFromTheStoredDefault()
    {
        QFETCH(bool, stored);
        Sheet s(stored);
        QVERIFY(s.f.connectNow());
        s.open();
        QCOMPARE(s.controller->pin(), stored);
        // Flipping the value, instead of setting true, makes both rows prove a real change in the
        // notifier.
        s.controller->setPin(!stored);
        QCOMPARE(s.pinDefault->pin(), !stored); // remembered for the next opening
    }

    void switchWithPinShowsTheSuccessTextAndCloses()
    {
        Sheet s;
        QVERIFY(s.f.connectNow());
        s.open();
        // The pin has to be set before the selection, since the switch carries it to the manager
        // and into the success text.
        s.controller->setPin(true);
        QSignalSpy snack(s.controller.get(), &ProtocolSelectorController::snackBarRequested);
        QSignalSpy closed(s.controller.get(), &ProtocolSelectorController::closeRequested);
        QVERIFY(runToEnd(s.controller->onSelect(VpnProtocol::amneziaWg)));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(snack.count(), 1);
        QCOMPARE(snack.first().at(0).toString(),
                 QString("Conectado vía AmneziaWG. Recuerda: WireGuard es el más rápido. Protocolo fijado."));
        // The second argument tells an error from a success: false here, true in the failed switch
        // below.
        QCOMPARE(snack.first().at(1).toBool(), false);
        QCOMPARE(s.f.manager->currentState().pinnedProtocol, std::optional(VpnProtocol::amneziaWg));
        // Pinned now: the next opening starts with the pin on whatever the stored default.
        s.pinDefault->setPin(false);
        // With the stored default off again, a pin that is on can come only from the connection's
        // pinned protocol.
        s.open();
        QVERIFY(s.controller->pin());
    }

    void failedSwitchShowsTheErrorMessage()
    {
        Sheet s;
        QVERIFY(s.f.connectNow());
        s.open();
        // Scripted after connectNow(), so the first connection succeeds and only the switch fails.
        // The switch to AmneziaWG runs on this same WireGuard engine.
        s.f.wireguard->script = {ScriptedTunnelEngine::Outcome::fail};
        QSignalSpy snack(s.controller.get(), &ProtocolSelectorController::snackBarRequested);
        QVERIFY(runToEnd(s.controller->onSelect(VpnProtocol::amneziaWg)));
        QCOMPARE(snack.count(), 1);
        QVERIFY(snack.first().at(1).toBool());
        QCOMPARE(snack.first().at(0).toString(), s.f.manager->currentState().error->message);
    }

    // While a switch runs the sheet is busy: a second tap does nothing; closed by the user before
    // the switch ends, the sheet shows nothing.
    void busyAndClosedSheet()
    {
        Sheet s;
        QVERIFY(s.f.connectNow());
        s.open();
        // A connect that never finishes keeps the switch open, so the busy state can be observed.
        s.f.wireguard->script = {ScriptedTunnelEngine::Outcome::hang};
        QSignalSpy snack(s.controller.get(), &ProtocolSelectorController::snackBarRequested);
        // Wraps the valueless task in one that returns bool, which PendingTask<bool> can hold. The
        // task comes in as a parameter, so it lives in the coroutine frame; a lambda capture would
        // dangle once the temporary lambda is gone.
        PendingTask<bool> first([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(s.controller->onSelect(VpnProtocol::amneziaWg)));
        QTRY_VERIFY(s.controller->busy());
        // This second call must finish on its own while the first still hangs; the xray engine
        // then shows no connect attempt.
        QVERIFY(runToEnd(s.controller->onSelect(VpnProtocol::websocket)));
        QCOMPARE(s.f.xray->connects.size(), 0);
        s.controller->setProperty("shown", false);
        // The transport's time limit ends the switch.
        for (int i = 0; i < 10 && !first.done(); ++i) {
            // At most ten rounds of 13 virtual seconds, 130 in all. The short real wait after each
            // lets the event loop deliver the timers that came due.
            s.f.api.clock.advance(std::chrono::seconds(13));
            QTest::qWait(50);
        }
        QVERIFY(first.done());
        // The switch has ended, but with "shown" false its outcome raises no snack bar.
        QCOMPARE(snack.count(), 0);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestProtocolSelectorController)
#include "tst_protocol_selector_controller.moc"
