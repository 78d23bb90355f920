/*
 * Reads the totals of a management overview from JSON, writes them back, and gives them a text
 * form and a hash. ManagementOverviewDto calls these functions for its summary part.
 */
#include "features/management/data/management_summary_dto.h"

#include "features/management/data/management_json.h"

#include <QHashFunctions>

namespace lumora {

using namespace managementJson;

ManagementSummaryDto ManagementSummaryDto::fromJson(const Json& json)
{
    // All four keys are required. Counts may arrive as 12.0 and are stored as 12. No relation
    // between them is enforced, such as active clients staying within the total.
    return ManagementSummaryDto{
        .totalClients = requireTruncatedInt(json, "total_clients"),
        .activeClients = requireTruncatedInt(json, "active_clients"),
        .onlineNow = requireTruncatedInt(json, "online_now"),
        .totalGbUsed = json::requireDouble(json, "total_gb_used"),
    };
}

OrderedJson ManagementSummaryDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["total_clients"] = totalClients;
    out["active_clients"] = activeClients;
    out["online_now"] = onlineNow;
    out["total_gb_used"] = totalGbUsed;
    return out;
}

QString ManagementSummaryDto::toString() const
{
    // Counts print exactly, but text(double) keeps six significant digits, so 1234.5678 GB shows
    // as 1234.57.
    return textForm("ManagementSummaryDto", {{"totalClients", QString::number(totalClients)},
                                             {"activeClients", QString::number(activeClients)},
                                             {"onlineNow", QString::number(onlineNow)},
                                             {"totalGbUsed", text(totalGbUsed)}});
}

size_t qHash(const ManagementSummaryDto& s, size_t seed)
{
    return qHashMulti(seed, s.totalClients, s.activeClients, s.onlineNow, s.totalGbUsed);
}

} // namespace lumora
