/*
 * Parses timestamps with the millisecond format first and the plain ISO format second; an invalid
 * QDateTime stands for both absent and unreadable input, so one check yields the dash.
 */
#include "features/management/presentation/format_last_active.h"

#include "core/utils/app_format.h"

namespace lumora {

QDateTime parseIsoDateTime(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed;
}

QString formatLastActive(const std::optional<QString>& timestamp)
{
    const QDateTime parsed = timestamp ? parseIsoDateTime(*timestamp) : QDateTime();
    if (!parsed.isValid())
        return QStringLiteral("—");
    return AppFormat::dateTime(parsed.toLocalTime());
}

} // namespace lumora
