/*
 * Keeps string and boolean settings in SQLite databases, one connection per open store. init must
 * succeed first because it fixes the directory; openStore then prepares a file and its table and
 * puts the connection in _stores, where later accesses look it up. Reads and writes go through two
 * templates that check the store, prepare a statement, bind the key and step it, while the typed
 * methods supply just the lambda that converts the value. A missing key is a success without a
 * value, not a failure.
 */
#include "core/platform/key_value_store.h"

#include "core/platform/private_directory.h"

#include <QDir>

#include <sqlite3.h>

namespace lumora {

namespace {
AppError storeError(const QString& message) { return AppError{QStringLiteral("STORE_ERROR"), message, {}}; }

// SQLite leaves a null handle when it cannot allocate the connection, so there is nothing to ask
// for a message then.
QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }

// A prepared statement that is finalised on every path out.
class Statement {
public:
    // The -1 makes SQLite read the text up to its terminator. A failed prepare leaves _stmt null,
    // which sqlite3_finalize accepts without effect; callers check ok() before they bind or step.
    Statement(sqlite3* db, const char* sql) { _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(_stmt); }
    bool ok() const { return _rc == SQLITE_OK; }
    sqlite3_stmt* get() const { return _stmt; }
    void bindText(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is destroyed when
        // this method returns, before the statement is stepped. The size counts bytes, not
        // characters.
        sqlite3_bind_text(_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }

private:
    sqlite3_stmt* _stmt = nullptr;
    int _rc = SQLITE_ERROR;
};
} // namespace

struct KeyValueStore::Store {
    sqlite3* db = nullptr;
    ValueType type = ValueType::string;
    // Closing a null handle does nothing, so a Store that never got one can be destroyed too.
    // Statements must be finalised before this runs, or sqlite3_close refuses and the connection
    // stays open.
    ~Store() { sqlite3_close(db); }
};

KeyValueStore::KeyValueStore() = default;
KeyValueStore::~KeyValueStore() = default;

Result<void> KeyValueStore::init(const QString& directory)
{
    if (directory.isEmpty())
        return Failure{storeError(QStringLiteral("cannot create store directory '%1'").arg(directory))};
    // Settings such as the kill switch must be neither readable nor replaceable by other users.
    if (auto ready = PrivateDirectory::ensure(directory); ready.isFailure())
        return Failure{storeError(QStringLiteral("cannot create store directory '%1': %2")
                                      .arg(directory, ready.error().message))};
    // Set last, so a failed init keeps the earlier value, and openStore goes on refusing if that
    // was empty. Stores already open keep their files.
    _directory = directory;
    return Success();
}

Result<void> KeyValueStore::openStore(const QString& name, ValueType type)
{
    if (_directory.isEmpty())
        return Failure{storeError(QStringLiteral("key-value store is not initialised"))};
    const QString path = QDir(_directory).filePath(name + QStringLiteral(".sqlite"));
    // SQLite gives its -wal and -shm files the mode of the database file.
    if (auto file = PrivateDirectory::ensureFile(path); file.isFailure())
        return Failure{storeError(QStringLiteral("cannot open store '%1': %2").arg(name, file.error().message))};
    // The Store owns the handle before the open is tried: SQLite usually hands one back even on
    // failure, and it must be closed after its message has been read. The early returns below do
    // that through the destructor.
    auto store = std::make_unique<Store>();
    store->type = type;
    if (sqlite3_open_v2(path.toUtf8().constData(), &store->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK)
        return Failure{storeError(QStringLiteral("cannot open store '%1': %2").arg(name, sqliteMessage(store->db)))};
    // The first real statement is where a corrupted or foreign file shows itself.
    const char* setup = "PRAGMA journal_mode=WAL;"
                        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value) WITHOUT ROWID;";
    // IF NOT EXISTS keeps the rows of an existing file. The value column has no declared type, so
    // one table layout serves strings and booleans.
    if (sqlite3_exec(store->db, setup, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Failure{storeError(QStringLiteral("cannot open store '%1': %2").arg(name, sqliteMessage(store->db)))};
    // Only a fully prepared store is registered. Opening a name again replaces its entry, which
    // closes the earlier connection.
    _stores[name] = std::move(store);
    return Success();
}

bool KeyValueStore::isOpen(const QString& name) const { return _stores.contains(name); }

Result<const KeyValueStore::Store*> KeyValueStore::openedStore(const QString& name, ValueType type) const
{
    auto it = _stores.find(name);
    if (it == _stores.end())
        return Failure{AppError{QStringLiteral("STORE_CLOSED"), QStringLiteral("store '%1' is not open").arg(name), {}}};
    // The type compared is the one given to openStore, not something kept in the file. A readBool
    // on a store opened for strings fails here, before any SQL runs.
    if (it->second->type != type)
        return Failure{storeError(QStringLiteral("store '%1' holds another value type").arg(name))};
    return Success<const Store*>(it->second.get());
}

template <typename T, typename Column>
Result<std::optional<T>> KeyValueStore::read(const QString& store, ValueType type, const QString& key, Column column) const
{
    auto opened = openedStore(store, type);
    if (opened.isFailure())
        return Failure{opened.error()};
    sqlite3* db = opened.data()->db;
    Statement select(db, "SELECT value FROM kv WHERE key = ?1");
    if (!select.ok())
        return Failure{storeError(sqliteMessage(db))};
    select.bindText(1, key);
    switch (sqlite3_step(select.get())) {
    case SQLITE_ROW:
        // The key is the primary key, so one step settles the answer. The column is converted
        // while the statement still stands on its row, since SQLite's text pointer is not valid
        // after that.
        return Success<std::optional<T>>(column(select.get()));
    case SQLITE_DONE:
        return Success<std::optional<T>>(std::nullopt);
    default:
        return Failure{storeError(sqliteMessage(db))};
    }
}

template <typename Bind>
Result<void> KeyValueStore::write(const QString& store, ValueType type, const QString& key, Bind bindValue)
{
    auto opened = openedStore(store, type);
    if (opened.isFailure())
        return Failure{opened.error()};
    sqlite3* db = opened.data()->db;
    // An existing key has its row replaced, so writing twice leaves one row with the later value.
    // The caller's lambda binds ?2.
    Statement upsert(db, "INSERT OR REPLACE INTO kv(key, value) VALUES (?1, ?2)");
    if (!upsert.ok())
        return Failure{storeError(sqliteMessage(db))};
    upsert.bindText(1, key);
    bindValue(upsert);
    if (sqlite3_step(upsert.get()) != SQLITE_DONE)
        return Failure{storeError(sqliteMessage(db))};
    return Success();
}

Result<std::optional<QString>> KeyValueStore::readString(const QString& store, const QString& key) const
{
    return read<QString>(store, ValueType::string, key, [](sqlite3_stmt* row) {
        // An SQL NULL gives a null pointer and reads as an empty string, unlike a missing key, for
        // which this lambda is not called.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        return QString::fromUtf8(text ? text : "");
    });
}

Result<std::optional<bool>> KeyValueStore::readBool(const QString& store, const QString& key) const
{
    return read<bool>(store, ValueType::boolean, key, [](sqlite3_stmt* row) { return sqlite3_column_int(row, 0) != 0; });
}

Result<void> KeyValueStore::writeString(const QString& store, const QString& key, const QString& value)
{
    return write(store, ValueType::string, key, [&](Statement& upsert) { upsert.bindText(2, value); });
}

Result<void> KeyValueStore::writeBool(const QString& store, const QString& key, bool value)
{
    return write(store, ValueType::boolean, key, [&](Statement& upsert) { sqlite3_bind_int(upsert.get(), 2, value ? 1 : 0); });
}

Result<void> KeyValueStore::remove(const QString& store, const QString& key)
{
    // Looked up directly rather than through openedStore, because deleting a row does not depend
    // on the value type.
    auto it = _stores.find(store);
    if (it == _stores.end())
        return Failure{AppError{QStringLiteral("STORE_CLOSED"), QStringLiteral("store '%1' is not open").arg(store), {}}};
    Statement del(it->second->db, "DELETE FROM kv WHERE key = ?1");
    if (!del.ok())
        return Failure{storeError(sqliteMessage(it->second->db))};
    del.bindText(1, key);
    // A DELETE that matches no row also ends in SQLITE_DONE, so removing an absent key succeeds.
    if (sqlite3_step(del.get()) != SQLITE_DONE)
        return Failure{storeError(sqliteMessage(it->second->db))};
    return Success();
}

} // namespace lumora
