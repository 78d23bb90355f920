/*
 * Creates directories and files for the current user alone, or takes over existing ones after
 * checking them. ensure() and ensureFile() open the path without following a link at its end and
 * hand the descriptor to claim(), which checks the owner, sets the mode and closes it.
 */
#include "core/platform/private_directory.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {
AppError refused(const QString& path, const QString& why)
{
    return AppError{QStringLiteral("STORE_ERROR"), QStringLiteral("cannot use '%1': %2").arg(path, why), {}};
}

// Reads errno, so it has to run before another system call can overwrite it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Takes an opened (never followed) path: refuses it unless this user owns it, then narrows its
// mode to `mode`. Closes the descriptor.
Result<void> claim(int fd, const QString& path, mode_t mode)
{
    // errno still holds the reason from the caller's open(), so nothing may come between that call
    // and this one.
    if (fd < 0)
        return Failure{refused(path, systemError())};
    struct stat info {};
    Result<void> outcome = Success();
    if (::fstat(fd, &info) != 0)
        outcome = Failure{refused(path, systemError())};
    else if (info.st_uid != ::geteuid())
        outcome = Failure{refused(path, QStringLiteral("owned by another user"))};
    else if ((info.st_mode & 0777) != mode && ::fchmod(fd, mode) != 0)
        outcome = Failure{refused(path, systemError())};
    ::close(fd);
    return outcome;
}
} // namespace

Result<void> PrivateDirectory::ensure(const QString& path)
{
    if (path.isEmpty())
        return Failure{refused(path, QStringLiteral("no path"))};
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return Failure{refused(path, QStringLiteral("cannot create its parent"))};
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error yet: the open below refuses anything but a real directory, and
    // claim() then checks its owner. A directory found as 0755 ends up 0700.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return Failure{refused(path, systemError())};
    // Opened without following links, so the checks and the chmod apply to the same directory.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return claim(fd, path, 0700);
}

QString PrivateDirectory::userTempPath()
{
    // Uses the effective user id, the same one claim() compares owners with.
    return QDir::tempPath() + QStringLiteral("/lumoravpn-") + QString::number(::geteuid());
}

Result<void> PrivateDirectory::ensureFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Without O_TRUNC an existing file keeps its contents. The parent directory must already
    // exist.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return claim(fd, path, 0600);
}

} // namespace lumora
