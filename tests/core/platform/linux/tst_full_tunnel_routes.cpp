// The full tunnel's policy routing and its ARP guard: which local subnets may pass the tunnel by,
// and, in a network namespace this test creates (veth pairs standing for the tunnel and the
// LANs, routes the way a hostile DHCP server hands them out), where the kernel sends each
// packet once the steps are made, and that undoing them leaves the routing as it was. The
// namespace checks need root, ip and nft; they say why they skip.
#include "core/platform/linux/arp_guard_ruleset.h"
#include "core/platform/linux/full_tunnel_routes.h"
#include "entered_namespace.h"
#include "test_program.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace lumora;

namespace {
using Addresses = QList<InterfaceAddress>;

int routesRun(const QStringList& command, QByteArray* output = nullptr, const QByteArray& input = {})
{
    QProcess p;
    p.start(command.first(), command.mid(1));
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput().trimmed() + p.readAllStandardError().trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString routesWhyNot()
{
    if (geteuid() != 0)
        return "not running as root";
    for (const char* tool : {"ip", "nft"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString("%1 is not installed").arg(tool);
    }
    return {};
}

// A namespace with "lmtun" as the tunnel, a private LAN, a LAN handed a public subnet, and the
// routes of a hostile lease: 0.0.0.0/1 and 128.0.0.0/1 through the LAN's "router".
class RoutedNamespace {
public:
    RoutedNamespace() : _name(QString("lmrt%1").arg(getpid() % 100000)) {}
    ~RoutedNamespace() { routesRun({"ip", "netns", "del", _name}); }

    bool setUp()
    {
        routesRun({"ip", "netns", "del", _name});
        if (routesRun({"ip", "netns", "add", _name}) != 0)
            return false;
        const QList<QStringList> steps{
            {"ip", "link", "set", "lo", "up"},
            {"ip", "link", "add", "lmtun", "type", "veth", "peer", "name", "lmtunp"},
            {"ip", "link", "add", "lmlan", "type", "veth", "peer", "name", "lmlanp"},
            {"ip", "link", "add", "lmpub", "type", "veth", "peer", "name", "lmpubp"},
            {"ip", "addr", "add", "10.99.0.2/32", "dev", "lmtun"},
            {"ip", "addr", "add", "192.168.77.2/24", "dev", "lmlan"},
            {"ip", "addr", "add", "198.51.100.50/24", "dev", "lmpub"},
            {"ip", "-6", "addr", "add", "fd77::2/64", "dev", "lmlan", "nodad"},
            {"ip", "-6", "addr", "add", "2001:db8:77::2/64", "dev", "lmpub", "nodad"},
            {"ip", "link", "set", "lmtunp", "up"},
            {"ip", "link", "set", "lmlanp", "up"},
            {"ip", "link", "set", "lmpubp", "up"},
            {"ip", "link", "set", "lmtun", "up"},
            {"ip", "link", "set", "lmlan", "up"},
            {"ip", "link", "set", "lmpub", "up"},
            {"ip", "route", "add", "default", "via", "192.168.77.1"},
            {"ip", "route", "add", "0.0.0.0/1", "via", "192.168.77.1"},
            {"ip", "route", "add", "128.0.0.0/1", "via", "192.168.77.1"},
            {"ip", "-6", "route", "add", "::/1", "via", "fd77::1"},
            {"ip", "-6", "route", "add", "8000::/1", "via", "fd77::1"},
        };
        for (const QStringList& step : steps) {
            if (!in(step))
                return false;
        }
        return true;
    }
    bool in(const QStringList& command, QByteArray* output = nullptr) const
    {
        return routesRun(QStringList{"ip", "netns", "exec", _name} + command, output) == 0;
    }
    // The device the kernel picks for `destination` (with WireGuard's mark when `marked`);
    // "address%device" asks for a packet bound to that device.
    QString deviceFor(const QString& destination, bool marked) const
    {
        QStringList command{"ip", "route", "get", destination.section('%', 0, 0)};
        if (destination.contains('%'))
            command << "oif" << destination.section('%', 1);
        if (marked)
            command << "mark" << QString::number(FullTunnelRoutes::table);
        QByteArray out;
        if (!in(command, &out))
            return "unreachable";
        const QList<QByteArray> words = out.simplified().split(' ');
        const qsizetype dev = words.indexOf("dev");
        return dev >= 0 && dev + 1 < words.size() ? QString::fromLatin1(words[dev + 1]) : QString();
    }
    QByteArray routing() const
    {
        QByteArray all, part;
        for (const QStringList& show : QList<QStringList>{{"ip", "-4", "rule"}, {"ip", "-6", "rule"},
                                                           {"ip", "-4", "route", "show", "table", "all"},
                                                           {"ip", "-6", "route", "show", "table", "all"}}) {
            in(show, &part);
            all += part + '\n';
        }
        return all;
    }
    const QString& name() const { return _name; }

private:
    QString _name;
};
} // namespace

class TestFullTunnelRoutes : public QObject {
    Q_OBJECT
private slots:
    void localSubnets_data()
    {
        QTest::addColumn<Addresses>("addresses");
        QTest::addColumn<int>("family");
        QTest::addColumn<QStringList>("claimed");
        QTest::addColumn<QStringList>("expected"); // "interface network/prefix"
        const QStringList tunnel{"10.66.0.5/32", "10.66.0.1"};
        QTest::newRow("a home LAN") << Addresses{{"wlan0", "192.168.1.23", 24}} << 4 << tunnel
                                    << QStringList{"wlan0 192.168.1.0/24"};
        QTest::newRow("every private range and link-local")
            << Addresses{{"a", "10.20.30.40", 16}, {"b", "172.20.1.1", 16}, {"c", "169.254.7.7", 16}} << 4 << tunnel
            << QStringList{"a 10.20.0.0/16", "b 172.20.0.0/16", "c 169.254.0.0/16"};
        QTest::newRow("a public subnet handed out as the LAN")
            << Addresses{{"eth0", "198.51.100.50", 24}} << 4 << tunnel << QStringList{};
        QTest::newRow("carrier-grade NAT is not private") << Addresses{{"eth0", "100.64.3.4", 10}} << 4 << tunnel
                                                          << QStringList{};
        QTest::newRow("a subnet wider than the private range")
            << Addresses{{"eth0", "10.1.2.3", 7}, {"eth1", "172.16.0.9", 11}} << 4 << tunnel << QStringList{};
        QTest::newRow("a default route dressed as a subnet") << Addresses{{"eth0", "192.168.1.2", 0}} << 4 << tunnel
                                                             << QStringList{};
        QTest::newRow("loopback and the tunnel itself")
            << Addresses{{"lo", "127.0.0.1", 8}, {"lumora0", "10.66.0.5", 24}} << 4 << tunnel << QStringList{};
        QTest::newRow("a LAN over the tunnel's own address")
            << Addresses{{"eth0", "10.66.7.7", 16}} << 4 << tunnel << QStringList{};
        QTest::newRow("a LAN over the tunnel's resolver")
            << Addresses{{"eth0", "10.66.0.200", 24}} << 4 << QStringList{"10.9.9.9/32", "10.66.0.1"} << QStringList{};
        QTest::newRow("a LAN over a narrower range of the tunnel")
            << Addresses{{"eth0", "172.16.5.5", 24}} << 4 << QStringList{"172.16.0.0/16"} << QStringList{};
        QTest::newRow("one subnet on two interfaces: one route")
            << Addresses{{"eth0", "192.168.1.2", 24}, {"wlan0", "192.168.1.3", 24}} << 4 << tunnel
            << QStringList{"eth0 192.168.1.0/24"};
        QTest::newRow("IPv6: unique local, not link-local")
            << Addresses{{"eth0", "fd12:3456::5", 64}, {"eth0", "fe80::1", 64}, {"wlan0", "fe80::2", 64},
                         {"eth0", "192.168.1.2", 24}}
            << 6 << tunnel << QStringList{"eth0 fd12:3456::/64"};
        QTest::newRow("IPv6: a global prefix from a router advertisement")
            << Addresses{{"eth0", "2001:db8:1::5", 64}} << 6 << QStringList{"fd00::2/128"} << QStringList{};
        QTest::newRow("IPv6: a unique local prefix over the tunnel's address")
            << Addresses{{"eth0", "fd00::77", 64}} << 6 << QStringList{"fd00::2/128"} << QStringList{};
    }

    // Only the directly connected subnets inside the private and link-local ranges may pass the
    // tunnel by, and none that reaches into what the tunnel itself uses.
    void localSubnets()
    {
        QFETCH(Addresses, addresses);
        QFETCH(int, family);
        QFETCH(QStringList, claimed);
        QFETCH(QStringList, expected);
        QStringList found;
        for (const InterfaceAddress& subnet : FullTunnelRoutes::localSubnets(addresses, family, "lumora0", claimed))
            found << subnet.interfaceName + ' ' + subnet.address + '/' + QString::number(subnet.prefixLength);
        QCOMPARE(found, expected);
    }

    void steps_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("IPv4") << 4;
        QTest::newRow("IPv6") << 6;
    }

    // The tunnel's table is looked at first for every unmarked packet: no rule lets the main
    // table answer before it. Undoing also takes away the rule an earlier version put there.
    void steps()
    {
        QFETCH(int, family);
        const QString flag = family == 6 ? "-6" : "-4";
        QCOMPARE(FullTunnelRoutes::routeSteps(family, "lumora0"),
                 (QList<QStringList>{{flag, "route", "add", family == 6 ? "::/0" : "0.0.0.0/0", "dev", "lumora0",
                                      "table", "19542"}}));
        QCOMPARE(FullTunnelRoutes::ruleStep(family),
                 (QStringList{flag, "rule", "add", "priority", "19541", "not", "fwmark", "19542", "table", "19542"}));
        const QList<QStringList> undo = FullTunnelRoutes::undoSteps(family);
        QCOMPARE(undo.size(), 3);
        QVERIFY(undo[0].contains("suppress_prefixlength") && undo[0].contains("19540"));
        QCOMPARE(undo[1].mid(0, 3), (QStringList{flag, "rule", "del"}));
        QCOMPARE(undo[2], (QStringList{flag, "route", "flush", "table", "19542"}));
    }

    void kernelRouting_data()
    {
        QTest::addColumn<bool>("lan");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("device");
        for (const bool lan : {false, true}) {
            const QString with = lan ? " (local network allowed)" : "";
            QTest::addRow("an outside host, past the lease's /1 routes%s", qPrintable(with))
                << lan << "203.0.113.9" << false << "lmtun";
            QTest::addRow("the other /1%s", qPrintable(with)) << lan << "8.8.8.8" << false << "lmtun";
            QTest::addRow("a host in the public subnet handed out as a LAN%s", qPrintable(with))
                << lan << "198.51.100.80" << false << "lmtun";
            QTest::addRow("a host on the private LAN%s", qPrintable(with))
                << lan << "192.168.77.5" << false << (lan ? "lmlan" : "lmtun");
            QTest::addRow("an IPv6 outside host, past the advertised /1 routes%s", qPrintable(with))
                << lan << "2001:db8:99::1" << false << "lmtun";
            QTest::addRow("an IPv6 host in the globally routed LAN prefix%s", qPrintable(with))
                << lan << "2001:db8:77::9" << false << "lmtun";
            QTest::addRow("an IPv6 host on the unique local LAN%s", qPrintable(with))
                << lan << "fd77::9" << false << (lan ? "lmlan" : "lmtun");
            QTest::addRow("WireGuard's own packet%s", qPrintable(with)) << lan << "203.0.113.9" << true << "lmlan";
            // What a program binds to an interface (a DHCP client, an IPv6 link-local address)
            // is its own choice: the tunnel has no route there.
            QTest::addRow("a packet bound to the LAN's interface%s", qPrintable(with))
                << lan << "192.168.77.5%lmlan" << false << "lmlan";
            QTest::addRow("IPv6 link-local on the LAN%s", qPrintable(with)) << lan << "fe80::5%lmlan" << false << "lmlan";
        }
    }

    // The steps as the kernel takes them: each packet goes where the tunnel wants it, whatever
    // the lease and the advertisements put in the main table; undoing them restores exactly the
    // routing that was there.
    void kernelRouting()
    {
        QFETCH(bool, lan);
        QFETCH(QString, destination);
        QFETCH(bool, marked);
        QFETCH(QString, device);
        if (const QString why = routesWhyNot(); !why.isEmpty())
            LUMORA_SKIP_MISSING("needs root and ip: " + why);
        RoutedNamespace ns;
        QVERIFY(ns.setUp());
        const QByteArray before = ns.routing();
        // Without the tunnel the lease and the advertisements decide.
        const bool onPublicLan = destination.startsWith("198.51.100.") || destination.startsWith("2001:db8:77:");
        QCOMPARE(ns.deviceFor(destination, false), QString(onPublicLan ? "lmpub" : "lmlan"));
        const QStringList claimed{"10.99.0.2/32", "10.99.0.1"};
        for (const int family : {4, 6}) {
            QList<QStringList> steps = FullTunnelRoutes::routeSteps(family, "lmtun");
            if (lan) {
                test::EnteredNamespace inside(ns.name());
                QVERIFY(inside.entered());
                const auto subnets =
                    FullTunnelRoutes::localSubnets(FullTunnelRoutes::interfaceAddresses(), family, "lmtun", claimed);
                steps += FullTunnelRoutes::bypassSteps(family, subnets);
            }
            steps << FullTunnelRoutes::ruleStep(family);
            for (const QStringList& step : std::as_const(steps))
                QVERIFY2(ns.in(QStringList{"ip"} + step), qPrintable(step.join(' ')));
        }
        QCOMPARE(ns.deviceFor(destination, marked), device);

        for (const int family : {6, 4}) {
            for (const QStringList& step : FullTunnelRoutes::undoSteps(family))
                ns.in(QStringList{"ip"} + step);
        }
        QCOMPARE(ns.routing(), before);
    }

    // A private LAN's copy in the tunnel's table lasts as long as the machine's address in it: once
    // the lease ends, that range goes through the tunnel again, whoever the next network is.
    void aCopiedSubnetGoesWithItsAddress()
    {
        if (const QString why = routesWhyNot(); !why.isEmpty())
            LUMORA_SKIP_MISSING("needs root and ip: " + why);
        RoutedNamespace ns;
        QVERIFY(ns.setUp());
        QList<InterfaceAddress> subnets;
        {
            test::EnteredNamespace inside(ns.name());
            QVERIFY(inside.entered());
            subnets = FullTunnelRoutes::localSubnets(FullTunnelRoutes::interfaceAddresses(), 4, "lmtun", {});
        }
        QCOMPARE(subnets, (QList<InterfaceAddress>{{"lmlan", "192.168.77.0", 24, "192.168.77.2"}}));
        QList<QStringList> steps = FullTunnelRoutes::routeSteps(4, "lmtun") + FullTunnelRoutes::bypassSteps(4, subnets);
        steps << FullTunnelRoutes::ruleStep(4);
        for (const QStringList& step : std::as_const(steps))
            QVERIFY2(ns.in(QStringList{"ip"} + step), qPrintable(step.join(' ')));
        QCOMPARE(ns.deviceFor("192.168.77.5", false), QString("lmlan"));
        QVERIFY(ns.in({"ip", "addr", "del", "192.168.77.2/24", "dev", "lmlan"}));
        QVERIFY(ns.in({"ip", "addr", "add", "10.20.0.2/24", "dev", "lmlan"}));
        QCOMPARE(ns.deviceFor("192.168.77.5", false), QString("lmtun"));
    }

    // The ARP guard is one transaction nft takes, names only the IPv4 addresses given, and
    // its removal succeeds whether or not the table is there.
    void arpGuard()
    {
        const QString text = ArpGuardRuleset::guard({"10.66.0.5/32", "10.66.1.9"});
        QVERIFY(text.startsWith("table arp lumoravpn\ndelete table arp lumoravpn\ntable arp lumoravpn {\n"));
        QVERIFY(text.contains("arp operation request arp daddr ip { 10.66.0.5, 10.66.1.9 } drop"));
        QVERIFY(text.contains("arp saddr ip { 10.66.0.5, 10.66.1.9 } drop"));
        QVERIFY(!text.contains("inet") && !text.contains("flush"));
        if (const QString why = routesWhyNot(); !why.isEmpty())
            LUMORA_SKIP_MISSING("needs root and nft to apply the text: " + why);
        RoutedNamespace ns;
        QVERIFY(ns.setUp());
        QVERIFY(ns.in({"nft", "add", "table", "inet", "lumoravpn"}));
        QByteArray errors;
        QCOMPARE(routesRun({"ip", "netns", "exec", ns.name(), "nft", "-f", "-"}, &errors, text.toUtf8()), 0);
        QCOMPARE(routesRun({"ip", "netns", "exec", ns.name(), "nft", "-f", "-"}, &errors, text.toUtf8()), 0);
        QByteArray listed;
        QVERIFY(ns.in({"nft", "list", "table", "arp", "lumoravpn"}, &listed));
        QVERIFY2(listed.contains("arp daddr ip { 10.66.0.5, 10.66.1.9 } drop"), listed.constData());
        for (int round = 0; round < 2; ++round)
            QCOMPARE(routesRun({"ip", "netns", "exec", ns.name(), "nft", "-f", "-"}, &errors,
                               ArpGuardRuleset::remove().toUtf8()),
                     0);
        QVERIFY(!ns.in({"nft", "list", "table", "arp", "lumoravpn"}));
        // The kill switch's table, another family's, is left alone.
        QVERIFY(ns.in({"nft", "list", "table", "inet", "lumoravpn"}));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestFullTunnelRoutes)
#include "tst_full_tunnel_routes.moc"
