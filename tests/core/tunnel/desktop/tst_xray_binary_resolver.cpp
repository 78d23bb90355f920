// Where the Xray-compatible core is looked for, in order, with real files and a real `which`.
#include "core/tunnel/desktop/xray_binary_resolver.h"
#include "test_program.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

namespace {
// Returns the path it was given, so a caller can store it as the expected result in the same step.
// The owner's execute bit matters because `which` reports only files that can be executed.
QString touchExecutable(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}
} // namespace

class TestXrayBinaryResolver : public QObject {
    Q_OBJECT
private slots:
    void candidatesInOrder_data()
    {
        QTest::addColumn<QString>("environment"); // "", "missing" or "present"
        QTest::addColumn<bool>("inHome");
        QTest::addColumn<QString>("onPath"); // "", "xray", "v2ray" or "both"
        QTest::addColumn<QString>("expected"); // "env", "home", "path-xray", "path-v2ray" or ""
        QTest::newRow("variable wins") << "present" << true << "both" << "env";
        QTest::newRow("missing variable goes on") << "missing" << true << "xray" << "home";
        QTest::newRow("home before the search path") << "" << true << "both" << "home";
        QTest::newRow("search path") << "" << false << "both" << "path-xray";
        QTest::newRow("v2ray where no xray") << "" << false << "v2ray" << "path-v2ray";
        QTest::newRow("nothing") << "missing" << false << "" << "";
    }
    void candidatesInOrder()
    {
        QFETCH(QString, environment);
        QFETCH(bool, inHome);
        QFETCH(QString, onPath);
        QFETCH(QString, expected);
        QTemporaryDir root;
        const QString home = root.filePath("home");
        const QString bin = root.filePath("bin");
        QDir().mkpath(home);
        QDir().mkpath(bin);
        // PATH is narrowed to this one folder below, so `which` has to be linked into it to stay
        // reachable by name. The machine's own cores, if it has any, drop out of the search.
        QFile::link("/usr/bin/which", bin + "/which");
        QMap<QString, QString> paths;
        // The "missing" case still gets a path, but no file is ever made there. With an empty
        // environment the entry goes unused, because the variable is unset.
        paths["env"] = environment == "present" ? touchExecutable(root.filePath("custom/xray")) : root.filePath("gone/xray");
        if (inHome)
            paths["home"] = touchExecutable(home + "/.config/lumoravpn/bin/xray");
        if (onPath == "xray" || onPath == "both")
            paths["path-xray"] = touchExecutable(bin + "/xray");
        if (onPath == "v2ray" || onPath == "both")
            paths["path-v2ray"] = touchExecutable(bin + "/v2ray");

        const QByteArray savedPath = qgetenv("PATH"), savedHome = qgetenv("HOME");
        qputenv("PATH", bin.toUtf8());
        qputenv("HOME", home.toUtf8());
        if (environment.isEmpty())
            qunsetenv("LUMORA_XRAY_BIN");
        else
            qputenv("LUMORA_XRAY_BIN", paths["env"].toUtf8());
        ProcessRunner runner;
        XrayBinaryResolver resolver(runner);
        const auto found = QCoro::waitFor(resolver.resolve());
        // Put back before the first check: a failing QtTest macro returns from the function at
        // once, and later rows would then run with the narrowed PATH and the deleted HOME.
        qputenv("PATH", savedPath);
        qputenv("HOME", savedHome);
        qunsetenv("LUMORA_XRAY_BIN");

        if (expected.isEmpty()) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        // The map uses the same words as the "expected" column. The row "home before the search
        // path" creates home, path-xray and path-v2ray, and must get paths["home"] back.
        QCOMPARE(found->path, paths[expected]);
        // The files behind the variable and in the home folder are both named xray, so only the
        // row that falls through to `v2ray` expects the other dialect.
        QCOMPARE(found->dialect, expected == "path-v2ray" ? XrayBinary::Dialect::v2ray : XrayBinary::Dialect::xray);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestXrayBinaryResolver)
#include "tst_xray_binary_resolver.moc"
