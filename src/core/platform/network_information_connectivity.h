#pragma once

#include "core/platform/connectivity.h"
#include "core/platform/linux/route_watcher.h"
#include "core/platform/resume_watcher.h"

namespace lumora {

// Connectivity from QNetworkInformation. Where no backend loads, the network counts as
// reachable and no change is ever reported: assuming "none" would stop every connection.
// Waking up comes from logind (or the clocks), path changes from the kernel's routing news.
class NetworkInformationConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit NetworkInformationConnectivity(Clock& clock, QObject* parent = nullptr);

private:
    void report();

    ResumeWatcher _resume;
    RouteWatcher _routes;
};

} // namespace lumora
