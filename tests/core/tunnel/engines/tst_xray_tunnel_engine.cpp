// XrayTunnelEngine over a fake native channel, and over the channel this platform really has
// (none registered).
#include "core/platform/unregistered_method_channel.h"
#include "core/tunnel/engines/xray_tunnel_engine.h"
#include "test_program.h"
#include "virtual_clock.h"
#include "tunnel_status_names.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace lumora;
using test::names;
using test::statusesOf;

namespace {
// Answers each method with a set reply; records the calls.
class FakeChannel final : public MethodChannel {
public:
    // A method with no entry here answers with a null QVariant, because QMap::value falls back to
    // a default-constructed value.
    QMap<QString, QVariant> replies;
    QList<QPair<QString, QVariant>> calls;

    QString name() const override { return XrayTunnelEngine::channelName; }
    // The parameters are taken by value because a coroutine copies them into its frame. References
    // could outlive the caller's temporaries.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override
    {
        // The call is recorded before the reply is looked up, so even an unscripted method leaves
        // a trace. The lookup happens on each call, which lets a test change the reply between two
        // polls.
        calls << qMakePair(method, arguments);
        co_return replies.value(method);
    }
};

TunnelConfig websocketConfig()
{
    TunnelConfig c;
    c.serverAddress = "edge.example.net";
    c.serverPort = 443;
    c.dns = "1.1.1.1";
    c.xray = XrayTunnelConfig{.uuid = "b831381d-6324-4d53-ad4f-8cda48b30811", .path = "/ws", .sni = "cdn.example.org"};
    return c;
}

} // namespace

