/*
 * Runs KeyValueStore on real files in temporary folders and checks what persists, which error
 * codes come back and who may read the files. The normal order is init with a folder, openStore
 * with a name and a value type, then reads, writes and removals; some tests break that order on
 * purpose. A store's file is its name with .sqlite added, which lets tests plant a file before the
 * store is opened. Tests share no state, since each makes its own folder.
 */
#include "core/platform/key_value_store.h"
#include "test_program.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using lumora::KeyValueStore;
using Type = KeyValueStore::ValueType;

namespace {
// Permission bits only, without the file type. lstat looks at a link itself and not at its target,
// and a missing path gives -1, which equals no real mode.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
} // namespace

class TestKeyValueStore : public QObject {
    Q_OBJECT
private slots:
    void valuesSurviveReopening()
    {
        QTemporaryDir dir;
        {
            // The inner block destroys the first object before the second one opens the same
            // files, so the values read below must come from disk.
            KeyValueStore stores;
            QVERIFY(stores.init(dir.path()).isSuccess());
            QVERIFY(stores.openStore("settings", Type::string).isSuccess());
            QVERIFY(stores.openStore("settings_flags", Type::boolean).isSuccess());
            QVERIFY(stores.writeString("settings", "locale", "en").isSuccess());
            // A second write to the same key replaces the first, and the text goes beyond ASCII to
            // show that it comes back intact.
            QVERIFY(stores.writeString("settings", "locale", "ñandú ✓").isSuccess());
            QVERIFY(stores.writeString("settings", "gone", "x").isSuccess());
            QVERIFY(stores.remove("settings", "gone").isSuccess());
            QVERIFY(stores.writeBool("settings_flags", "pin_protocol_default", false).isSuccess());
        }
        KeyValueStore stores;
        QVERIFY(stores.init(dir.path()).isSuccess());
        QVERIFY(stores.openStore("settings", Type::string).isSuccess());
        QVERIFY(stores.openStore("settings_flags", Type::boolean).isSuccess());
        QCOMPARE(stores.readString("settings", "locale").data(), std::optional<QString>("ñandú ✓"));
        // A removed key reads as a success holding no value, not as an error.
        QCOMPARE(stores.readString("settings", "gone").data(), std::nullopt);
        // A stored false must stay distinct from a key that was never written, which the next line
        // reads as nullopt.
        QCOMPARE(stores.readBool("settings_flags", "pin_protocol_default").data(), std::optional<bool>(false));
        QCOMPARE(stores.readBool("settings_flags", "absent").data(), std::nullopt);
    }

    void closedStoresAndWrongTypesFailWithoutCrashing()
    {
        QTemporaryDir dir;
        KeyValueStore stores;
        QCOMPARE(stores.openStore("settings", Type::string).error().code, "STORE_ERROR"); // not initialised
        QVERIFY(stores.init(dir.path()).isSuccess());
        // init prepares the folder but opens no store, so reads, writes and removals still report
        // STORE_CLOSED.
        QCOMPARE(stores.readString("settings", "k").error().code, "STORE_CLOSED");
        QCOMPARE(stores.writeBool("settings_flags", "k", true).error().code, "STORE_CLOSED");
        QCOMPARE(stores.remove("settings", "k").error().code, "STORE_CLOSED");
        QVERIFY(stores.openStore("settings", Type::string).isSuccess());
        // The type given to openStore binds the store: a bool written to a string store is an
        // error even though the store is open.
        QCOMPARE(stores.writeBool("settings", "k", true).error().code, "STORE_ERROR");
    }

    void corruptedFileFailsToOpen()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("servers_cache.sqlite"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An SQLite database starts with a fixed header, which this repeated byte does not match.
        // An empty file would not do here, as SQLite takes one for a new database.
        file.write(QByteArray(4096, '\x5a'));
        file.close();
        KeyValueStore stores;
        QVERIFY(stores.init(dir.path()).isSuccess());
        auto opened = stores.openStore("servers_cache", Type::string);
        QVERIFY(opened.isFailure());
        // A failed open must leave the store closed, so that later calls get STORE_CLOSED and do
        // not use a broken handle.
        QVERIFY(!stores.isOpen("servers_cache"));
        QCOMPARE(stores.readString("servers_cache", "k").error().code, "STORE_CLOSED");
    }

    void filesAndFolderAreUserOnly_data()
    {
        QTest::addColumn<bool>("leftOpenBefore"); // an older run left 0755 / 0644 behind
        QTest::newRow("new folder") << false;
        QTest::newRow("older, readable folder") << true;
    }
    void filesAndFolderAreUserOnly()
    {
        QFETCH(bool, leftOpenBefore);
        QTemporaryDir root;
        // Two levels deep under a new folder: in the first row neither exists, so init has to
        // create both.
        const QString dir = root.filePath("support/LumoraVPN");
        if (leftOpenBefore) {
            QVERIFY(QDir().mkpath(dir));
            // Set explicitly, because the mode mkpath leaves depends on the umask of whoever runs
            // the test.
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
            QFile old(dir + "/settings.sqlite");
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            QVERIFY(::chmod(QFile::encodeName(old.fileName()).constData(), 0644) == 0);
        }
        KeyValueStore stores;
        QVERIFY(stores.init(dir).isSuccess());
        QVERIFY(stores.openStore("settings", Type::string).isSuccess());
        QVERIFY(stores.openStore("settings_flags", Type::boolean).isSuccess());
        // The write makes SQLite create the -wal file checked below. The store must still be open
        // at that point, since SQLite normally removes this file when the last connection closes.
        QVERIFY(stores.writeBool("settings_flags", "pin_protocol_default", true).isSuccess());
        QCOMPARE(modeOf(dir), 0700);
        for (const char* file : {"settings.sqlite", "settings_flags.sqlite", "settings_flags.sqlite-wal"})
            QVERIFY2(modeOf(dir + "/" + file) == 0600, file);
    }

    void foreignOrLinkedFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another user's folder") << "foreign";
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("another user's store file") << "foreign file";
    }
    void foreignOrLinkedFolderIsRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString dir = root.filePath("stores");
        if (kind == "link") {
            QVERIFY(QDir().mkpath(root.filePath("elsewhere")));
            QVERIFY(QFile::link(root.filePath("elsewhere"), dir));
        } else {
            // Only root can give a file away, so the two foreign rows need it; the link row runs
            // as any user.
            if (::geteuid() != 0)
                LUMORA_SKIP_MISSING("giving a file to another user needs root");
            QVERIFY(QDir().mkpath(dir));
            // For a foreign file the folder keeps its owner, so init succeeds and the refusal has
            // to come from openStore. For a foreign folder init itself must fail.
            const QString owned = kind == "foreign" ? dir : dir + "/settings_flags.sqlite";
            if (kind == "foreign file") {
                QFile planted(owned);
                QVERIFY(planted.open(QIODevice::WriteOnly));
                planted.close();
            }
            QVERIFY(::chown(QFile::encodeName(owned).constData(), 65534, 65534) == 0);
        }
        KeyValueStore stores;
        const bool initialised = stores.init(dir).isSuccess();
        if (kind == "foreign file") {
            QVERIFY(initialised);
            // Root can open the file whoever owns it, and an empty file is a valid new database,
            // so this failure has to come from a check of the owner.
            QCOMPARE(stores.openStore("settings_flags", Type::boolean).error().code, "STORE_ERROR");
            QVERIFY(!stores.isOpen("settings_flags"));
        } else {
            QVERIFY(!initialised);
        }
    }
};

LUMORA_TEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_key_value_store.moc"
