#pragma once

#include "core/tunnel/desktop/xray_binary_resolver.h"
#include "core/tunnel/tunnel_config.h"
#include "core/utils/app_error.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace lumora {

// The VLESS core run for every program of the machine (by the root tunnel service on Linux):
// the machine's TCP and name queries go into it, and its local proxies and statistics API are
// where the app's own core would have them.
class SystemWideCore : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        // The core that runs; none when it does not.
        std::optional<XrayBinary> core;
        // Nothing here can run it (no service, no system core): the app runs its own instead.
        bool unavailable = false;
        AppError error;
    };

    using QObject::QObject;
    ~SystemWideCore() override = default;

    virtual QCoro::Task<Outcome> start(TunnelConfig config) = 0;
    virtual QCoro::Task<> stop() = 0;

signals:
    // The core ended on its own, and the machine's traffic no longer goes into it.
    void ended(const QString& reason);
};

} // namespace lumora
