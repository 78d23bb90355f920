#pragma once

#include "core/utils/json_reader.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace lumora {

// One purchasable plan.
struct PlanDto {
    // The slug of the plan shown as popular.
    static constexpr const char* popularSlug = "recarga-36";

    QString id;
    QString name;
    QString slug;
    double priceMonthly = 0;
    std::optional<double> priceYearly;
    qint64 maxDevices = 0;
    std::optional<qint64> bandwidthLimitMbps; // none: unlimited speed
    std::optional<qint64> dataCapGb;
    std::optional<qint64> dataCapMb; // takes precedence over dataCapGb
    QString planType = QStringLiteral("subscription");
    std::optional<qint64> validityDays;
    Json features = Json::object(); // always an object

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static PlanDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    // Exactly the popular slug; no case folding.
    bool isPopular() const { return slug == QLatin1String(popularSlug); }
    // A feature counts only when its value is the boolean true.
    bool hasFeature(const char* key) const;

    bool operator==(const PlanDto&) const = default;
};

size_t qHash(const PlanDto& plan, size_t seed = 0);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::PlanDto)
