/*
 * Opens the stores in sequence: the directory is initialised first, then the string stores and the
 * boolean one are opened, and the first failure discards the whole set.
 */
#include "connection_stores.h"

namespace lumora::test {

std::shared_ptr<KeyValueStore> connectionStores(const QString& directory)
{
    auto stores = std::make_shared<KeyValueStore>();
    if (stores->init(directory).isFailure())
        return nullptr;
    for (const char* name : {"config_cache", "settings"}) {
        if (stores->openStore(name, KeyValueStore::ValueType::string).isFailure())
            return nullptr;
    }
    if (stores->openStore("settings_flags", KeyValueStore::ValueType::boolean).isFailure())
        return nullptr;
    return stores;
}

} // namespace lumora::test
