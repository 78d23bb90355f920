// Starts the real desktop program offscreen, as a user's machine would, and reads what it leaves
// behind: the start-up log and the store files.
#include "test_program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link is reported as itself and not as the file it points to. The mask
// keeps only the permission bits. A path that cannot be examined gives -1, which equals no real
// mode, so a missing file fails a comparison with 0600.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
};

// Gives a test its own home and temp folders below one temporary directory. The directory is
// deleted with the object, so logs and stores must be checked while the Sandbox is still in scope.
class Sandbox {
public:
    Sandbox()
    {
        QDir(root.path()).mkpath("home");
        QDir(root.path()).mkpath("tmp");
    }
    QString home() const { return root.path() + "/home"; }
    QString tmp() const { return root.path() + "/tmp"; }
    QString storeDir() const { return home() + "/.local/share/LumoraVPN/LumoraVPN"; }
    QString log() const { return tmp() + "/lumora_startup.log"; }

    // Runs the program until its first frame is on screen (it then quits by itself).
    ProgramRun start(const QString& tmpDir = {}, const QString& dataHome = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home());
        env.insert("TMPDIR", tmpDir.isEmpty() ? tmp() : tmpDir);
        // An inherited value would send the stores to the developer's real data folder. With it
        // unset, the default below HOME applies, which is the path storeDir() spells out.
        env.remove("XDG_DATA_HOME");
        if (!dataHome.isEmpty())
            env.insert("XDG_DATA_HOME", dataHome);
        env.insert("XDG_RUNTIME_DIR", root.path());
        // No session bus can be reached at this address, so the desktop messages in the log do not
        // depend on the machine running the tests.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("LUMORA_EXIT_AFTER_FIRST_FRAME", "1");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(LUMORA_HOST_BINARY, {});
        ProgramRun run;
        // Returns false when the minute runs out or the program could not be started. Callers
        // check finished before exitCode, because the code means nothing for a run that did not
        // end.
        run.finished = process.waitForFinished(60000);
        if (!run.finished)
            process.kill();
        run.exitCode = process.exitCode();
        return run;
    }

    // Returns the message text of each record in file order, without timestamps. A log that cannot
    // be opened gives an empty list.
    QStringList logMessages() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // A record starts with its timestamp; continuation lines (stacks) belong to the record before.
        static const QRegularExpression stamp(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?)  (.*)$)");
        QStringList messages;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            auto match = stamp.match(line);
            // Group 3 is the message, since group 2 is the optional microsecond digits. Lines
            // without a timestamp are dropped, so the list size equals the number of records even
            // when one carries a stack.
            if (match.hasMatch())
                messages << match.captured(3);
        }
        return messages;
    }

    QTemporaryDir root;
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void logsTheSequenceAndOpensFiveStores()
    {
        Sandbox box;
        const ProgramRun run = box.start();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);

        const QStringList messages = box.logMessages();
        // Offscreen, without a session bus: no tray host and no notification service, said in the log.
        const QStringList expected{"=== main start ===", "runApp returned",
                                   "desktop integration: no notification service on this desktop",
                                   "desktop integration: no tray host on this desktop", "desktop integration OK"};
        // Compares the whole list, so an extra, missing or reordered record fails the test.
        QCOMPARE(messages, expected);
        for (const char* store : {"config_cache", "servers_cache", "connection_profile_cache", "settings", "settings_flags"})
            QVERIFY2(modeOf(box.storeDir() + "/" + store + ".sqlite") == 0600, store);
        QCOMPARE(modeOf(box.storeDir()), 0700);
        QCOMPARE(modeOf(box.log()), 0600);
    }

    void logIsNeverWrittenThroughALinkOrIntoAnotherUsersFile_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("link planted under the log's name") << true;
        QTest::newRow("file of another user") << false;
    }
    void logIsNeverWrittenThroughALinkOrIntoAnotherUsersFile()
    {
        QFETCH(bool, link);
        Sandbox box;
        // In the link row the target lies outside the temp folder and the log's name will point to
        // it; in the other row the target is the log file itself.
        const QString target = link ? box.root.path() + "/victim" : box.log();
        QFile planted(target);
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("kept\n");
        planted.close();
        // An explicit chmod is not narrowed by the umask. Since everyone may write the file, its
        // permission bits cannot be what keeps the content unchanged.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0666) == 0);
        if (link) {
            QVERIFY(QFile::link(target, box.log()));
        } else {
            if (::geteuid() != 0)
                LUMORA_SKIP_MISSING("giving a file to another user needs root");
            QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
        }
        const ProgramRun run = box.start();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QFile after(target);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // An exact match rules out both appending and truncating.
        QCOMPARE(after.readAll(), QByteArray("kept\n"));
    }

    void secondStartAppendsToTheLog()
    {
        Sandbox box;
        QVERIFY(box.start().finished);
        QVERIFY(box.start().finished);
        const QStringList messages = box.logMessages();
        QCOMPARE(messages.count("=== main start ==="), 2);
        QCOMPARE(messages.size(), 10);
        // The search from index 1 skips the first run's opening record at 0. Five records per run
        // put the second opening at 5, after the whole first run.
        QCOMPARE(messages.indexOf("=== main start ===", 1), 5);
    }

    void corruptedStoreIsLoggedAndStartUpGoesOn()
    {
        Sandbox box;
        QVERIFY(QDir().mkpath(box.storeDir()));
        QFile corrupt(box.storeDir() + "/servers_cache.sqlite");
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        // These bytes lack the SQLite header, so the file exists but is not a database.
        corrupt.write(QByteArray(8192, 'x'));
        corrupt.close();

        const ProgramRun run = box.start();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QStringList messages = box.logMessages();
        // The five usual records plus the failure. Checking the size first also keeps the index
        // below within range.
        QCOMPARE(messages.size(), 6);
        QVERIFY(messages[1].startsWith("initializeDependencies FAILED: AppError(STORE_ERROR: cannot open store 'servers_cache'"));
        QCOMPARE(messages.mid(2, 1), QStringList{"runApp returned"});
        QCOMPARE(messages.last(), "desktop integration OK");
        QVERIFY(QFile::exists(box.storeDir() + "/config_cache.sqlite"));
        // The settings stores are absent because opening stops at the store that failed, while
        // config_cache had already been created.
        QVERIFY(!QFile::exists(box.storeDir() + "/settings.sqlite"));
        QVERIFY(!QFile::exists(box.storeDir() + "/settings_flags.sqlite"));
    }

    void unwritableTempDirectoryStartsWithoutLog()
    {
        Sandbox box;
        // A path below a regular file can be neither created nor written, even by root.
        QFile blocker(box.root.path() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString unusableTmp = blocker.fileName() + "/tmp";

        const ProgramRun run = box.start(unusableTmp);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!QFile::exists(unusableTmp + "/lumora_startup.log"));
        // Only the temp path was unusable, so the stores still appear below the home folder.
        QVERIFY(QFile::exists(box.storeDir() + "/settings.sqlite"));
    }

    void storesFallBackToTheTempDirectory()
    {
        Sandbox box;
        QFile blocker(box.root.path() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        // Another user plants a flags store (kill switch off) under the shared folder's fixed names.
        QFile planted(box.tmp() + "/settings_flags.sqlite");
        QVERIFY(planted.open(QIODevice::WriteOnly));
        // This content is no database either, so opening the planted file as a store would show up
        // as a failure in the log.
        planted.write(QByteArray(4096, 'x'));
        planted.close();

        // The data folder would lie below a regular file and cannot be created, which forces the
        // fallback. The empty first argument keeps the sandbox's normal temp folder.
        const ProgramRun run = box.start({}, blocker.fileName() + "/data");
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // The fallback folder's name ends in the effective user id, for example -1000 for user
        // 1000, and its mode must shut out other users.
        const QString own = box.tmp() + "/lumoravpn-" + QString::number(::geteuid());
        QCOMPARE(modeOf(own), 0700);
        QCOMPARE(modeOf(own + "/settings.sqlite"), 0600);
        QCOMPARE(modeOf(own + "/settings_flags.sqlite"), 0600);
        // A store directly in the shared temp folder would mean the per-user folder had been
        // bypassed.
        QVERIFY(!QFile::exists(box.tmp() + "/settings.sqlite"));
        const QStringList messages = box.logMessages();
        QVERIFY2(!messages.join('\n').contains("initializeDependencies FAILED"), qPrintable(messages.join('\n')));
        QVERIFY(messages.contains("desktop integration OK"));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
