/*
 * Derives the colour, fill and texts of a usage bar from one client's usage figures, then packs
 * them into a map for the view.
 */
#include "features/management/presentation/client_usage_bar_model.h"

#include "core/utils/app_format.h"

#include <algorithm>

namespace lumora {

ClientUsageBarModel ClientUsageBarModel::of(const ClientUsageDto& usage)
{
    const double p = usage.percentageUsed;
    ClientUsageBarModel model;
    // Throttling comes first, so a throttled client is red even at 10 %. The thresholds go from
    // high to low because the first match wins.
    if (usage.isThrottled || p >= 100)
        model.color = QColor(0xE5, 0x39, 0x35);
    else if (p >= 80)
        model.color = QColor(0xFF, 0x57, 0x22);
    else if (p >= 50)
        model.color = QColor(0xFF, 0xC1, 0x07);
    else
        model.color = QColor(0x4C, 0xAF, 0x50);
    // At 85 % with a cap, the bar is orange, filled to 0.85 and warns. Without a cap the colour is
    // the same, but the fill is 0 and there is no warning.
    model.warning = p >= 80 && usage.dataCapGb.has_value();
    model.fraction = usage.dataCapGb ? std::clamp(p, 0.0, 100.0) / 100.0 : 0.0;
    const QString cap = usage.dataCapGb ? QString::number(*usage.dataCapGb) + QStringLiteral(" GB")
                                        : QStringLiteral("Sin límite");
    model.line = AppFormat::bytes(usage.bytesUsed) + QStringLiteral(" / ") + cap;
    // A throttled client at 40 % gets a coloured line but no label.
    model.lineColoured = model.warning || usage.isThrottled;
    if (model.warning)
        model.label = usage.isThrottled ? QStringLiteral("(limitado)") : QStringLiteral("(>80% usado)");
    return model;
}

QVariantMap ClientUsageBarModel::toVariant() const
{
    return {{QStringLiteral("color"), color},
            {QStringLiteral("fraction"), fraction},
            {QStringLiteral("warning"), warning},
            {QStringLiteral("line"), line},
            {QStringLiteral("lineColoured"), lineColoured},
            {QStringLiteral("label"), label}};
}

} // namespace lumora
