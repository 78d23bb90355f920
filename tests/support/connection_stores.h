#pragma once

#include "core/platform/key_value_store.h"

#include <memory>

namespace lumora::test {

// A store in `directory` with what a connecting client opens: "config_cache" and "settings"
// (strings) and "settings_flags" (booleans). Null when any of them cannot be opened.
std::shared_ptr<KeyValueStore> connectionStores(const QString& directory);

} // namespace lumora::test
