#pragma once

#include "core/utils/json_reader.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// One VPN server as the backend lists it.
struct ServerDto {
    QString id;
    QString name;
    QString countryCode;
    QString countryName;
    QString city;
    double loadPercent = 0;
    QString status;
    bool isPremium = false;
    QStringList tags;
    std::optional<qint64> latencyEstimateMs;

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static ServerDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    // "online" in any letter case; only such a server can be picked.
    bool isOnline() const;

    bool operator==(const ServerDto&) const = default;
};

size_t qHash(const ServerDto& server, size_t seed = 0);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::ServerDto)
