// The device entries live beside the session entries in one credential store; the prefix keeps
// them apart and store errors reach the caller unchanged.
#include "core/platform/keychain_secure_key_storage.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;

class TestKeychainSecureKeyStorage : public QObject {
    Q_OBJECT
private slots:
    void everyOperationUsesThePrefix()
    {
        test::InMemorySecureStorage store;
        // The same logical name without the prefix. If an operation missed the prefix, it would
        // overwrite, return or delete this entry.
        store.entries.insert("device_id", "session-side entry");
        KeychainSecureKeyStorage keys(store);

        QVERIFY(QCoro::waitFor(keys.write("device_id", "dev-1")).isSuccess());
        QCOMPARE(store.entries.value("lumora_device_id"), QString("dev-1"));
        QCOMPARE(store.entries.value("device_id"), QString("session-side entry"));
        // Two entries now match the logical name; getting "dev-1" shows that the read used the
        // prefixed one.
        QCOMPARE(QCoro::waitFor(keys.read("device_id")).data(), std::optional<QString>("dev-1"));

        QVERIFY(QCoro::waitFor(keys.remove("device_id")).isSuccess());
        QVERIFY(!store.entries.contains("lumora_device_id"));
        QVERIFY(store.entries.contains("device_id"));
        // The unprefixed entry is still there, so an empty result also shows that reading does not
        // fall back to it.
        QCOMPARE(QCoro::waitFor(keys.read("device_id")).data(), std::nullopt);
    }

    void storeErrorsPassThrough()
    {
        test::InMemorySecureStorage store;
        const AppError locked{"KEYCHAIN_LOCKED", "locked", {}};
        store.failWith = locked;
        KeychainSecureKeyStorage keys(store);
        // Whole error values are compared, so a changed message would fail as well as a changed
        // code.
        QCOMPARE(QCoro::waitFor(keys.read("wg_private_key")).error(), locked);
        QCOMPARE(QCoro::waitFor(keys.write("wg_private_key", "k")).error(), locked);
        QCOMPARE(QCoro::waitFor(keys.remove("wg_private_key")).error(), locked);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestKeychainSecureKeyStorage)
#include "tst_keychain_secure_key_storage.moc"
