// The real credential store: QtKeychain against a Secret Service (gnome-keyring) on a private
// D-Bus session that the test starts for itself.
#include "core/platform/keychain_secure_storage.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QtTest>

using lumora::KeychainSecureStorage;

class TestKeychainSecureStorage : public QObject {
    Q_OBJECT
private slots:
    void writesReadsAndRemoves()
    {
        KeychainSecureStorage storage(QStringLiteral("LumoraVPN-test-") + QUuid::createUuid().toString(QUuid::Id128));
        auto absent = QCoro::waitFor(storage.read("access_token"));
        QVERIFY2(absent.isSuccess(), qPrintable(absent.isFailure() ? absent.error().message : QString()));
        QCOMPARE(absent.data(), std::nullopt);

        QVERIFY(QCoro::waitFor(storage.write("access_token", "a.b.c")).isSuccess());
        QVERIFY(QCoro::waitFor(storage.write("access_token", "d.e.f")).isSuccess());
        QCOMPARE(QCoro::waitFor(storage.read("access_token")).data(), std::optional<QString>("d.e.f"));

        QVERIFY(QCoro::waitFor(storage.remove("access_token")).isSuccess());
        QCOMPARE(QCoro::waitFor(storage.read("access_token")).data(), std::nullopt);
        QVERIFY(QCoro::waitFor(storage.remove("access_token")).isSuccess());
    }
};

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("LUMORA_KEYRING_SESSION")) {
        // Re-run this test inside its own bus with an unlocked keyring.
        if (QStandardPaths::findExecutable("dbus-run-session").isEmpty()
            || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) {
            fprintf(stderr, "SKIP: dbus-run-session or gnome-keyring-daemon is not installed\n");
            return 0;
        }
        QStringList args{"--", "bash", "-c",
                         "export XDG_RUNTIME_DIR=$(mktemp -d) HOME=$(mktemp -d) LUMORA_KEYRING_SESSION=1; "
                         "eval \"$(echo '' | gnome-keyring-daemon --unlock --components=secrets)\"; "
                         "\"$0\" \"$@\"; rc=$?; rm -rf \"$XDG_RUNTIME_DIR\" \"$HOME\"; exit $rc",
                         QString::fromLocal8Bit(argv[0])};
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QProcess inner;
        inner.setProcessChannelMode(QProcess::ForwardedChannels);
        inner.start("dbus-run-session", args);
        if (!inner.waitForFinished(120000)) {
            inner.kill();
            return 1;
        }
        return inner.exitCode();
    }
    QCoreApplication app(argc, argv);
    TestKeychainSecureStorage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keychain_secure_storage.moc"
