/*
 * Flattens a client record into the map the views bind to, delegating the status chip, the usage
 * bar and the last activity to their own helpers. Missing optional values become a dash, so a view
 * needs no null handling for the texts.
 */
#include "features/management/presentation/managed_client_view.h"

#include "core/utils/app_format.h"
#include "features/management/presentation/client_status_chip.h"
#include "features/management/presentation/client_usage_bar_model.h"
#include "features/management/presentation/format_last_active.h"

namespace lumora {

namespace {
const QString dash = QStringLiteral("—");

QString activeUntilText(const std::optional<QString>& timestamp)
{
    // Converted to local time before the date is taken: 23:30 UTC on 4 September is already 5
    // September at UTC+2.
    const QDateTime parsed = timestamp ? parseIsoDateTime(*timestamp) : QDateTime();
    return parsed.isValid() ? AppFormat::date(parsed.toLocalTime()) : dash;
}
} // namespace

QVariantMap managedClientView(const ManagedClientDto& client)
{
    const ClientStatusChip chip = ClientStatusChip::of(client.status);
    // The plan name appears twice: "planName" is display text with the dash, while "planNameValue"
    // stays a null variant so that a missing plan can be told from a real name.
    return {{QStringLiteral("id"), client.id},
            {QStringLiteral("displayName"), client.displayName},
            {QStringLiteral("statusText"), chip.text},
            {QStringLiteral("statusColor"), chip.color},
            {QStringLiteral("isOnline"), client.isOnline},
            {QStringLiteral("lastActive"), formatLastActive(client.lastActiveAt)},
            {QStringLiteral("peakDevices"), client.peakDevices ? QString::number(*client.peakDevices) : dash},
            {QStringLiteral("planName"), client.planName.value_or(dash)},
            {QStringLiteral("planNameValue"), client.planName ? QVariant(*client.planName) : QVariant()},
            {QStringLiteral("activeUntil"), activeUntilText(client.activeUntil)},
            {QStringLiteral("usage"), ClientUsageBarModel::of(client.usage).toVariant()},
            {QStringLiteral("record"), QVariant::fromValue(client)}};
}

} // namespace lumora
