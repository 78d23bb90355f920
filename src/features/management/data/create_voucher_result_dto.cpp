/*
 * Decodes the reply to a client creation into a value record and writes it back under the same
 * keys, with a text form and a hash beside them. ManagementRepositoryImpl::createClient hands
 * fromJson to the API client as its decoder.
 */
#include "features/management/data/create_voucher_result_dto.h"

#include "features/management/data/management_json.h"

#include <QHashFunctions>

namespace lumora {

using namespace managementJson;

CreateVoucherResultDto CreateVoucherResultDto::fromJson(const Json& json)
{
    // Fields are read in the order listed, so with several bad keys the first one here is
    // reported.
    return CreateVoucherResultDto{
        .clientId = json::requireString(json, "client_id"),
        .displayName = json::requireString(json, "display_name"),
        .code = json::requireString(json, "code"),
        .planName = json::requireString(json, "plan_name"),
        .durationDays = requireTruncatedInt(json, "duration_days"),
    };
}

OrderedJson CreateVoucherResultDto::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["client_id"] = clientId.toStdString();
    out["display_name"] = displayName.toStdString();
    out["code"] = code.toStdString();
    out["plan_name"] = planName.toStdString();
    out["duration_days"] = durationDays;
    return out;
}

QString CreateVoucherResultDto::toString() const
{
    return textForm("CreateVoucherResultDto", {{"clientId", clientId},
                                               {"displayName", displayName},
                                               {"code", code},
                                               {"planName", planName},
                                               {"durationDays", QString::number(durationDays)}});
}

size_t qHash(const CreateVoucherResultDto& r, size_t seed)
{
    // Covers the same fields as the defaulted operator==, so equal records hash alike; a field
    // added to the struct belongs here too.
    return qHashMulti(seed, r.clientId, r.displayName, r.code, r.planName, r.durationDays);
}

} // namespace lumora
