/*
 * Decodes the management overview, made of a caption, totals and a client list, and converts it
 * back to JSON, text or a hash. The parts are handled by ManagedClientDto and
 * ManagementSummaryDto; this level adds the array handling and keeps the order of the clients.
 */
#include "features/management/data/management_overview_dto.h"

#include "features/management/data/management_json.h"

#include <QHashFunctions>
#include <QStringList>

namespace lumora {

using namespace managementJson;

ManagementOverviewDto ManagementOverviewDto::fromJson(const Json& json)
{
    if (!json.is_object())
        throw JsonDecodeError("expected an overview object");
    const auto clientsIt = json.find("clients");
    // A missing key, null or another type fails here, while an empty array is accepted and gives
    // an empty list.
    if (clientsIt == json.end() || !clientsIt->is_array())
        throw JsonDecodeError("\"clients\": expected an array");
    QList<ManagedClientDto> clients;
    for (const Json& client : *clientsIt) {
        // One bad entry fails the whole overview; entries are not skipped.
        if (!client.is_object())
            throw JsonDecodeError("\"clients\": expected objects");
        clients.append(ManagedClientDto::fromJson(client));
    }
    return ManagementOverviewDto{
        .scopeLabel = json::requireString(json, "scope_label"),
        .summary = ManagementSummaryDto::fromJson(json::requireObject(json, "summary")),
        .clients = std::move(clients),
    };
}

OrderedJson ManagementOverviewDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["scope_label"] = scopeLabel.toStdString();
    out["summary"] = summary.toJson();
    // Created before the loop so that no clients are written as [] rather than null.
    out["clients"] = OrderedJson::array();
    for (const ManagedClientDto& client : clients)
        out["clients"].push_back(client.toJson());
    return out;
}

QString ManagementOverviewDto::toString() const
{
    QStringList items;
    for (const ManagedClientDto& client : clients)
        items << client.toString();
    return textForm("ManagementOverviewDto", {{"scopeLabel", scopeLabel},
                                              {"summary", summary.toString()},
                                              {"clients", QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']')}});
}

size_t qHash(const ManagementOverviewDto& o, size_t seed)
{
    seed = qHashMulti(seed, o.scopeLabel, qHash(o.summary));
    // Chaining the seed makes the hash depend on order, as list equality does.
    for (const ManagedClientDto& client : o.clients)
        seed = qHashMulti(seed, qHash(client));
    return seed;
}

} // namespace lumora
