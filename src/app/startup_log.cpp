#include "app/startup_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <chrono>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

QString startupLogTimestamp(qint64 microsecondsSinceEpoch)
{
    const qint64 micros = microsecondsSinceEpoch % 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(microsecondsSinceEpoch / 1000);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

namespace {
// The log sits in the shared temporary folder: never follow a link planted there, never write
// into another user's file, and keep it unreadable by others.
QFile* openLog()
{
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/lumora_startup.log"));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)
        || ((info.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return nullptr;
    }
    auto* file = new QFile;
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete file;
        return nullptr;
    }
    return file;
}
} // namespace

void startupLog(const QString& message)
{
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const QByteArray record =
        (startupLogTimestamp(now.count()) + QStringLiteral("  ") + message + QLatin1Char('\n')).toUtf8();
    // Qt calls the message handler from any thread (network, render, QML loader).
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    // Kept open for the life of the process once it could be opened.
    static QFile* file = nullptr;
    if (!file && !(file = openLog()))
        return;
    file->write(record);
    file->flush();
}

} // namespace lumora
