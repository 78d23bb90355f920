#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

class KeyValueStore;

// The VPN preferences in the "settings" store: "killSwitch", "autoConnect", "splitTunnelApps",
// "allow_local_network".
class VpnSettingsStore {
public:
    static constexpr const char* storeName = "settings";
    static constexpr const char* killSwitchKey = "killSwitch";
    static constexpr const char* autoConnectKey = "autoConnect";
    static constexpr const char* splitTunnelAppsKey = "splitTunnelApps";
    // Whether the kill switch's block lets the local network through.
    static constexpr const char* allowLocalNetworkKey = "allow_local_network";

    explicit VpnSettingsStore(KeyValueStore& store) : _store(store) {}

    // On exactly when the stored text is "true"; off when absent or unreadable.
    bool readFlag(const char* key) const;
    // Failures are not reported: the holder keeps its value for the run.
    void writeFlag(const char* key, bool value);
    // Split at ","; absent or empty is an empty list.
    QStringList readList(const char* key) const;
    void writeList(const char* key, const QStringList& value);

private:
    KeyValueStore& _store;
};

} // namespace lumora
