// The real credential store: QtKeychain against a Secret Service (gnome-keyring) on a private
// D-Bus session that the test starts for itself.
#include "core/platform/keychain_secure_storage.h"
#include "keyring_session.h"
#include "test_program.h"

#include <QUuid>
#include <QtTest>

using lumora::KeychainSecureStorage;

class TestKeychainSecureStorage : public QObject {
    Q_OBJECT
private slots:
    void writesReadsAndRemoves()
    {
        // The random part gives each run a name of its own, so entries left by an earlier run
        // cannot make the first read find a value.
        KeychainSecureStorage storage(QStringLiteral("LumoraVPN-test-") + QUuid::createUuid().toString(QUuid::Id128));
        auto absent = QCoro::waitFor(storage.read("access_token"));
        QVERIFY2(absent.isSuccess(), qPrintable(absent.isFailure() ? absent.error().message : QString()));
        // A missing entry is a success holding an empty optional; failure is kept for a store that
        // cannot answer.
        QCOMPARE(absent.data(), std::nullopt);

        QVERIFY(QCoro::waitFor(storage.write("access_token", "a.b.c")).isSuccess());
        // The second write replaces the first value instead of failing on an existing entry.
        QVERIFY(QCoro::waitFor(storage.write("access_token", "d.e.f")).isSuccess());
        QCOMPARE(QCoro::waitFor(storage.read("access_token")).data(), std::optional<QString>("d.e.f"));

        QVERIFY(QCoro::waitFor(storage.remove("access_token")).isSuccess());
        QCOMPARE(QCoro::waitFor(storage.read("access_token")).data(), std::nullopt);
        // Removing an entry that is already gone also counts as success.
        QVERIFY(QCoro::waitFor(storage.remove("access_token")).isSuccess());
    }
};

// Runs twice when the tools are present: the outer process starts the test again inside the
// session and returns its status, and the inner one goes on to the tests. An empty status means no
// session could be started, which ends as a skip with exit code 0.
static int runKeychainSecureStorageTests(int argc, char** argv)
{
    if (!lumora::test::insideKeyringSession()) {
        // Re-run this test inside its own bus with an unlocked keyring.
        if (const std::optional<int> status = lumora::test::rerunInsideKeyringSession(argc, argv))
            return *status;
        fprintf(stderr, "SKIP: dbus-run-session or gnome-keyring-daemon is not installed\n");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestKeychainSecureStorage test;
    return QTest::qExec(&test, argc, argv);
}
LUMORA_TEST_ENTRY(runKeychainSecureStorageTests)
#include "tst_keychain_secure_storage.moc"
