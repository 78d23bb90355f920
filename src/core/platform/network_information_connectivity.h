#pragma once

#include "core/platform/connectivity.h"

namespace lumora {

// Connectivity from QNetworkInformation. Where no backend loads, the network counts as
// reachable and no change is ever reported: assuming "none" would stop every connection.
class NetworkInformationConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit NetworkInformationConnectivity(QObject* parent = nullptr);

private:
    void report();
};

} // namespace lumora
