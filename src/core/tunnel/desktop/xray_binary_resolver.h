#pragma once

#include "core/platform/process_runner.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lumora {

// An Xray-compatible core and the command-line dialect it speaks. Debian ships no xray but a
// v2ray that runs the same client document with other command lines.
struct XrayBinary {
    enum class Dialect { xray, v2ray };
    QString path;
    Dialect dialect = Dialect::xray;

    bool operator==(const XrayBinary&) const = default;
};

// Finds the core: LUMORA_XRAY_BIN, next to the program, the user's own bin folder, the search
// path; then a v2ray on the search path.
class XrayBinaryResolver {
public:
    explicit XrayBinaryResolver(ProcessRunner& runner);
    virtual ~XrayBinaryResolver() = default;

    virtual QCoro::Task<std::optional<XrayBinary>> resolve();

    static XrayBinary::Dialect dialectOf(const QString& path);

private:
    QCoro::Task<QString> which(QString name);

    ProcessRunner& _runner;
};

} // namespace lumora
