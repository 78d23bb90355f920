// ConfigCache on a real SQLite store: exact spellings of keys, names and the timestamp.
#include "core/platform/key_value_store.h"
#include "features/connection/data/config_cache.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QTemporaryDir>
#include "test_compare.h"

#include <QtTest>

using namespace lumora;

class TestConfigCache : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row. The path is named after the
    // function, so the save test starts on its own empty database, while the rows of one
    // data-driven test share a file and overwrite the same key.
    void init()
    {
        QVERIFY(_dir.isValid());
        _store = std::make_unique<KeyValueStore>();
        QVERIFY(_store->init(_dir.path() + "/" + QTest::currentTestFunction()).isSuccess());
        QVERIFY(_store->openStore("config_cache", KeyValueStore::ValueType::string).isSuccess());
    }

    void savesTheExactNameAndTime()
    {
        // The odd date with 589 milliseconds shows that the stored text keeps milliseconds and
        // carries no zone suffix.
        test::VirtualClock clock(QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53, 589)));
        ConfigCache cache(*_store, clock);
        QCOMPARE(cache.getLastSuccessfulProtocol().data(), std::nullopt); // fresh installation
        QVERIFY(cache.saveLastSuccessfulProtocol(VpnProtocol::amneziaWg).isSuccess());
        // Reads beneath the cache, because a round trip through the cache alone would also pass
        // with a different spelling.
        QCOMPARE(_store->readString("config_cache", "last_successful_protocol").data(), std::optional<QString>("amneziaWg"));
        QCOMPARE(_store->readString("config_cache", "last_successful_protocol_at").data(),
                 std::optional<QString>("2025-03-14T09:26:53.589"));
        QCOMPARE(cache.getLastSuccessfulProtocol().data(), std::optional(VpnProtocol::amneziaWg));
    }

    void otherSpellingsReadAsNone_data()
    {
        QTest::addColumn<QString>("stored");
        // Differs from the stored name "amneziaWg" only in the case of the last letter, so the
        // lookup has to be case-sensitive.
        QTest::newRow("capitalised") << "AmneziaWG";
        QTest::newRow("lower case") << "amneziawg";
        QTest::newRow("text form") << "VpnProtocol.wireguard";
    }
    void otherSpellingsReadAsNone()
    {
        QFETCH(QString, stored);
        test::VirtualClock clock;
        QVERIFY(_store->writeString("config_cache", "last_successful_protocol", stored).isSuccess());
        // An unknown name yields an empty value, the same answer as on a fresh installation.
        QCOMPARE(ConfigCache(*_store, clock).getLastSuccessfulProtocol().data(), std::nullopt);
    }

private:
    // Declared before the store so that it is destroyed after it: the database object goes first,
    // then the directory is removed.
    QTemporaryDir _dir;
    std::unique_ptr<KeyValueStore> _store;
};

LUMORA_TEST_GUILESS_MAIN(TestConfigCache)
#include "tst_config_cache.moc"
