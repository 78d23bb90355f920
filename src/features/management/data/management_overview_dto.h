#pragma once

#include "features/management/data/managed_client_dto.h"
#include "features/management/data/management_summary_dto.h"

#include <QList>
#include <QMetaType>

namespace lumora {

// The overview of a manager's scope: its caption, the totals and the clients in the order received.
struct ManagementOverviewDto {
    QString scopeLabel;
    ManagementSummaryDto summary;
    QList<ManagedClientDto> clients;

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static ManagementOverviewDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const ManagementOverviewDto&) const = default;
};

size_t qHash(const ManagementOverviewDto& overview, size_t seed = 0);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::ManagementOverviewDto)
