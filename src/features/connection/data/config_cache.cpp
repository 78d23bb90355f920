/*
 * Stores the protocol name and the time of saving under two keys of one box, and reads back only
 * the name. The time is written for the record and plays no part in the lookup.
 */
#include "features/connection/data/config_cache.h"

#include "core/platform/key_value_store.h"
#include "core/utils/clock.h"

namespace lumora {

namespace {
const QString box = QStringLiteral("config_cache");
const QString protocolKey = QStringLiteral("last_successful_protocol");
const QString savedAtKey = QStringLiteral("last_successful_protocol_at");
} // namespace

ConfigCache::ConfigCache(KeyValueStore& store, Clock& clock) : _store(store), _clock(clock) {}

Result<void> ConfigCache::saveLastSuccessfulProtocol(VpnProtocol protocol)
{
    // The name goes first, and a failure here leaves the time untouched. If only the second write
    // fails, the caller gets a failure although the new name is stored.
    if (Result<void> saved = _store.writeString(box, protocolKey, vpnProtocolName(protocol)); saved.isFailure())
        return saved;
    // Local time without a zone, milliseconds always written (the clock has no microseconds).
    return _store.writeString(box, savedAtKey, _clock.now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

Result<std::optional<VpnProtocol>> ConfigCache::getLastSuccessfulProtocol() const
{
    const Result<std::optional<QString>> stored = _store.readString(box, protocolKey);
    // A store that cannot be read is a failure, unlike an empty one, which succeeds with none.
    if (stored.isFailure())
        return Failure{stored.error()};
    return Success(stored.data() ? vpnProtocolFromName(*stored.data()) : std::nullopt);
}

} // namespace lumora
