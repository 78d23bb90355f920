// The kill switch's nftables text: what a caller's endpoint texts may be, and whether nft itself
// accepts each ruleset (`nft -c`, in a network namespace this test creates, so nothing of the
// machine's firewall is read or changed). The nft check needs root and nft; it says why it skips.
#include "core/platform/linux/kill_switch_ruleset.h"
#include "core/platform/linux/redirection_ruleset.h"
#include "test_program.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace lumora;

namespace {
// Runs one command to its end with `input` on its stdin and returns the exit code. A command that
// cannot start, runs past ten seconds or dies by a signal gives -1, so a caller comparing with 0
// sees each of these as failure. `command` must not be empty, as its first entry is the program.
int runCommand(const QStringList& command, const QByteArray& input = {}, QByteArray* errors = nullptr)
{
    QProcess p;
    p.start(command.first(), command.mid(1));
    p.write(input);
    // `nft -f -` reads until end of file; with the channel left open it would wait until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) {
        // The second wait collects the killed process before QProcess is destroyed.
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    // Filled only when the command finished; after a timeout the caller's buffer is untouched.
    if (errors)
        *errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A refused list becomes a default policy instead of stopping here, so the caller has to compare
// the endpoint count with what it asked for.
KillSwitchPolicy policyOf(const QStringList& endpoints, bool lan)
{
    const Result<KillSwitchPolicy> policy = KillSwitchPolicy::parse(endpoints, lan);
    return policy.isSuccess() ? policy.data() : KillSwitchPolicy{};
}

// The rules of the one chain, in order.
QStringList rulesOf(const QString& ruleset)
{
    QStringList rules;
    // Takes everything after the first policy line, so the table and chain headers are not counted
    // as rules. Without that line the result is empty.
    const QString body = ruleset.section(QStringLiteral("policy accept;\n"), 1);
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        // Rules are indented by two tabs: "\t\tmeta mark 19542 accept" is kept and trimmed, a
        // closing "\t}" is dropped.
        if (line.startsWith(QLatin1String("\t\t")))
            rules << line.trimmed();
    }
    return rules;
}
} // namespace

