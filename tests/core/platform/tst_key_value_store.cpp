#include "core/platform/key_value_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using lumora::KeyValueStore;
using Type = KeyValueStore::ValueType;

class TestKeyValueStore : public QObject {
    Q_OBJECT
private slots:
    void valuesSurviveReopening()
    {
        QTemporaryDir dir;
        {
            KeyValueStore stores;
            QVERIFY(stores.init(dir.path()).isSuccess());
            QVERIFY(stores.openStore("settings", Type::string).isSuccess());
            QVERIFY(stores.openStore("settings_flags", Type::boolean).isSuccess());
            QVERIFY(stores.writeString("settings", "locale", "en").isSuccess());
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
        QCOMPARE(stores.readString("settings", "gone").data(), std::nullopt);
        QCOMPARE(stores.readBool("settings_flags", "pin_protocol_default").data(), std::optional<bool>(false));
        QCOMPARE(stores.readBool("settings_flags", "absent").data(), std::nullopt);
    }

    void closedStoresAndWrongTypesFailWithoutCrashing()
    {
        QTemporaryDir dir;
        KeyValueStore stores;
        QCOMPARE(stores.openStore("settings", Type::string).error().code, "STORE_ERROR"); // not initialised
        QVERIFY(stores.init(dir.path()).isSuccess());
        QCOMPARE(stores.readString("settings", "k").error().code, "STORE_CLOSED");
        QCOMPARE(stores.writeBool("settings_flags", "k", true).error().code, "STORE_CLOSED");
        QCOMPARE(stores.remove("settings", "k").error().code, "STORE_CLOSED");
        QVERIFY(stores.openStore("settings", Type::string).isSuccess());
        QCOMPARE(stores.writeBool("settings", "k", true).error().code, "STORE_ERROR");
    }

    void corruptedFileFailsToOpen()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("servers_cache.sqlite"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
        file.close();
        KeyValueStore stores;
        QVERIFY(stores.init(dir.path()).isSuccess());
        auto opened = stores.openStore("servers_cache", Type::string);
        QVERIFY(opened.isFailure());
        QVERIFY(!stores.isOpen("servers_cache"));
        QCOMPARE(stores.readString("servers_cache", "k").error().code, "STORE_CLOSED");
    }
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_key_value_store.moc"
