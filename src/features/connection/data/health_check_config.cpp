/*
 * Reads and writes the health probe settings, filling in a default for each value that is missing.
 */
#include "features/connection/data/health_check_config.h"

namespace lumora {

HealthCheckConfig HealthCheckConfig::fromJson(const Json& json)
{
    // These defaults match the member initialisers, which apply when the reply has no health_check
    // object at all.
    return HealthCheckConfig{
        .intervalSeconds = int(json::optionalInt(json, "interval_seconds").value_or(30)),
        .timeoutSeconds = int(json::optionalInt(json, "timeout_seconds").value_or(5)),
        .failThreshold = int(json::optionalInt(json, "fail_threshold").value_or(3)),
    };
}

OrderedJson HealthCheckConfig::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["interval_seconds"] = intervalSeconds;
    out["timeout_seconds"] = timeoutSeconds;
    out["fail_threshold"] = failThreshold;
    return out;
}

} // namespace lumora
