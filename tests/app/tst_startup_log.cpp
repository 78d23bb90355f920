// The start-up log is written from Qt's message handler, which any thread may call.
#include "app/startup_log.h"
#include "test_program.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <thread>
#include <vector>

class TestStartupLog : public QObject {
    Q_OBJECT
private slots:
    // Eight threads write 1500 records each without any locking here, so the 12000 records stay
    // whole only if startupLog keeps concurrent writes apart.
    void recordsFromManyThreadsStayWhole()
    {
        QTemporaryDir dir;
        // Set before the threads start, because changing the environment while other threads read
        // it is not safe.
        qputenv("TMPDIR", dir.path().toUtf8());
        constexpr int threads = 8;
        constexpr int perThread = 1500;
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < perThread; ++i)
                    lumora::startupLog(QStringLiteral("writer %1 record %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x')));
            });
        }
        // All writers must be done before the file is read, and destroying a std::thread that is
        // still joinable would terminate the program.
        for (auto& writer : writers)
            writer.join();

        QFile file(dir.path() + "/lumora_startup.log");
        QVERIFY(file.open(QIODevice::ReadOnly));
        static const QRegularExpression record(
            R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?  (writer \d+ record \d+ x{40})$)");
        // Holds the text without its timestamp. Writer and record numbers make each text unique,
        // so a lost or doubled record cannot hide: a repeat adds nothing to the set.
        QSet<QString> seen;
        int broken = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The newline after the last record leaves an empty piece at the end of the split.
            if (line.isEmpty())
                continue;
            const auto match = record.match(QString::fromUtf8(line));
            if (match.hasMatch())
                seen.insert(match.captured(2));
            else
                ++broken;
        }
        QCOMPARE(broken, 0);
        QCOMPARE(seen.size(), threads * perThread);

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(file.fileName()).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestStartupLog)
#include "tst_startup_log.moc"
