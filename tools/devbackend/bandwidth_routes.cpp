#include "bearer_user.h"
#include "demo_state.h"
#include "json_replies.h"
#include "routes.h"

#include <QHttpServer>

namespace lumora::dev {

namespace {
// The period's usage of each demo account: a capped user near the cap, a throttled user past
// it, a user who has not used data yet, and unlimited plans. Accounts registered while the server
// runs get an empty object, which reads as nothing used.
QJsonObject usageOf(const QString& accountId)
{
    if (accountId == QStringLiteral("usr-demo"))
        return {{"period", "2026-12"},       {"bytes_used", 41553502617.0}, {"gb_used", 38.7},
                {"data_cap_gb", 50},         {"data_cap_mb", QJsonValue()}, {"percentage_used", 77.4},
                {"is_throttled", false},     {"current_bandwidth_mbps", QJsonValue()},
                {"days_remaining", 12},      {"projected_usage_gb", 61.2},  {"will_hit_cap", true}};
    if (accountId == QStringLiteral("usr-throttled"))
        return {{"period", "2026-12"},       {"bytes_used", 11166914969.0}, {"gb_used", 10.4},
                {"data_cap_gb", QJsonValue()}, {"data_cap_mb", 10240},      {"percentage_used", 104.0},
                {"is_throttled", true},      {"current_bandwidth_mbps", 2},  {"days_remaining", 9},
                {"projected_usage_gb", 14.1}, {"will_hit_cap", true}};
    if (accountId == QStringLiteral("usr-2fa"))
        return {{"period", "2026-12"}, {"bytes_used", 0},    {"gb_used", 0}, {"data_cap_gb", 5},
                {"percentage_used", 0}, {"is_throttled", false}, {"days_remaining", 21}, {"will_hit_cap", false}};
    if (accountId == QStringLiteral("usr-seller") || accountId == QStringLiteral("usr-admin"))
        return {{"period", "2026-12"},   {"bytes_used", 133519988326.0}, {"gb_used", 124.35},
                {"percentage_used", 0}, {"is_throttled", false},         {"current_bandwidth_mbps", QJsonValue()},
                {"days_remaining", 16}, {"projected_usage_gb", 232.5},   {"will_hit_cap", false}};
    return {};
}

} // namespace

void registerBandwidthRoutes(QHttpServer& server, DemoState& state)
{
    server.route("/v1/bandwidth/usage", QHttpServerRequest::Method::Get, [&state](const QHttpServerRequest& request) {
        const auto user = bearerUser(request, state.tokens);
        if (!user)
            return unauthorizedReply();
        return dataReply(usageOf(*user));
    });
}

} // namespace lumora::dev
