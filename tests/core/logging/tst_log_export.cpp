#include "core/logging/log_export.h"
#include "core/logging/rotating_log_file.h"
#include "core/platform/process_runner.h"
#include "core/tunnel/desktop/xray_binary_resolver.h"
#include "test_program.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <sys/stat.h>

using namespace lumora;

class TestLogExport : public QObject {
    Q_OBJECT
private slots:
    void exportHoldsTheSummaryThenEveryLogOldestFirst()
    {
        QTemporaryDir dir;
        RotatingLogFile log(dir.path() + "/state", 120, 2);
        log.append("2026-01-01T10:00:00.000 info lumora.connection: first record, oldest\n");
        log.append("2026-01-01T10:00:01.000 info lumora.connection: second record\n");
        // Written by a build that did not mask it yet.
        log.append("2026-01-01T10:00:02.000 warning lumora.wireguard: PrivateKey = cGx1Z2dlZC1rZXktb2YtdGhpcnR5LXR3by1ieXRlcyE=\n");
        QCOMPARE(log.files().size(), 3);

        const QString target = dir.path() + "/export.txt";
        const Result<void> saved = LogExport::write(target, "LumoraVPN 9.9.9 (7)\nEngines: here\n", log.files());
        QVERIFY2(saved.isSuccess(), qPrintable(saved.isFailure() ? saved.error().toString() : QString()));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith("LumoraVPN 9.9.9 (7)\nEngines: here\n"));
        const qsizetype oldest = text.indexOf("== lumoravpn.log.2 ==");
        const qsizetype older = text.indexOf("== lumoravpn.log.1 ==");
        const qsizetype current = text.indexOf("== lumoravpn.log ==");
        QVERIFY(oldest > 0 && oldest < older && older < current);
        QVERIFY(text.indexOf("first record, oldest") > oldest && text.indexOf("first record, oldest") < older);
        QVERIFY(!text.contains("cGx1Z2dlZC1rZXktb2YtdGhpcnR5LXR3by1ieXRlcyE="));
        QVERIFY(text.contains("lumora.wireguard: PrivateKey = <redacted>"));

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
    }

    void aFileOthersCouldReadIsNarrowed()
    {
        QTemporaryDir dir;
        const QString target = dir.path() + "/export.txt";
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("an older, longer export that must not survive in part");
        existing.close();
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        QVERIFY(LogExport::write(target, "summary\n", {}).isSuccess());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("summary\n"));
    }

    void aTargetThatCannotBeWrittenFails()
    {
        QTemporaryDir dir;
        const Result<void> saved = LogExport::write(dir.path() + "/missing/folder/export.txt", "summary\n", {});
        QVERIFY(saved.isFailure());
        QCOMPARE(saved.error().code, "EXPORT_FAILED");
    }

    void summaryNamesWhatSupportNeeds()
    {
        QTemporaryDir dir;
        const QString xray = dir.path() + "/xray";
        QFile core(xray);
        QVERIFY(core.open(QIODevice::WriteOnly));
        core.write("#!/bin/sh\n");
        core.close();
        core.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("LUMORA_XRAY_BIN", xray.toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        qputenv("XDG_SESSION_TYPE", "wayland");
        ProcessRunner runner;
        XrayBinaryResolver resolver(runner);
        const QString summary = QCoro::waitFor(LogExport::systemSummary("9.9.9 (7)", resolver, true));
        qunsetenv("LUMORA_XRAY_BIN");
        QVERIFY2(summary.startsWith("LumoraVPN 9.9.9 (7)\n"), qPrintable(summary));
        QVERIFY2(summary.contains("Desktop: GNOME (wayland)"), qPrintable(summary));
        // Root here runs its tunnels itself; anyone else goes through the service.
        const QString facility = ::geteuid() == 0 ? "Tunnel service: in this process (root); wg "
                                                  : "Tunnel service: com.lumoravpn.Tunnel1 ";
        QVERIFY2(summary.contains(facility), qPrintable(summary));
        QVERIFY2(summary.contains("Xray " + xray + " (xray)"), qPrintable(summary));
        QVERIFY2(summary.contains("simulated tunnel on"), qPrintable(summary));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestLogExport)
#include "tst_log_export.moc"
