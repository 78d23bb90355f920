#pragma once

#include "core/utils/result.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

struct sqlite3;

namespace lumora {

// Named stores of string or boolean values, one SQLite file per store under one directory.
// A store that is not open answers every access with a "STORE_CLOSED" failure.
class KeyValueStore {
public:
    enum class ValueType { string, boolean };

    KeyValueStore();
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Points the stores at `directory`, creating it when needed.
    Result<void> init(const QString& directory);
    QString directory() const { return _directory; }

    // Opens (creating if absent) the store file "{directory}/{name}.sqlite". A file that is not a
    // valid database fails here.
    Result<void> openStore(const QString& name, ValueType type);
    bool isOpen(const QString& name) const;

    Result<std::optional<QString>> readString(const QString& store, const QString& key) const;
    Result<void> writeString(const QString& store, const QString& key, const QString& value);
    Result<std::optional<bool>> readBool(const QString& store, const QString& key) const;
    Result<void> writeBool(const QString& store, const QString& key, bool value);
    Result<void> remove(const QString& store, const QString& key);

private:
    struct Store;
    Result<const Store*> openedStore(const QString& name, ValueType type) const;
    template <typename T, typename Column>
    Result<std::optional<T>> read(const QString& store, ValueType type, const QString& key, Column column) const;
    template <typename Bind>
    Result<void> write(const QString& store, ValueType type, const QString& key, Bind bindValue);

    QString _directory;
    std::map<QString, std::unique_ptr<Store>> _stores;
};

} // namespace lumora
