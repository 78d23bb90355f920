/*
 * Keeps small files in one private folder and reads them back only when they are regular files of
 * the process's own user. Writing goes through a temporary name and a rename, and each write first
 * makes sure that the folder exists. Reading treats an absent file and an unacceptable one alike,
 * as no value. The namespace tag gives callers a way to tell apart the files of different network
 * namespaces.
 */
#include "core/platform/linux/run_directory.h"

#include "core/platform/private_directory.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {
AppError fileError(const QString& path)
{
    return AppError{QStringLiteral("TUNNEL_FILE_ERROR"),
                    QStringLiteral("cannot write '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))), {}};
}

bool writeAll(int fd, const QByteArray& data)
{
    // A single write may take only part of the data, so the loop goes on from the offset reached.
    // Empty data succeeds without a write.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

RunDirectory::RunDirectory(QString path) : _path(std::move(path)) {}

QString RunDirectory::filePath(const QString& name) const { return _path + QLatin1Char('/') + name; }

Result<void> RunDirectory::ensure() const { return PrivateDirectory::ensure(_path); }

Result<void> RunDirectory::write(const QString& name, const QByteArray& data) const
{
    if (auto ready = ensure(); ready.isFailure())
        return ready;
    const QByteArray target = QFile::encodeName(filePath(name));
    // In the same folder as the target, because rename cannot cross file systems. A leftover from
    // an interrupted write is unlinked first, or O_EXCL would make the open fail.
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failure{fileError(filePath(name))};
    // Synced before the rename, so that after a crash the final name does not point at content
    // that never reached the disk.
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return Failure{fileError(filePath(name))};
    }
    return Success();
}

std::optional<QByteArray> RunDirectory::read(const QString& name) const
{
    const QByteArray native = QFile::encodeName(filePath(name));
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray data;
    // Asked of the open descriptor rather than the path, so the file checked is the file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            data.append(buffer, n);
        ::close(fd);
        // Zero is the end of the file. A negative result is a read error, and the part read so far
        // is dropped.
        if (n == 0)
            return data;
        return std::nullopt;
    }
    ::close(fd);
    return std::nullopt;
}

void RunDirectory::remove(const QString& name) const { ::unlink(QFile::encodeName(filePath(name)).constData()); }

QString networkNamespaceTag()
{
    struct stat info {};
    // Processes in one network namespace see the same inode here: inode 4026531992 gives
    // "net4026531992".
    if (::stat("/proc/self/ns/net", &info) != 0)
        return QStringLiteral("net");
    return QStringLiteral("net%1").arg(quint64(info.st_ino));
}

} // namespace lumora
