// The Linux desktop proxy through a fake gsettings on PATH that keeps its values in files and
// records its calls; the user's own setting comes back on disable.
#include "core/platform/linux/desktop_system_proxy.h"
#include "core/platform/no_op_kill_switch.h"
#include "fake_command.h"

#include <QtTest>

using namespace lumora;

namespace {
// Values live in "<schema> <key>" files next to the script; missing keys print the defaults.
const QString gsettings = R"(
file="$here/$2 $3"
case "$1" in
  get) if [ "$FAKE_GSETTINGS_NO_SCHEMA" = 1 ]; then echo "No such schema" >&2; exit 1; fi
       if [ -f "$file" ]; then cat "$file"; else
         case "$3" in mode) echo "'auto'" ;; host) echo "'proxy.corp'" ;; port) echo 1080 ;; esac; fi ;;
  set) echo "$4" > "$file" ;;
esac)";
} // namespace

class TestDesktopSystemProxy : public QObject {
    Q_OBJECT
private slots:
    void enablePointsGnomeAtTheLocalProxyAndDisableRestores()
    {
        qunsetenv("FAKE_GSETTINGS_NO_SCHEMA");
        test::FakeCommand fake("gsettings", gsettings);
        ProcessRunner runner;
        DesktopSystemProxy proxy(runner);
        QVERIFY(QCoro::waitFor(proxy.enable()));
        QCOMPARE(fake.calls(), (QStringList{
                                   "get|org.gnome.system.proxy|mode",
                                   "get|org.gnome.system.proxy.socks|host",
                                   "get|org.gnome.system.proxy.socks|port",
                                   "set|org.gnome.system.proxy.socks|host|'127.0.0.1'",
                                   "set|org.gnome.system.proxy.socks|port|10808",
                                   "set|org.gnome.system.proxy|mode|'manual'",
                               }));
        QCoro::waitFor(proxy.disable());
        QCOMPARE(fake.calls().mid(6), (QStringList{
                                          "set|org.gnome.system.proxy|mode|'auto'",
                                          "set|org.gnome.system.proxy.socks|host|'proxy.corp'",
                                          "set|org.gnome.system.proxy.socks|port|1080",
                                      }));
        // A second disable has nothing left to restore.
        QCoro::waitFor(proxy.disable());
        QCOMPARE(fake.calls().size(), 9);
    }

    void withoutADesktopSettingEnableIsFalse()
    {
        qputenv("FAKE_GSETTINGS_NO_SCHEMA", "1");
        test::FakeCommand fake("gsettings", gsettings);
        ProcessRunner runner;
        DesktopSystemProxy proxy(runner);
        QVERIFY(!QCoro::waitFor(proxy.enable()));
        QCoro::waitFor(proxy.disable());
        QCOMPARE(fake.calls(), QStringList{"get|org.gnome.system.proxy|mode"}); // nothing set
        qunsetenv("FAKE_GSETTINGS_NO_SCHEMA");
    }

    void noOpKillSwitchCompletesAtOnce()
    {
        NoOpKillSwitch killSwitch;
        auto task = killSwitch.engage();
        QVERIFY(task.isReady());
    }
};

QTEST_GUILESS_MAIN(TestDesktopSystemProxy)
#include "tst_desktop_system_proxy.moc"
