#pragma once

#include "core/utils/json_reader.h"

#include <QMetaType>
#include <QString>

namespace lumora {

// What the backend says about client versions. Every key may be absent or null.
struct AppVersionDto {
    Q_GADGET
    Q_PROPERTY(QString latestVersion MEMBER latestVersion)
    Q_PROPERTY(QString minSupported MEMBER minSupported)
    Q_PROPERTY(bool mandatory MEMBER mandatory)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString notes MEMBER notes)
public:
    QString latestVersion = QStringLiteral("0.0.0");
    QString minSupported = QStringLiteral("0.0.0");
    bool mandatory = true;
    QString url;
    QString notes;

    // Throws JsonDecodeError when a present key holds the wrong type.
    static AppVersionDto fromJson(const Json& json);

    bool operator==(const AppVersionDto&) const = default;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::AppVersionDto)
