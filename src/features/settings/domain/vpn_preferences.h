#pragma once

#include "core/di/bool_state.h"
#include "core/di/string_list_state.h"

namespace lumora {

class KeyValueStore;

// The user's VPN preferences, with their storage: the kill switch, the local network through the
// block, auto-connect and the split-tunnel list are kept in the settings store (read once, written
// back on every change); the transport switches (auto-upgrade, transport details) last the run.
// The manager, the kill-switch guard, quick connect and the settings read them here.
class VpnPreferences {
public:
    explicit VpnPreferences(KeyValueStore& store);
    VpnPreferences(const VpnPreferences&) = delete;
    VpnPreferences& operator=(const VpnPreferences&) = delete;

    BoolState& killSwitch() { return _killSwitch; }
    BoolState& allowLocalNetwork() { return _allowLocalNetwork; }
    BoolState& autoConnect() { return _autoConnect; }
    StringListState& splitTunnelApps() { return _splitTunnelApps; }
    BoolState& autoUpgradeTransport() { return _autoUpgradeTransport; }
    BoolState& showTransportDetails() { return _showTransportDetails; }

private:
    void keep(BoolState& flag, const char* key);

    KeyValueStore& _store;
    BoolState _killSwitch;
    BoolState _allowLocalNetwork;
    BoolState _autoConnect;
    StringListState _splitTunnelApps;
    BoolState _autoUpgradeTransport{true};
    BoolState _showTransportDetails{true};
};

} // namespace lumora
