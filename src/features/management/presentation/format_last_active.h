#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace lumora {

// An ISO-8601 date-time with or without milliseconds; invalid when the text is not one.
QDateTime parseIsoDateTime(const QString& text);

// A client's last activity in local time ("05 sept 2024 09:07"); "—" when absent or unreadable.
QString formatLastActive(const std::optional<QString>& timestamp);

} // namespace lumora
