#pragma once

#include "core/platform/linux/core_account.h"
#include "core/platform/linux/run_directory.h"
#include "core/platform/linux/system_core_binary.h"
#include "core/platform/linux/vless_settings.h"
#include "core/platform/process_runner.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QProcess>

namespace lumora {

// VLESS for every program of the machine, as root: runs the core from a system folder under its
// own unprivileged account, with a configuration built from checked fields and handed over on
// its standard input, then redirects the machine's TCP and name queries into it (nftables, one
// transaction). The record under the run directory is written before each change; teardown
// undoes it, and a service that starts undoes what a killed one left.
class LinuxVlessTunnel final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString runDirectory = QStringLiteral("/run/lumoravpn");
        QStringList coreFolders = SystemCoreBinary::defaultFolders();
    };

    LinuxVlessTunnel(Clock& clock, ProcessRunner& runner, Options options);
    ~LinuxVlessTunnel() override;

    // The core it runs, once the machine's traffic goes into it.
    QCoro::Task<Result<SystemCoreBinary>> start(VlessSettings settings, QString dnsServer);
    QCoro::Task<> stop();
    QCoro::Task<> removeLeftovers();
    bool isUp() const { return _up; }

    // The uid of the processes whose uid tells the core's traffic, or none on a machine without
    // the account.
    static std::optional<uid_t> listenerUid(quint16 port);

signals:
    // The core ended on its own; everything has been undone.
    void ended(const QString& reason);

private:
    struct Record {
        bool table = false;
        qint64 corePid = 0;
        QString corePath;
    };

    Result<void> persist(const Record& record);
    QString recordName() const;
    QCoro::Task<Result<void>> nft(QString transaction);
    QCoro::Task<std::optional<QString>> waitForDoors(uid_t uid);
    QCoro::Task<> teardown();
    void onCoreEnded();

    Clock& _clock;
    ProcessRunner& _runner;
    Options _options;
    RunDirectory _run;
    Record _record;
    bool _recorded = false;
    bool _up = false;
    bool _stopping = false;
    QPointer<QProcess> _core;
    QByteArray _coreLog;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