// The checks on the text run on any machine; those that hand it to nft depend on the namespace
// made once in initTestCase and shared until cleanupTestCase.
class TestKillSwitchRuleset : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The process id keeps simultaneous runs apart, and the remainder keeps the name short:
        // 1234567 gives lmks34567.
        _namespace = QString("lmks%1").arg(getpid() % 100000);
        if (geteuid() == 0 && !QStandardPaths::findExecutable("nft").isEmpty())
            _haveNamespace = runCommand({"ip", "netns", "add", _namespace}) == 0;
    }

    void cleanupTestCase()
    {
        // Deletes only a namespace this run added; if adding failed, one of that name may belong
        // to something else.
        if (_haveNamespace)
            runCommand({"ip", "netns", "del", _namespace});
    }

    void endpointTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical"); // empty: refused
        QTest::newRow("IPv4 over UDP") << "udp 192.0.2.1 51820" << "udp 192.0.2.1 51820";
        // The canonical text drops leading zeros and shortens the zero groups, so one address has
        // one spelling in the rules.
        QTest::newRow("IPv6 over TCP, written long") << "tcp 2001:0db8:0:0::0001 443" << "tcp 2001:db8::1 443";
        QTest::newRow("a name") << "udp vpn.example.com 51820" << "";
        QTest::newRow("a range") << "udp 192.0.2.0/24 51820" << "";
        QTest::newRow("a rule smuggled after the port") << "udp 192.0.2.1 51820; flush ruleset" << "";
        QTest::newRow("a rule smuggled in the address") << "udp 192.0.2.1}accept;{ 51820" << "";
        QTest::newRow("a line feed") << "udp 192.0.2.1 51820\nflush ruleset" << "";
        QTest::newRow("another protocol") << "icmp 192.0.2.1 1" << "";
        QTest::newRow("port zero") << "udp 192.0.2.1 0" << "";
        QTest::newRow("port too large") << "udp 192.0.2.1 65536" << "";
        QTest::newRow("a signed port") << "udp 192.0.2.1 +443" << "";
        QTest::newRow("a short IPv4 form") << "udp 127.1 53" << "";
        QTest::newRow("missing port") << "udp 192.0.2.1" << "";
    }

    // Texts come from another process to root: only a literal address and a port pass, and
    // nothing else can reach the ruleset.
    void endpointTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        const Result<KillSwitchEndpoint> endpoint = KillSwitchEndpoint::parse(text);
        QCOMPARE(endpoint.isSuccess() ? endpoint.data().toText() : QString(), canonical);
        // The same text placed after a valid endpoint: one bad entry refuses the whole list, and
        // is not just left out.
        QCOMPARE(KillSwitchPolicy::parse({"tcp 198.51.100.7 443", text}, false).isSuccess(), !canonical.isEmpty());
    }

    void tooManyEndpointsAreRefused()
    {
        QStringList texts;
        for (int i = 0; i <= KillSwitchPolicy::maxEndpoints; ++i)
            texts << QString("udp 10.0.%1.%2 51820").arg(i / 250).arg(i % 250 + 1);
        QVERIFY(KillSwitchPolicy::parse(texts.mid(1), false).isSuccess());
        QVERIFY(KillSwitchPolicy::parse(texts, false).isFailure());
    }

    void rulesets_data()
    {
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<bool>("lan");
        QTest::newRow("nothing but the tunnel") << QStringList{} << false;
        QTest::newRow("IPv4 WireGuard and backend") << QStringList{"udp 192.0.2.1 51820", "tcp 198.51.100.7 443"} << false;
        QTest::newRow("IPv6 VLESS and backend, local network")
            << QStringList{"tcp 2001:db8::10 443", "tcp 2001:db8::7 8443"} << true;
        QTest::newRow("both families, a transport on port 53, local network")
            << QStringList{"udp 192.0.2.1 53", "udp 2001:db8::1 51820", "tcp 192.0.2.1 443", "tcp 198.51.100.7 443"}
            << true;
    }

    // The VLESS redirection: its own table, one transaction nft accepts, the core's account
    // exempt before anything is redirected or refused.
    void redirectionRuleset()
    {
        const QString text = RedirectionRuleset::redirect(4242, 10820, 10853);
        QVERIFY(text.startsWith("table inet lumoravpn_vless\ndelete table inet lumoravpn_vless\n"));
        QVERIFY(!text.contains("flush"));
        // The first verdict that matches ends the chain, so with the return any later the core's
        // own connections would be redirected back to it.
        QVERIFY(text.indexOf("meta skuid 4242 return") < text.indexOf("redirect to :10853"));
        // A redirect is final too: a packet both rules match goes to 10853.
        QVERIFY(text.indexOf("redirect to :10853") < text.indexOf("redirect to :10820"));
        QVERIFY(text.indexOf("meta skuid 4242 accept") < text.indexOf("reject"));
        QCOMPARE(RedirectionRuleset::remove(), QString("table inet lumoravpn_vless\ndelete table inet lumoravpn_vless\n"));
        if (!_haveNamespace)
            LUMORA_SKIP_MISSING("needs root and nft to check the text with nft -c");
        QByteArray errors;
        QCOMPARE(runCommand({"ip", "netns", "exec", _namespace, "nft", "-c", "-f", "-"}, text.toUtf8(), &errors), 0);
        QVERIFY2(errors.isEmpty(), errors.constData());
    }

    // Each ruleset is one transaction nft accepts, lets through exactly the TCP endpoints asked
    // (UDP servers pass by WireGuard's mark alone, never by address for every program), refuses
    // names before any local-network rule and ends by refusing the rest.
    void rulesets()
    {
        QFETCH(QStringList, endpoints);
        QFETCH(bool, lan);
        const KillSwitchPolicy policy = policyOf(endpoints, lan);
        QCOMPARE(policy.endpoints.size(), endpoints.size());
        // The VLESS core's account: its TCP goes out, whatever its address.
        const QString text = KillSwitchRuleset::block(policy, {.coreUid = 4242});
        QVERIFY(text.startsWith("table inet lumoravpn\ndelete table inet lumoravpn\ntable inet lumoravpn {\n"));
        // `flush ruleset` would wipe the tables of every other program as well.
        QVERIFY(!text.contains("flush"));

        const QStringList rules = rulesOf(text);
        QCOMPARE(rules.mid(0, 5), (QStringList{"oifname \"lo\" accept", "ip daddr 127.0.0.0/8 accept",
                                                "oifname \"lumora0\" accept", "meta mark 19542 accept",
                                                "meta skuid 4242 meta l4proto tcp accept"}));
        int tcpEndpoints = 0;
        for (const KillSwitchEndpoint& e : policy.endpoints) {
            const bool tcp = e.protocol == KillSwitchEndpoint::Protocol::tcp;
            const QString rule = QString("%1 daddr %2 %3 dport %4 accept")
                                     .arg(e.isIpv6() ? "ip6" : "ip", e.address, tcp ? "tcp" : "udp")
                                     .arg(e.port);
            QVERIFY2(rules.contains(rule) == tcp, qPrintable(rule));
            if (tcp) {
                ++tcpEndpoints;
                QVERIFY(rules.indexOf(rule) < rules.indexOf("udp dport 53 reject with icmpx type admin-prohibited"));
            }
        }
        // Nothing else names an address or a UDP port to accept.
        QCOMPARE(rules.filter(QRegularExpression("daddr [0-9a-f:.]+ .* accept$")).size(), tcpEndpoints);
        // The lookahead spares rules starting with source port 68 or 546, the DHCP client ports of
        // IPv4 and IPv6.
        QCOMPARE(rules.filter(QRegularExpression("^(?!udp sport (68|546) ).*udp dport [0-9]+ accept")).size(), 0);
        // indexOf matches the pattern against the whole rule, hence the trailing ".*"; it gives -1
        // when there is no such rule.
        const qsizetype lanRule = rules.indexOf(QRegularExpression("^ip daddr \\{ 10\\.0\\.0\\.0/8, .*"));
        const qsizetype lanRule6 = rules.indexOf(QRegularExpression("^ip6 daddr \\{ fc00::/7, .*"));
        QCOMPARE(lanRule >= 0, lan);
        QCOMPARE(lanRule6 >= 0, lan);
        if (lan) {
            QVERIFY(rules.indexOf("tcp dport 53 reject with tcp reset") < lanRule);
            QVERIFY(rules.indexOf("udp dport 53 reject with icmpx type admin-prohibited") < lanRule);
        }
        // The chain's policy is accept, so this last rule is what blocks: without it, a packet no
        // rule matched would leave.
        QCOMPARE(rules.last(), QString("reject with icmpx type admin-prohibited"));
        // Must come before the general reject, which would otherwise answer TCP as well and leave
        // the reset unused.
        QCOMPARE(rules.at(rules.size() - 2), QString("meta l4proto tcp reject with tcp reset"));

        if (!_haveNamespace)
            LUMORA_SKIP_MISSING("needs root and nft to check the text with nft -c");
        QByteArray errors;
        QCOMPARE(runCommand({"ip", "netns", "exec", _namespace, "nft", "-c", "-f", "-"}, text.toUtf8(), &errors), 0);
        QVERIFY2(errors.isEmpty(), errors.constData());
    }

    // The other checks use -c and apply nothing, so the table does not exist here: the release
    // text has to be valid even with nothing to release.
    void releaseIsATransactionToo()
    {
        if (!_haveNamespace)
            LUMORA_SKIP_MISSING("needs root and nft");
        QCOMPARE(runCommand({"ip", "netns", "exec", _namespace, "nft", "-c", "-f", "-"},
                            KillSwitchRuleset::release().toUtf8()),
                 0);
    }

private:
    QString _namespace;
    // Stays false without root, without nft or when adding the namespace failed; the nft checks
    // then skip.
    bool _haveNamespace = false;
};

LUMORA_TEST_GUILESS_MAIN(TestKillSwitchRuleset)
#include "tst_kill_switch_ruleset.moc"
