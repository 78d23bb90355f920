#include "core/platform/linux/system_core_binary.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace lumora {

namespace {
bool rootsAlone(const QString& path, bool wantDirectory)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const bool kindMatches = wantDirectory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    return kindMatches && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

bool SystemCoreBinary::trusted(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("/..")) || !rootsAlone(path, false))
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || (info.st_mode & S_IXUSR) == 0)
        return false;
    // Every folder up to "/", read without following links (Debian's /bin and /lib are links,
    // but the candidates live below /usr).
    QString folder = QFileInfo(path).path();
    while (true) {
        if (!rootsAlone(folder, true))
            return false;
        if (folder == QLatin1String("/"))
            return true;
        folder = QFileInfo(folder).path();
    }
}

std::optional<SystemCoreBinary> SystemCoreBinary::find(const QStringList& folders)
{
    for (const QString& folder : folders) {
        for (const auto& [name, dialect] : {std::pair{"xray", Dialect::xray}, std::pair{"v2ray", Dialect::v2ray}}) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(name);
            if (trusted(path))
                return SystemCoreBinary{path, dialect};
        }
    }
    return std::nullopt;
}

} // namespace lumora
