/*
 * Turns a plan's numbers into the short texts shown for it, with tr() for wording that depends on
 * the language. featureLines builds its list from the other labels, and a missing speed limit
 * reads as unlimited, not as zero.
 */
#include "features/subscription/presentation/plan_labels.h"

#include "core/utils/app_format.h"

namespace lumora {

QString PlanLabels::devices(qint64 count)
{
    return count <= 1 ? tr("%1 device").arg(count) : tr("%1 devices").arg(count);
}

QString PlanLabels::maxDevices(qint64 count)
{
    return tr("%1 max").arg(count);
}

QString PlanLabels::speed(const std::optional<qint64>& limitMbps)
{
    return limitMbps ? QStringLiteral("%1 Mbps").arg(*limitMbps) : tr("Unlimited");
}

// Differs from speed() only when there is no limit: this wording names what is unlimited.
QString PlanLabels::speedLine(const std::optional<qint64>& limitMbps)
{
    return limitMbps ? QStringLiteral("%1 Mbps").arg(*limitMbps) : tr("Unlimited speed");
}

QString PlanLabels::dataCap(const PlanDto& plan)
{
    //: Period word of a monthly data cap, as in "50 GB/mo".
    return dataCapLabel(plan.dataCapGb, plan.dataCapMb, tr("mo"), tr("Unlimited data"));
}

QString PlanLabels::monthlyPrice(double price)
{
    return AppFormat::currency(price) + tr(" /mo");
}

QStringList PlanLabels::featureLines(const PlanDto& plan)
{
    // The first three lines are always there and the others follow only when they apply. Three
    // devices, 100 Mbps and 30 days give "3 devices", "100 Mbps", the data cap and "Válido 30
    // días".
    QStringList lines{devices(plan.maxDevices), speedLine(plan.bandwidthLimitMbps), dataCap(plan)};
    if (plan.validityDays)
        lines << QStringLiteral("Válido %1 días").arg(*plan.validityDays); // the same in both languages
    if (plan.hasFeature("kill_switch"))
        lines << QStringLiteral("Kill Switch");
    if (plan.hasFeature("split_tunneling"))
        lines << tr("Split Tunnel");
    return lines;
}

} // namespace lumora
