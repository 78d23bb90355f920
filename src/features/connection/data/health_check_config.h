#pragma once

#include "core/utils/json_reader.h"

namespace lumora {

// How the active transport is probed while connected.
struct HealthCheckConfig {
    int intervalSeconds = 30;
    int timeoutSeconds = 5;
    int failThreshold = 3;

    static HealthCheckConfig fromJson(const Json& json);
    OrderedJson toJson() const;
    bool operator==(const HealthCheckConfig&) const = default;
};

} // namespace lumora
