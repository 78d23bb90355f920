/*
 * Appends records to RotatingLogFile in temporary folders and checks what is left on disk: size
 * bounds, order of generations, permission bits and a link left untouched. Each test goes by
 * log.files(), which lists the oldest generation first and the current file last. Qt Test runs a
 * method once for each row that its _data partner adds. The last test checks only the choice of
 * the default folder.
 */
#include "core/logging/rotating_log_file.h"
#include "test_program.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using lumora::RotatingLogFile;

namespace {
int modeOf(const QString& path)
{
    // lstat() examines the entry itself, not what a link points to. The mask drops the file type
    // bits, and -1 for a failed call matches no expected mode.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

qint64 totalSize(const QStringList& files)
{
    qint64 total = 0;
    for (const QString& file : files)
        total += QFileInfo(file).size();
    return total;
}
} // namespace

class TestRotatingLogFile : public QObject {
    Q_OBJECT
private slots:
    void totalSizeStaysBounded_data()
    {
        QTest::addColumn<int>("maxFileBytes");
        QTest::addColumn<int>("olderFiles");
        QTest::addColumn<int>("recordBytes");
        // In 1000 bytes 27 records of 37 fit (999), so the 28th has to rotate.
        QTest::newRow("small records") << 1000 << 2 << 37;
        QTest::newRow("records that do not divide the file size") << 1000 << 3 << 333;
        QTest::newRow("no older generations") << 500 << 0 << 40;
        // One record of 450 bytes exceeds even the whole bound of 200 * 2 = 400 bytes.
        QTest::newRow("a record larger than a file") << 200 << 1 << 450;
    }
    void totalSizeStaysBounded()
    {
        QFETCH(int, maxFileBytes);
        QFETCH(int, olderFiles);
        QFETCH(int, recordBytes);
        QTemporaryDir dir;
        RotatingLogFile log(dir.path() + "/state/lumoravpn", maxFileBytes, olderFiles);
        QByteArray last;
        for (int index = 0; index < 500; ++index) {
            last = QByteArray::number(index).rightJustified(6, '0') + ' ';
            // Number and space take 7 bytes and the newline 1, so the filler makes the record
            // exactly recordBytes long: 7 + 29 + 1 = 37.
            last += QByteArray(recordBytes - last.size() - 1, 'x') + '\n';
            log.append(last);
            QVERIFY2(totalSize(log.files()) <= qint64(maxFileBytes) * (olderFiles + 1),
                     qPrintable(QString("after record %1: %2 bytes").arg(index).arg(totalSize(log.files()))));
            QVERIFY(log.files().size() <= olderFiles + 1);
        }
        // The newest record is in the current file, the oldest ones are gone.
        QCOMPARE(log.files().last(), dir.path() + "/state/lumoravpn/lumoravpn.log");
        QFile current(log.files().last());
        QVERIFY(current.open(QIODevice::ReadOnly));
        const QByteArray text = current.readAll();
        // A record longer than a file is expected to be cut to its first maxFileBytes bytes, so
        // the end is taken from that part: for 450 bytes in a 200-byte file, bytes 180 to 199.
        QVERIFY(text.endsWith(last.left(qMin<qsizetype>(last.size(), maxFileBytes)).right(20)));
        QVERIFY(!text.startsWith("000000 "));
        QCOMPARE(log.files().size(), olderFiles + 1);
    }

    void olderGenerationsKeepTheirOrder()
    {
        QTemporaryDir dir;
        // Each record is 99 characters plus a newline, exactly one full file, so every append
        // after the first rotates and the fourth pushes out "first".
        RotatingLogFile log(dir.path(), 100, 2);
        for (const char* name : {"first", "second", "third", "fourth"})
            log.append(QByteArray(name).leftJustified(99, '.') + '\n');
        const QStringList files = log.files();
        QCOMPARE(files, QStringList({dir.path() + "/lumoravpn.log.2", dir.path() + "/lumoravpn.log.1",
                                     dir.path() + "/lumoravpn.log"}));
        QStringList firstWords;
        for (const QString& file : files) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            firstWords << QString::fromUtf8(f.readAll().split('.').first());
        }
        QCOMPARE(firstWords, QStringList({"second", "third", "fourth"}));
    }

    void onlyThisUserCanReadIt()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/state/lumoravpn";
        // Two records of 61 bytes do not fit in 64, so the modes of a rotated and a current file
        // are both checked.
        RotatingLogFile log(folder, 64, 1);
        log.append(QByteArray(60, 'a') + '\n');
        log.append(QByteArray(60, 'b') + '\n');
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(log.files().size(), 2);
        for (const QString& file : log.files())
            QCOMPARE(modeOf(file), 0600);
    }

    void neverWritesThroughALink()
    {
        QTemporaryDir dir;
        const QString target = dir.path() + "/elsewhere.txt";
        QDir().mkpath(dir.path() + "/log");
        // The link dangles: an ordinary open for writing would create its target, so the target's
        // absence proves the link was not followed.
        QVERIFY(QFile::link(target, dir.path() + "/log/lumoravpn.log"));
        RotatingLogFile log(dir.path() + "/log");
        log.append("planted\n");
        QVERIFY(!QFileInfo::exists(target));
    }

    void folderFollowsTheStateHome_data()
    {
        QTest::addColumn<QString>("stateHome"); // "" = unset
        QTest::addColumn<QString>("expected");
        QTest::newRow("state home set") << "/srv/state" << "/srv/state/lumoravpn";
        QTest::newRow("unset") << "" << QDir::homePath() + "/.local/state/lumoravpn";
        QTest::newRow("relative, so ignored") << "state" << QDir::homePath() + "/.local/state/lumoravpn";
    }
    // The rows share one process but expect different folders, so defaultFolder() must read the
    // variable anew on each call.
    void folderFollowsTheStateHome()
    {
        QFETCH(QString, stateHome);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        if (stateHome.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome.toUtf8());
        QCOMPARE(RotatingLogFile::defaultFolder(), expected);
        qputenv("XDG_STATE_HOME", saved);
    }
};

LUMORA_TEST_APPLESS_MAIN(TestRotatingLogFile)
#include "tst_rotating_log_file.moc"
