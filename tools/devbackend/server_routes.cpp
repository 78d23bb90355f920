/*
 * Answers GET /v1/servers with a fixed demo table, for callers whose bearer token resolves to a
 * user. The handler copies the table, reorders the copy when the query has sort=load, turns each
 * row into JSON and wraps the array in the data reply. The table stays unchanged between requests.
 */
#include "bearer_user.h"
#include "demo_state.h"
#include "json_replies.h"
#include "routes.h"

#include <QHttpServer>
#include <QJsonArray>

#include <algorithm>

namespace lumora::dev {

namespace {
struct DemoServer {
    const char* id;
    const char* name;
    const char* countryCode;
    const char* countryName;
    const char* city;
    double loadPercent;
    const char* status;
    bool premium;
    QStringList tags;
    double latencyMs; // negative: no estimate

    QJsonObject toJson() const
    {
        // A negative estimate becomes JSON null with its key still present: -1 gives null, 18.6
        // stays 18.6. Status and country code keep the table's spelling, so clients receive
        // "ONLINE" and "es" as they stand.
        return {{"id", id},
                {"name", name},
                {"country_code", countryCode},
                {"country_name", countryName},
                {"city", city},
                {"load_percent", loadPercent},
                {"status", status},
                {"is_premium", premium},
                {"tags", QJsonArray::fromStringList(tags)},
                {"latency_estimate_ms", latencyMs < 0 ? QJsonValue() : QJsonValue(latencyMs)}};
    }
};

// Every state the list shows: several servers of one country, all load colours, premium,
// offline (in two spellings) and a server without a latency estimate.
const QList<DemoServer>& demoServers()
{
    static const QList<DemoServer> servers = {
        {"srv-es-mad-1", "Madrid 1", "es", "España", "Madrid", 12.4, "online", false, {"wireguard", "xray"}, 18.6},
        {"srv-de-fra-1", "Frankfurt 1", "DE", "Alemania", "Frankfurt", 28.0, "online", false, {"wireguard"}, 34.2},
        {"srv-es-bcn-1", "Barcelona 1", "ES", "España", "Barcelona", 49.6, "ONLINE", false, {}, 21.9},
        {"srv-us-nyc-1", "Nueva York 1", "US", "Estados Unidos", "Nueva York", 50.0, "online", true, {"streaming"}, 92.3},
        {"srv-nl-ams-1", "Ámsterdam 1", "NL", "Países Bajos", "Ámsterdam", 67.5, "online", false, {}, -1},
        {"srv-mx-mex-1", "Ciudad de México 1", "MX", "México", "Ciudad de México", 80.0, "online", true, {}, 120.4},
        {"srv-jp-tyo-1", "Tokio 1", "JP", "Japón", "Tokio", 0.0, "offline", true, {}, 210.0},
        {"srv-br-sao-1", "São Paulo 1", "BR", "Brasil", "São Paulo", 0.0, "maintenance", false, {}, -1},
    };
    return servers;
}

} // namespace

void registerServerRoutes(QHttpServer& server, DemoState& state)
{
    // The lambda holds state by reference and runs after this function has returned, so state must
    // outlive the server's request handling.
    server.route("/v1/servers", QHttpServerRequest::Method::Get, [&state](const QHttpServerRequest& request) {
        if (!bearerUser(request, state.tokens))
            return unauthorizedReply();
        // A shallow copy: QList shares its data until the non-const begin() below detaches it, so
        // sorting leaves the static table alone.
        QList<DemoServer> servers = demoServers();
        if (request.query().queryItemValue(QStringLiteral("sort")) == QStringLiteral("load")) {
            // Online servers by load, then the ones that cannot be used.
            std::stable_sort(servers.begin(), servers.end(), [](const DemoServer& a, const DemoServer& b) {
                const bool aOnline = QString::fromLatin1(a.status).compare("online", Qt::CaseInsensitive) == 0;
                const bool bOnline = QString::fromLatin1(b.status).compare("online", Qt::CaseInsensitive) == 0;
                // Availability decides before load; otherwise Tokio 1, offline at 0.0, would come
                // ahead of Madrid 1 at 12.4. The two unusable rows tie at 0.0, and the stable sort
                // keeps their table order.
                if (aOnline != bOnline)
                    return aOnline;
                return a.loadPercent < b.loadPercent;
            });
        }
        QJsonArray list;
        for (const DemoServer& demo : servers)
            list.append(demo.toJson());
        return dataReply(list);
    });
}

} // namespace lumora::dev
