#pragma once

#include "core/platform/process_runner.h"
#include "core/tunnel/desktop/system_proxy.h"

#include <QString>

#include <optional>

namespace lumora {

// The desktop's proxy setting on Linux: GNOME's org.gnome.system.proxy through gsettings, and
// KDE's kioslaverc where its tools are present. Disabling puts back what the user had. The
// values it replaces are also written to a private backup file before anything changes, so
// that the next start can put them back after a crash.
class DesktopSystemProxy final : public SystemProxy {
public:
    explicit DesktopSystemProxy(ProcessRunner& runner, QString backupPath = defaultBackupPath());

    QCoro::Task<bool> enable() override;
    QCoro::Task<> disable() override;
    QCoro::Task<> recover() override;

    // In the program's data folder, which outlives a reboot as the desktop setting does.
    static QString defaultBackupPath();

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
    QCoro::Task<std::optional<GnomeSaved>> readGnome();
    QCoro::Task<std::optional<KdeSaved>> readKde();
    QCoro::Task<bool> setGnome();
    QCoro::Task<bool> setKde();
    QCoro::Task<> restore(std::optional<GnomeSaved> gnome, std::optional<KdeSaved> kde);
    bool writeBackup() const;
    QCoro::Task<std::optional<QString>> kdeRead(QString key);
    QCoro::Task<bool> kdeWrite(QString key, QString value);
    QCoro::Task<> kdeNotify();

    ProcessRunner& _runner;
    QString _backupPath;
    std::optional<GnomeSaved> _gnome;
    std::optional<KdeSaved> _kde;
};

} // namespace lumora
