#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// The VLESS core the root service may run: only from a system folder, and only a file that root
// owns and nobody else can change, in folders nobody else can change. Looked up again before
// every start.
struct SystemCoreBinary {
    enum class Dialect { xray, v2ray };
    QString path;
    Dialect dialect = Dialect::xray;

    // The first usable core of `folders` (xray before v2ray in each).
    static std::optional<SystemCoreBinary> find(const QStringList& folders = defaultFolders());
    static QStringList defaultFolders() { return {QStringLiteral("/usr/lib/lumoravpn"), QStringLiteral("/usr/bin")}; }
    // Root's own, not writable by group or others, and the same for every folder above it.
    static bool trusted(const QString& path);
};

} // namespace lumora
