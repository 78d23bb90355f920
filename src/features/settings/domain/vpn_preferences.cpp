/*
 * Loads the stored VPN switches and the split-tunnel list into observable holders, then ties each
 * of these holders' change signals to a write into the settings store. The stored values are in
 * place before those ties exist, so loading writes nothing back.
 */
#include "features/settings/domain/vpn_preferences.h"

#include "features/settings/data/vpn_settings_store.h"

namespace lumora {

VpnPreferences::VpnPreferences(KeyValueStore& store)
    : _store(store), _killSwitch(VpnSettingsStore(store).readFlag(VpnSettingsStore::killSwitchKey)),
      _allowLocalNetwork(VpnSettingsStore(store).readFlag(VpnSettingsStore::allowLocalNetworkKey)),
      _autoConnect(VpnSettingsStore(store).readFlag(VpnSettingsStore::autoConnectKey)),
      _splitTunnelApps(VpnSettingsStore(store).readList(VpnSettingsStore::splitTunnelAppsKey))
{
    keep(_killSwitch, VpnSettingsStore::killSwitchKey);
    keep(_allowLocalNetwork, VpnSettingsStore::allowLocalNetworkKey);
    keep(_autoConnect, VpnSettingsStore::autoConnectKey);
    QObject::connect(&_splitTunnelApps, &StringListState::changed, &_splitTunnelApps, [this] {
        VpnSettingsStore(_store).writeList(VpnSettingsStore::splitTunnelAppsKey, _splitTunnelApps.value());
    });
}

void VpnPreferences::keep(BoolState& flag, const char* key)
{
    // The lambda keeps key as a bare pointer, so the text must outlive the connection; the
    // constructor passes static constants.
    QObject::connect(&flag, &BoolState::changed, &flag,
                     [this, key](bool value) { VpnSettingsStore(_store).writeFlag(key, value); });
}

} // namespace lumora