// Each test builds its own clock, channel and engine, runs connect to its end with QCoro::waitFor,
// then checks the result, the status signals and what reached the channel.
class TestXrayTunnelEngine : public QObject {
    Q_OBJECT
private slots:
    void startRepliesDecideTheOutcome_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("code"); // "" for success
        QTest::newRow("true") << QVariant(true) << "";
        QTest::newRow("false") << QVariant(false) << "XRAY_START_FAILED";
        QTest::newRow("null") << QVariant() << "XRAY_START_FAILED";
        // QVariant("true").toBool() would be true, so this row passes only if the engine looks at
        // the type of the reply and not just at its converted value.
        QTest::newRow("not a boolean") << QVariant("true") << "XRAY_START_FAILED";
    }
    void startRepliesDecideTheOutcome()
    {
        QFETCH(QVariant, reply);
        QFETCH(QString, code);
        test::VirtualClock clock;
        FakeChannel channel;
        channel.replies["startXray"] = reply;
        XrayTunnelEngine engine(channel, clock);
        // The spy has to exist before connect runs, or the connecting status would be missed.
        QSignalSpy statuses(&engine, &TunnelEngine::statusChanged);
        // The clock is never advanced in this test, so connect has to finish without waiting for a
        // timer.
        const Result<void> outcome = QCoro::waitFor(engine.connect(websocketConfig()));
        if (code.isEmpty()) {
            QVERIFY(outcome.isSuccess());
            QCOMPARE(statusesOf(statuses), names({TunnelStatus::connecting, TunnelStatus::connected}));
        } else {
            QCOMPARE(outcome.error().code, code);
            QCOMPARE(outcome.error().message, QString("No se pudo iniciar el proxy Xray"));
            QCOMPARE(statusesOf(statuses), names({TunnelStatus::connecting, TunnelStatus::failed}));
        }
        // These checks run for the failing rows too: the request is the same whatever the native
        // side answers.
        const QVariantMap arguments = channel.calls.first().second.toMap();
        QCOMPARE(channel.calls.first().first, QString("startXray"));
        QCOMPARE(arguments["serverAddress"], QVariant("edge.example.net"));
        QCOMPARE(arguments["serverPort"], QVariant(443));
        QCOMPARE(arguments["socksPort"], QVariant(10808));
        QCOMPARE(arguments["dns"], QVariant("1.1.1.1"));
        const QString config = arguments["config"].toString();
        QVERIFY(!config.contains('\n')); // compact
        const QVariantMap doc = QJsonDocument::fromJson(config.toUtf8()).toVariant().toMap();
        // The count covers the top-level sections of the document, so adding any section to the
        // generated config breaks this line.
        QCOMPARE(doc.keys().size(), 4); // no HTTP proxy, no statistics API
        QCOMPARE(doc["inbounds"].toList().size(), 1);
    }

    void missingXraySettings()
    {
        test::VirtualClock clock;
        FakeChannel channel;
        XrayTunnelEngine engine(channel, clock);
        TunnelConfig config = websocketConfig();
        // Only the Xray part is removed. The address, port and DNS stay filled in, so nothing else
        // can explain the error.
        config.xray.reset();
        const Result<void> outcome = QCoro::waitFor(engine.connect(config));
        QCOMPARE(outcome.error().code, QString("XRAY_CONFIG_MISSING"));
        QCOMPARE(outcome.error().message, QString("Se requiere la configuración de Xray para este transporte"));
        // The settings are checked before the native side is asked to do anything.
        QVERIFY(channel.calls.isEmpty());
    }

    void statisticsPollEveryTwoSeconds()
    {
        test::VirtualClock clock;
        FakeChannel channel;
        channel.replies["startXray"] = true;
        // A null counter is read as 0, and the uptime arrives in seconds: 7 becomes 7000 ms in the
        // sample below.
        channel.replies["getXrayStats"] = QVariantMap{{"bytesIn", 5000}, {"bytesOut", QVariant()}, {"uptimeSeconds", 7}};
        XrayTunnelEngine engine(channel, clock);
        QSignalSpy samples(&engine, &TunnelEngine::statsSampled);
        QVERIFY(QCoro::waitFor(engine.connect(websocketConfig())).isSuccess());
        // One millisecond short of the interval gives nothing; the next millisecond completes 2000
        // and brings the first sample.
        clock.advance(milliseconds(1999));
        QCOMPARE(samples.size(), 0);
        clock.advance(milliseconds(1));
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples.last().at(0).value<ByteStats>(), (ByteStats{5000, 0, milliseconds(7000)}));

        // Absent keys count as 0 as well. The sample drops from 5000 to 1 because the engine
        // passes on the native totals and does not add them up.
        channel.replies["getXrayStats"] = QVariantMap{{"bytesIn", 1}};
        clock.advance(milliseconds(2000));
        QCOMPARE(samples.last().at(0).value<ByteStats>(), (ByteStats{1, 0, milliseconds(0)}));
        channel.replies["getXrayStats"] = QVariant();
        clock.advance(milliseconds(2000));
        QCOMPARE(samples.size(), 2); // a null reply gives no sample

        QCoro::waitFor(engine.disconnect());
        // Three more polls would fit into 6000 ms, so an unchanged count shows that disconnect
        // ended the polling.
        clock.advance(milliseconds(6000));
        QCOMPARE(samples.size(), 2);
    }

    void withoutANativeSide()
    {
        test::VirtualClock clock;
        UnregisteredMethodChannel channel(XrayTunnelEngine::channelName);
        XrayTunnelEngine engine(channel, clock);
        QSignalSpy statuses(&engine, &TunnelEngine::statusChanged);
        // Connecting without a native side ends in an ordinary error result, so the caller has no
        // exception to catch.
        const Result<void> outcome = QCoro::waitFor(engine.connect(websocketConfig()));
        QCOMPARE(outcome.error().code, QString("XRAY_ERROR"));
        QCOMPARE(outcome.error().message, QString("Ocurrió un error inesperado al conectar con Xray."));
        // Disconnecting after a failed connect still walks through both closing statuses, as the
        // list below expects.
        QCoro::waitFor(engine.disconnect());
        QCOMPARE(statusesOf(statuses), names({TunnelStatus::connecting, TunnelStatus::failed,
                                              TunnelStatus::disconnecting, TunnelStatus::disconnected}));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the moc output is included after it, where the
// full definition is visible.
LUMORA_TEST_GUILESS_MAIN(TestXrayTunnelEngine)
#include "tst_xray_tunnel_engine.moc"
