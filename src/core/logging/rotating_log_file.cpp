/*
 * Appends records to a file that is opened on first use, and shifts it through numbered
 * generations when the next record would exceed the size limit. The tracked size starts from the
 * file's real length and grows with each write, so no append has to ask the file system. There is
 * no locking here: callers must serialise access.
 */
#include "core/logging/rotating_log_file.h"

#include "core/platform/private_directory.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

// Out-of-range settings are clamped: at least one byte per file, and no negative number of older
// files.
RotatingLogFile::RotatingLogFile(QString folder, qint64 maxFileBytes, int olderFiles)
    : _folder(std::move(folder)), _maxFileBytes(std::max<qint64>(maxFileBytes, 1)), _olderFiles(std::max(olderFiles, 0))
{
}

RotatingLogFile::~RotatingLogFile() = default;

QString RotatingLogFile::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory specification ignores relative paths.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/lumoravpn");
}

QString RotatingLogFile::generation(int index) const
{
    const QString current = _folder + QStringLiteral("/lumoravpn.log");
    return index == 0 ? current : current + QLatin1Char('.') + QString::number(index);
}

QStringList RotatingLogFile::files() const
{
    QStringList found;
    // A higher number means an older file, so counting down gives oldest first.
    for (int index = _olderFiles; index >= 0; --index) {
        if (QFileInfo(generation(index)).isFile())
            found << generation(index);
    }
    return found;
}

void RotatingLogFile::append(QByteArray record)
{
    // Opening is tried again on each append while there is no file, so a failure loses this record
    // but not the later ones.
    if (!_file && !open())
        return;
    // With a limit of 1000, a size of 950 and a 100-byte record, 1050 exceeds the limit and the
    // file rotates first. An empty file is not rotated, since that would gain no room.
    if (_size > 0 && _size + record.size() > _maxFileBytes) {
        rotate();
        if (!_file)
            return;
    }
    // One record never outgrows a file, or the bound would not hold.
    if (record.size() > _maxFileBytes)
        record.truncate(_maxFileBytes);
    const qint64 written = _file->write(record);
    _file->flush();
    if (written > 0)
        _size += written;
}

bool RotatingLogFile::open()
{
    if (PrivateDirectory::ensure(_folder).isFailure())
        return false;
    // Never through a link, never into another user's file.
    const QByteArray path = QFile::encodeName(generation(0));
    // O_APPEND keeps what an earlier run wrote. The mode counts only when the file is created; an
    // existing one is corrected below.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    // Checked on the open descriptor rather than the path, so the file examined is the one written
    // to.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)
        || ((info.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return false;
    }
    auto file = std::make_unique<QFile>();
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    _file = std::move(file);
    _size = info.st_size;
    return true;
}

void RotatingLogFile::rotate()
{
    _file.reset();
    // QFile::rename does not overwrite, so the oldest goes first and the rest move from old to
    // new. With three older files: .3 is removed, .2 becomes .3, .1 becomes .2, the current one
    // becomes .1.
    QFile::remove(generation(_olderFiles));
    for (int index = _olderFiles - 1; index >= 0; --index)
        QFile::rename(generation(index), generation(index + 1));
    // With no older generations kept, the full file simply goes.
    QFile::remove(generation(0));
    // A failure leaves the file pointer null, which append checks after rotating.
    open();
}

} // namespace lumora
