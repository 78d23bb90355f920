/*
 * Maps a backend status to its Spanish label and colour; matching is case-sensitive, so "Active"
 * is shown unchanged, in the same grey as an expired client.
 */
#include "features/management/presentation/client_status_chip.h"

namespace lumora {

ClientStatusChip ClientStatusChip::of(const QString& status)
{
    if (status == QLatin1String("active"))
        return {QStringLiteral("Activo"), QColor(0x00, 0xC8, 0x53)};
    if (status == QLatin1String("expired"))
        return {QStringLiteral("Expirado"), QColor(0x9E, 0x9E, 0x9E)};
    if (status == QLatin1String("suspended"))
        return {QStringLiteral("Suspendido"), QColor(0xFF, 0x98, 0x00)};
    return {status, QColor(0x9E, 0x9E, 0x9E)};
}

} // namespace lumora
