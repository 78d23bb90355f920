#pragma once

#include "core/tunnel/vpn_protocol.h"
#include "core/utils/result.h"

#include <optional>

namespace lumora {

class Clock;
class KeyValueStore;

// Remembers which protocol last brought up a single-config connection, across runs.
class ConfigCache {
public:
    ConfigCache(KeyValueStore& store, Clock& clock);

    Result<void> saveLastSuccessfulProtocol(VpnProtocol protocol);
    // None when nothing, or anything but an exact protocol name, is stored.
    Result<std::optional<VpnProtocol>> getLastSuccessfulProtocol() const;

private:
    KeyValueStore& _store;
    Clock& _clock;
};

} // namespace lumora
