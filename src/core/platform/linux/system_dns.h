#pragma once

#include "core/platform/linux/tunnel_record.h"
#include "core/platform/process_runner.h"
#include "core/utils/result.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace lumora {

// Makes the tunnel's DNS servers the system's resolvers while it is up, the way this machine
// manages them: systemd-resolved when it owns /etc/resolv.conf, else resolvconf, else the file
// rewritten in place (it may be a bind mount, so it is written, never replaced).
class SystemDns {
public:
    struct Paths {
        QString resolvConf = QStringLiteral("/etc/resolv.conf");
        QStringList programFolders = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                      QStringLiteral("/sbin"), QStringLiteral("/bin")};
    };

    SystemDns(ProcessRunner& runner, Paths paths);

    // Which way this machine takes resolvers.
    TunnelRecord::Dns method() const;

    // Sets `servers` for the link by `record.dns`. What `revert` needs is written into `record`
    // and handed to `persist` before anything changes; a failed `persist` changes nothing.
    QCoro::Task<Result<void>> apply(TunnelRecord& record, QStringList servers,
                                    std::function<Result<void>(const TunnelRecord&)> persist);
    // Puts back what `apply` changed. A resolv.conf someone else rewrote since is left alone.
    QCoro::Task<> revert(const TunnelRecord& record);

    static QByteArray resolvConfText(const QStringList& servers);

private:
    bool resolvedOwnsResolvConf() const;
    QString program(const QString& name) const;
    QCoro::Task<Result<void>> applyResolved(const TunnelRecord& record, const QStringList& servers);
    QCoro::Task<Result<void>> applyResolvconf(const TunnelRecord& record, const QStringList& servers);
    Result<void> applyFile(TunnelRecord& record, const QStringList& servers,
                           const std::function<Result<void>(const TunnelRecord&)>& persist);

    ProcessRunner& _runner;
    Paths _paths;
};

} // namespace lumora
