#pragma once

#include "features/update/data/app_version_dto.h"

#include <QMetaType>

namespace lumora {

// The outcome of one update check.
struct UpdateInfo {
    Q_GADGET
    Q_PROPERTY(bool required MEMBER required)
    Q_PROPERTY(QString currentVersion MEMBER currentVersion)
    Q_PROPERTY(lumora::AppVersionDto latest MEMBER latest)
public:
    bool required = false;  // running version below the minimum and the update mandatory
    QString currentVersion; // version name, without build number
    AppVersionDto latest;

    bool operator==(const UpdateInfo&) const = default;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::UpdateInfo)
