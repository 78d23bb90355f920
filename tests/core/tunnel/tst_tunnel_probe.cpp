// TunnelProbe: whom it asks for a tunnel, and that a refusal from the far side counts as an answer.
#include "core/tunnel/tunnel_probe.h"
#include "pending_task.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;

// Checks the three steps of a probe one by one: choosing whom to ask, building the question and
// judging what comes back. The first two are compared as plain values with no network, while the
// last runs against loopback in real time.
class TestTunnelProbe : public QObject {
    Q_OBJECT
private slots:
    void asksOnlyPrivateRoutedAddresses_data()
    {
        QTest::addColumn<QString>("tunnelIp");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("allowedIps");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("host address: DNS then the /24 gateway")
            << "10.8.0.5/32" << "10.8.0.1" << "0.0.0.0/0" << QStringList{"10.8.0.1"};
        QTest::newRow("a public DNS server is never asked")
            << "10.8.0.5/32" << "1.1.1.1" << "0.0.0.0/0" << QStringList{"10.8.0.1"};
        QTest::newRow("two DNS servers and a /16 network")
            << "172.20.3.9/16" << "172.20.0.53, 10.9.9.9" << "0.0.0.0/0, ::/0" << QStringList{"172.20.0.53", "10.9.9.9", "172.20.0.1"};
        QTest::newRow("a DNS server the tunnel does not route")
            << "10.8.0.5/32" << "192.168.1.1" << "10.8.0.0/24" << QStringList{"10.8.0.1"};
        QTest::newRow("the gateway is the address itself")
            << "10.8.0.1/32" << "" << "0.0.0.0/0" << QStringList{};
        QTest::newRow("a public tunnel address")
            << "203.0.113.7/32" << "" << "0.0.0.0/0" << QStringList{};
        QTest::newRow("allowed ranges left empty mean everything")
            << "10.8.0.5" << "10.8.0.1" << "" << QStringList{"10.8.0.1"};
    }
    void asksOnlyPrivateRoutedAddresses()
    {
        QFETCH(QString, tunnelIp);
        QFETCH(QString, dns);
        QFETCH(QString, allowedIps);
        QFETCH(QStringList, targets);
        TunnelConfig config;
        config.tunnelIp = tunnelIp;
        config.dns = dns;
        config.allowedIps = allowedIps;
        QStringList asked;
        for (const QHostAddress& a : TunnelProbe::targetsFor(config))
            asked << a.toString();
        // The order counts: DNS servers come before the gateway.
        QCOMPARE(asked, targets);
    }

    void queryIsOneQuestionForTheRoot()
    {
        const QByteArray q = TunnelProbe::query(0x1234);
        // A DNS header of 12 bytes and a question of 5.
        QCOMPARE(q.size(), 17);
        QCOMPARE(q.left(2), QByteArray("\x12\x34", 2));
        QCOMPARE(q.mid(4, 2), QByteArray("\x00\x01", 2));
        // The root name is a single zero byte, followed by type 2 (NS) and class 1 (IN). The
        // explicit lengths keep the zero bytes in the literals.
        QCOMPARE(q.right(5), QByteArray("\x00\x00\x02\x00\x01", 5));
    }

    // A closed port answers with a refusal, which crossed back all the same; no target, no answer.
    void refusalIsAnAnswer()
    {
        SystemClock clock;
        test::PendingTask<bool> refused(TunnelProbe::ask({QHostAddress("127.0.0.77")}, clock, milliseconds(2000)));
        QTRY_VERIFY_WITH_TIMEOUT(refused.done(), 5000);
        QVERIFY(refused.result());
        test::PendingTask<bool> nobody(TunnelProbe::ask({}, clock, milliseconds(2000)));
        QTRY_VERIFY(nobody.done());
        QVERIFY(!nobody.result());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestTunnelProbe)
#include "tst_tunnel_probe.moc"
