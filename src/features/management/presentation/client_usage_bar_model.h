#pragma once

#include "features/management/data/client_usage_dto.h"

#include <QColor>
#include <QVariantMap>

namespace lumora {

// What `ClientUsageBar` draws for one client's data use.
struct ClientUsageBarModel {
    QColor color;
    double fraction = 0;       // filled part of the bar, 0..1; empty without a cap
    bool warning = false;      // at least 80 % of an existing cap
    QString line;              // "{used} / {cap}"
    bool lineColoured = false; // in the bar's colour, else grey
    QString label;             // after the line while warning; empty otherwise

    static ClientUsageBarModel of(const ClientUsageDto& usage);
    QVariantMap toVariant() const;
    bool operator==(const ClientUsageBarModel&) const = default;
};

} // namespace lumora
