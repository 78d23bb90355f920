// The XDG autostart entry on a real file system, read back the way a desktop session parses it.
#include "core/platform/desktop/xdg_launch_at_login.h"
#include "test_program.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

namespace {
const PackageInfo package{"LumoraVPN", "1.0.0", "1"};

// Undoes the value escape and then the quoting of a desktop entry's Exec, as the session does.
QString programOfExec(const QString& exec)
{
    // The passes must run in this order, the reverse of writing. For the path a\b the file holds
    // four backslashes: this loop halves them to two, and the loop over the quoted text leaves
    // one.
    QString unescaped;
    for (int i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\')
            ++i; // a doubled backslash is the value escape; the rest belongs to the quoting
        unescaped += exec[i];
    }
    // A percent sign starts a field code in Exec, so a literal one is written doubled: 100%%u
    // becomes 100%u.
    unescaped.replace("%%", "%");
    // An unquoted value yields an empty string, which matches none of the paths under test and so
    // fails the comparison.
    if (!unescaped.startsWith('"') || !unescaped.endsWith('"'))
        return {};
    const QString inner = unescaped.mid(1, unescaped.size() - 2);
    QString program;
    // A backslash makes the next character literal, whatever it is, so an escaped quote is kept as
    // part of the path while a bare one is rejected.
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size())
            ++i;
        else if (inner[i] == '"')
            return {}; // an unescaped quote would end the argument early
        program += inner[i];
    }
    return program;
}

// Gives the raw text after the first "Exec=", still escaped, for programOfExec() to decode. A
// missing file or line gives an empty string, which programOfExec() also turns into an empty
// result.
QString execLine(const QString& entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}
} // namespace

class TestXdgLaunchAtLogin : public QObject {
    Q_OBJECT
private slots:
    void entryIsWrittenAndRemoved()
    {
        QTemporaryDir dir;
        // The autostart folder does not exist yet, so enable() has to create it as well as the
        // file.
        XdgLaunchAtLogin launch(dir.path() + "/autostart");
        launch.setup("/opt/lumoravpn/lumoravpn", package);
        QCOMPARE(launch.isEnabled().data(), false);

        QVERIFY(launch.enable().isSuccess());
        QCOMPARE(launch.isEnabled().data(), true);
        QFile entry(launch.entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        // The leading line break ties the match to the start of a line; without it "Name=" would
        // also match inside "GenericName=".
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY(text.contains("\nName=LumoraVPN\n"));
        QVERIFY(text.contains("\nExec=\"/opt/lumoravpn/lumoravpn\"\n"));
        entry.close();

        QVERIFY(launch.enable().isSuccess()); // again: still one entry, still enabled
        QCOMPARE(launch.isEnabled().data(), true);
        QVERIFY(launch.disable().isSuccess());
        // Disabling removes the file instead of marking it as switched off.
        QVERIFY(!QFile::exists(launch.entryPath()));
        QCOMPARE(launch.isEnabled().data(), false);
        QVERIFY(launch.disable().isSuccess()); // nothing to remove is fine
    }

    void defaultsToTheUsersAutostartDirectory()
    {
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        XdgLaunchAtLogin launch;
        QCOMPARE(launch.entryPath(), dir.path() + "/autostart/lumoravpn.desktop");
        // The variable belongs to the whole process, so it is cleared to keep it from reaching
        // later tests.
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Both keys leave the file in place but tell the session not to start it, so the existence of
    // the file alone must not count as enabled.
    void switchedOffEntryCountsAsDisabled_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("hidden") << QByteArray("Hidden=true");
        QTest::newRow("autostart off") << QByteArray("X-GNOME-Autostart-enabled=false");
    }

    void switchedOffEntryCountsAsDisabled()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        XdgLaunchAtLogin launch(dir.path());
        launch.setup("/usr/bin/lumoravpn", package);
        QFile entry(launch.entryPath());
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // Written by hand because enable() would not produce such a line. The rest is an ordinary
        // entry, so only the added line can explain the answer.
        entry.write("[Desktop Entry]\nType=Application\nExec=lumoravpn\n" + line + "\n");
        // Closing flushes the buffered text, so isEnabled() reads the complete file.
        entry.close();
        QCOMPARE(launch.isEnabled().data(), false);
    }

    // The program path is written so the session starts exactly that program.
    void execRunsThePathAsGiven_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/lib/lumoravpn/lumoravpn";
        QTest::newRow("space") << "/home/ana/Mis programas/lumoravpn";
        // If the quote were not escaped, it would end the program name early and the rest would be
        // read as arguments.
        QTest::newRow("quote") << "/home/ana/x\" --evil/lumoravpn";
        QTest::newRow("dollar and backtick") << "/home/ana/$(id)`id`/lumoravpn";
        QTest::newRow("backslash") << "/home/ana/a\\b/lumoravpn";
        // Unescaped, %u would be taken as the field code for a URL and not as part of the folder's
        // name.
        QTest::newRow("percent") << "/home/ana/100%u/lumoravpn";
        QTest::newRow("non-ASCII") << "/home/ana/programación/lumoravpn";
    }

    void execRunsThePathAsGiven()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        XdgLaunchAtLogin launch(dir.path());
        launch.setup(program, package);
        QVERIFY(launch.enable().isSuccess());
        // A round trip: the decoded Exec value must equal the path given to setup(), character for
        // character. The program itself is not started.
        QCOMPARE(programOfExec(execLine(launch.entryPath())), program);
    }

    void unusablePathsAreRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("none") << "";
        QTest::newRow("relative") << "lumoravpn";
        // Written as it stands, the line break would end the Exec value and add a second Exec line
        // of the path's own choosing.
        QTest::newRow("line break") << "/tmp/x\nExec=/bin/sh/lumoravpn";
    }

    void unusablePathsAreRefused()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        XdgLaunchAtLogin launch(dir.path());
        launch.setup(program, package);
        // The refusal is reported by enable(), with an error code, and must leave no file behind.
        const Result<void> enabled = launch.enable();
        QVERIFY(enabled.isFailure());
        QCOMPARE(enabled.error().code, QString("AUTOSTART_FAILED"));
        QVERIFY(!QFile::exists(launch.entryPath()));
    }

    void validatesAsADesktopEntry()
    {
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty())
            LUMORA_SKIP_MISSING("desktop-file-validate is not installed (desktop-file-utils)");
        QTemporaryDir dir;
        XdgLaunchAtLogin launch(dir.path());
        launch.setup("/home/ana/Mis programas/100%/lumoravpn", package);
        QVERIFY(launch.enable().isSuccess());
        for (const QString& file : {launch.entryPath(), QString(LUMORA_SOURCE_DIR "/packaging/linux/lumoravpn.desktop")}) {
            QProcess process;
            process.start(validator, {file});
            QVERIFY(process.waitForFinished(10000));
            QVERIFY2(process.exitCode() == 0, qPrintable(file + ": " + process.readAllStandardOutput()));
        }
    }
};

LUMORA_TEST_GUILESS_MAIN(TestXdgLaunchAtLogin)
#include "tst_xdg_launch_at_login.moc"
