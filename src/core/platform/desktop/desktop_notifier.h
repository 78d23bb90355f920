#pragma once

#include "core/utils/result.h"

#include <QString>

namespace lumora {

// Desktop notifications (pop-ups) of the program.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    virtual Result<void> setup(const QString& appName) = 0;
    // False when the desktop had no notification service at setup; show() still tries, one may
    // have started since.
    virtual bool isAvailable() const = 0;
    virtual void show(const QString& title, const QString& body) = 0;
};

} // namespace lumora
