#pragma once

#include "core/utils/json_reader.h"

#include <QString>

namespace lumora {

// Totals over a manager's scope.
struct ManagementSummaryDto {
    qint64 totalClients = 0;
    qint64 activeClients = 0;
    qint64 onlineNow = 0;
    double totalGbUsed = 0;

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static ManagementSummaryDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const ManagementSummaryDto&) const = default;
};

size_t qHash(const ManagementSummaryDto& summary, size_t seed = 0);

} // namespace lumora
