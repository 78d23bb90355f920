#pragma once

#include "core/platform/process_runner.h"
#include "core/tunnel/desktop/system_proxy.h"

#include <QString>

#include <optional>

namespace lumora {

// The desktop's proxy setting on Linux: GNOME's org.gnome.system.proxy through gsettings, and
// KDE's kioslaverc where its tools are present. Disabling puts back what the user had.
class DesktopSystemProxy final : public SystemProxy {
public:
    explicit DesktopSystemProxy(ProcessRunner& runner);

    QCoro::Task<bool> enable() override;
    QCoro::Task<> disable() override;

private:
    struct GnomeSaved {
        QString mode;
        QString host;
        QString port;
    };
    struct KdeSaved {
        QString type;
        QString socks;
    };

    QCoro::Task<std::optional<QString>> gsettingsGet(QString schema, QString key);
    QCoro::Task<bool> gsettingsSet(QString schema, QString key, QString value);
    QCoro::Task<bool> enableGnome();
    QCoro::Task<bool> enableKde();
    QCoro::Task<std::optional<QString>> kdeRead(QString key);
    QCoro::Task<bool> kdeWrite(QString key, QString value);
    QCoro::Task<> kdeNotify();

    ProcessRunner& _runner;
    std::optional<GnomeSaved> _gnome;
    std::optional<KdeSaved> _kde;
};

} // namespace lumora
