// The Linux desktop proxy through a fake gsettings on PATH that keeps its values in files and
// records its calls; the user's own setting comes back on disable, and after a crash from the
// backup file on the next start.
#include "core/platform/linux/desktop_system_proxy.h"
#include "core/platform/no_op_kill_switch.h"
#include "fake_command.h"
#include "test_program.h"

#include <QProcess>
#include <QTemporaryDir>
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
        QTemporaryDir dir;
        const QString backup = dir.filePath("data/system_proxy_backup.json");
        DesktopSystemProxy proxy(runner, backup);
        QVERIFY(QCoro::waitFor(proxy.enable()));
        QVERIFY(QFile::exists(backup)); // written before the first change
        QCOMPARE(QFile(backup).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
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
        QVERIFY(!QFile::exists(backup));
        // A second disable has nothing left to restore.
        QCoro::waitFor(proxy.disable());
        QCOMPARE(fake.calls().size(), 9);
    }

    // A run that set the proxy and died: the next start finds the backup and puts the user's
    // values back, unless the run that wrote it is still alive.
    void recoveryAfterACrash_data()
    {
        QTest::addColumn<bool>("ownerGone");
        QTest::newRow("owner crashed") << true;
        QTest::newRow("owner still runs") << false;
    }
    void recoveryAfterACrash()
    {
        QFETCH(bool, ownerGone);
        qunsetenv("FAKE_GSETTINGS_NO_SCHEMA");
        test::FakeCommand fake("gsettings", gsettings);
        QTemporaryDir dir;
        const QString backup = dir.filePath("system_proxy_backup.json");
        QProcess owner;
        owner.start(ownerGone ? "true" : "sleep", ownerGone ? QStringList{} : QStringList{"30"});
        QVERIFY(owner.waitForStarted());
        const qint64 ownerPid = owner.processId();
        if (ownerGone)
            QVERIFY(owner.waitForFinished());
        QFile file(backup);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString(R"({"owner":%1,"gnome":{"mode":"'none'","host":"''","port":"0"}})").arg(ownerPid).toUtf8());
        file.close();

        ProcessRunner runner;
        DesktopSystemProxy proxy(runner, backup);
        QCoro::waitFor(proxy.recover());
        if (ownerGone) {
            QCOMPARE(fake.calls(), (QStringList{"set|org.gnome.system.proxy|mode|'none'",
                                                "set|org.gnome.system.proxy.socks|host|''",
                                                "set|org.gnome.system.proxy.socks|port|0"}));
            QVERIFY(!QFile::exists(backup));
        } else {
            QVERIFY(fake.calls().isEmpty());
            QVERIFY(QFile::exists(backup));
            owner.kill();
            owner.waitForFinished();
        }
        // Nothing left: a later start changes nothing.
        if (ownerGone) {
            QCoro::waitFor(proxy.recover());
            QCOMPARE(fake.calls().size(), 3);
        }
    }

    void withoutADesktopSettingEnableIsFalse()
    {
        qputenv("FAKE_GSETTINGS_NO_SCHEMA", "1");
        test::FakeCommand fake("gsettings", gsettings);
        ProcessRunner runner;
        QTemporaryDir dir;
        DesktopSystemProxy proxy(runner, dir.filePath("system_proxy_backup.json"));
        QVERIFY(!QCoro::waitFor(proxy.enable()));
        QCoro::waitFor(proxy.disable());
        QCOMPARE(fake.calls(), QStringList{"get|org.gnome.system.proxy|mode"}); // nothing set
        qunsetenv("FAKE_GSETTINGS_NO_SCHEMA");
    }

    void noOpKillSwitchCompletesAtOnce()
    {
        NoOpKillSwitch killSwitch;
        auto task = killSwitch.engage({});
        QVERIFY(task.isReady());
        auto engaged = killSwitch.isEngaged();
        QVERIFY(engaged.isReady());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestDesktopSystemProxy)
#include "tst_desktop_system_proxy.moc"
