// The macOS system proxy through a fake networksetup on PATH that records its calls.
#include "core/platform/macos/networksetup_system_proxy.h"
#include "fake_command.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;

namespace {
// The shell body run by the fake command. The doubled backslash reaches the shell as \n, so printf
// writes each quoted argument on a line of its own: header, padded name, starred name, plain name,
// empty line. Other arguments match no branch of the case, which then ends with status zero, so
// the later set calls succeed silently.
const QString listing = "case \"$1\" in -listallnetworkservices) printf '%s\\n' "
                        "'An asterisk (*) denotes that a network service is disabled.' '  Wi-Fi  ' '*Bluetooth PAN' "
                        "'Thunderbolt Bridge' '' ;; esac";
}

class TestNetworkSetupSystemProxy : public QObject {
    Q_OBJECT
private slots:
    void enabledServicesSkipTheHeaderAndDisabledOnes()
    {
        test::FakeCommand networksetup("networksetup", listing);
        ProcessRunner runner;
        NetworkSetupSystemProxy proxy(runner);
        // Five lines come down to two: the header, the starred service and the empty line are
        // dropped. "  Wi-Fi  " loses its outer spaces, while the space inside "Thunderbolt Bridge"
        // stays.
        QCOMPARE(QCoro::waitFor(proxy.enabledServices()), (QStringList{"Wi-Fi", "Thunderbolt Bridge"}));
    }

    void enableSetsThenSwitchesOnEveryService()
    {
        test::FakeCommand networksetup("networksetup", listing);
        ProcessRunner runner;
        NetworkSetupSystemProxy proxy(runner);
        QVERIFY(QCoro::waitFor(proxy.enable()));
        // The log joins arguments with a bar, so a service name with a space shows as one
        // argument. For each service the address goes in before the state turns on, so the proxy
        // is not switched on with an old address.
        QCOMPARE(networksetup.calls(), (QStringList{
                                           "-listallnetworkservices",
                                           "-setsocksfirewallproxy|Wi-Fi|127.0.0.1|10808",
                                           "-setsocksfirewallproxystate|Wi-Fi|on",
                                           "-setsocksfirewallproxy|Thunderbolt Bridge|127.0.0.1|10808",
                                           "-setsocksfirewallproxystate|Thunderbolt Bridge|on",
                                       }));
    }

    void disableOnlySwitchesOff()
    {
        test::FakeCommand networksetup("networksetup", listing);
        ProcessRunner runner;
        NetworkSetupSystemProxy proxy(runner);
        QCoro::waitFor(proxy.disable());
        // The stored address and port are left alone; only the state changes.
        QCOMPARE(networksetup.calls(), (QStringList{
                                           "-listallnetworkservices",
                                           "-setsocksfirewallproxystate|Wi-Fi|off",
                                           "-setsocksfirewallproxystate|Thunderbolt Bridge|off",
                                       }));
    }

    void failingListOrNoServicesEnablesNothing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("list fails") << "exit 1";
        // Here the listing itself succeeds but yields no usable service, and enable() must still
        // report false.
        QTest::newRow("only disabled") << "printf 'header\\n*Wi-Fi\\n'";
    }
    void failingListOrNoServicesEnablesNothing()
    {
        QFETCH(QString, body);
        test::FakeCommand networksetup("networksetup", body);
        ProcessRunner runner;
        NetworkSetupSystemProxy proxy(runner);
        QVERIFY(!QCoro::waitFor(proxy.enable()));
        QCOMPARE(networksetup.calls(), QStringList{"-listallnetworkservices"});
    }
};

LUMORA_TEST_GUILESS_MAIN(TestNetworkSetupSystemProxy)
#include "tst_networksetup_system_proxy.moc"
