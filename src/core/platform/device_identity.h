#pragma once

#include <QString>

namespace lumora {

// This installation as the backend knows it: its device id and the public key registered for it.
struct DeviceIdentity {
    QString deviceId;
    QString publicKey;

    bool operator==(const DeviceIdentity&) const = default;
};

} // namespace lumora
