#pragma once

#include "core/utils/result.h"

#include <QCoroTask>
#include <QStringList>

namespace lumora {

class XrayBinaryResolver;

// "Export logs": a short summary of this system for support, then the program's log files,
// oldest first, in one file the user picked. Only this user can read the file.
class LogExport {
public:
    // Version, desktop, the WireGuard tools the tunnel needs and the engines found.
    static QCoro::Task<QString> systemSummary(QString version, XrayBinaryResolver& xray, bool simulatedTunnel);
    // The summary, then each log file under its name, every line redacted once more.
    static Result<void> write(const QString& target, const QString& summary, const QStringList& logFiles);
};

} // namespace lumora
