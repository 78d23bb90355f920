#include "core/platform/linux/local_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTcpServer>

namespace lumora {

namespace {
// Socket inodes ("socket:[N]") of the listeners on `port`, from the kernel's socket tables.
QSet<QString> listenerInodes(quint16 port)
{
    QSet<QString> inodes;
    const QString wanted = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // header
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            if (fields.size() < 10 || fields[3] != "0A")
                continue;
            if (QString::fromLatin1(fields[1]).toUpper().endsWith(wanted))
                inodes << QStringLiteral("socket:[%1]").arg(QString::fromLatin1(fields[9]));
        }
    }
    return inodes;
}

bool holdsOneOf(const QString& processDir, const QSet<QString>& inodes)
{
    const QDir fds(processDir + QStringLiteral("/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (inodes.contains(QFileInfo(fds.filePath(fd)).symLinkTarget().section(QLatin1Char('/'), -1)))
            return true;
    }
    return false;
}

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 1 ? rest[1].toLongLong() : 0;
}

bool descendsFrom(qint64 pid, qint64 ancestor)
{
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == ancestor)
            return true;
        pid = parentOf(pid);
    }
    return false;
}
} // namespace

std::optional<quint16> LocalPort::firstTaken(const QList<quint16>& ports)
{
    for (quint16 port : ports) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, port) && probe.serverError() == QAbstractSocket::AddressInUseError)
            return port;
    }
    return std::nullopt;
}

bool LocalPort::heldBy(qint64 pid, quint16 port)
{
#if !defined(Q_OS_LINUX)
    // Without the kernel's tables there is no telling; the check that the port was free before
    // the start and that the core still runs has to do.
    Q_UNUSED(pid);
    Q_UNUSED(port);
    return true;
#endif
    const QSet<QString> inodes = listenerInodes(port);
    if (inodes.isEmpty() || pid <= 0)
        return false;
    // Usually the core itself listens; a core started through a wrapper has a child do it.
    if (holdsOneOf(QStringLiteral("/proc/%1").arg(pid), inodes))
        return true;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 candidate = entry.toLongLong(&numeric);
        if (numeric && candidate != pid && holdsOneOf(proc.filePath(entry), inodes))
            return descendsFrom(candidate, pid);
    }
    return false;
}

} // namespace lumora
