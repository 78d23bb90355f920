/*
 * Points the system's name resolution at the tunnel's servers and later undoes it, through
 * systemd-resolved over D-Bus, the resolvconf program or the resolv.conf file itself. The caller
 * puts the choice made by method() into the record; apply and revert both branch on that stored
 * value, so undoing follows the way that was used even if the machine would choose differently by
 * then. Apply saves the record before it touches the system, and for the plain file once more with
 * the old and new contents, which revert compares with what it finds.
 */
#include "core/platform/linux/system_dns.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcDns, "lumora.tunnel.dns")

namespace {
// systemd-resolved's link domain (name, routing only) and link server (family, address bytes).
struct ResolvedDomain {
    QString name;
    bool routingOnly = false;
};
// The address is raw bytes in network order, 4 for IPv4 and 16 for IPv6, not text.
struct ResolvedServer {
    int family = 0;
    QByteArray address;
};

// Field order and types make up the D-Bus signature, here (sb), which the service matches exactly.
// The reading operator must take the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const ResolvedDomain& d)
{
    arg.beginStructure();
    arg << d.name << d.routingOnly;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, ResolvedDomain& d)
{
    arg.beginStructure();
    arg >> d.name >> d.routingOnly;
    arg.endStructure();
    return arg;
}
// Signature (iay): the family as a 32-bit integer, then the address as a byte array.
QDBusArgument& operator<<(QDBusArgument& arg, const ResolvedServer& s)
{
    arg.beginStructure();
    arg << s.family << s.address;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, ResolvedServer& s)
{
    arg.beginStructure();
    arg >> s.family >> s.address;
    arg.endStructure();
    return arg;
}

AppError dnsFailed(const QString& why)
{
    return AppError{QStringLiteral("TUNNEL_DNS_FAILED"), QStringLiteral("No se pudo fijar el DNS del túnel: %1").arg(why), {}};
}

QDBusMessage resolvedCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.resolve1"),
                                          QStringLiteral("/org/freedesktop/resolve1"),
                                          QStringLiteral("org.freedesktop.resolve1.Manager"), method);
}

// Adding and deleting must use the same name, or the entry would stay behind: "wg0" is "tun.wg0"
// in both.
QString resolvconfName(const QString& interfaceName) { return QStringLiteral("tun.") + interfaceName; }

// Reads and rewrites the file in place: /etc/resolv.conf may be a bind mount or a link the
// system keeps, so it is never replaced by another file.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool rewriteFile(const QString& path, const QByteArray& data)
{
    // Without O_CREAT a missing file is a failure, not a new file. O_TRUNC empties the existing
    // inode, which keeps links and bind mounts intact, but readers can see a short file until the
    // loop ends.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // Success needs both every byte written and the sync, so a loop that broke off early reports
    // false.
    const bool ok = done == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

} // namespace lumora

// Placed at global scope because the macro specialises a Qt template there.
Q_DECLARE_METATYPE(lumora::ResolvedDomain)
Q_DECLARE_METATYPE(lumora::ResolvedServer)

namespace lumora {

SystemDns::SystemDns(ProcessRunner& runner, Paths paths) : _runner(runner), _paths(std::move(paths))
{
    // QtDBus can only marshal custom types it knows, and a list is a type of its own beside its
    // element. All four are registered here, before any call that carries them can be made.
    qDBusRegisterMetaType<ResolvedDomain>();
    qDBusRegisterMetaType<QList<ResolvedDomain>>();
    qDBusRegisterMetaType<ResolvedServer>();
    qDBusRegisterMetaType<QList<ResolvedServer>>();
}

QString SystemDns::program(const QString& name) const
{
    return QStandardPaths::findExecutable(name, _paths.programFolders);
}

bool SystemDns::resolvedOwnsResolvConf() const
{
    // Qt returns the absolute target even for a relative link, so
    // "../run/systemd/resolve/stub-resolv.conf" in /etc matches the prefix below. For a plain file
    // the target is empty and neither test matches.
    const QString target = QFileInfo(_paths.resolvConf).symLinkTarget();
    return target.startsWith(QLatin1String("/run/systemd/resolve/"))
        || target == QLatin1String("/usr/lib/systemd/resolv.conf");
}

TunnelRecord::Dns SystemDns::method() const
{
    // The order decides on machines that have both: with resolved behind the file, an installed
    // resolvconf is not considered.
    if (resolvedOwnsResolvConf())
        return TunnelRecord::Dns::resolved;
    if (!program(QStringLiteral("resolvconf")).isEmpty())
        return TunnelRecord::Dns::resolvconf;
    return TunnelRecord::Dns::file;
}

// Also the text by which revert recognises the file as still ours, so what goes into the record
// must be exactly what is written.
QByteArray SystemDns::resolvConfText(const QStringList& servers)
{
    QByteArray text = "# Set by LumoraVPN while its tunnel is up; put back when it goes down.\n";
    for (const QString& server : servers)
        text += "nameserver " + server.toLatin1() + '\n';
    return text;
}

QCoro::Task<Result<void>> SystemDns::apply(TunnelRecord& record, QStringList servers,
                                           std::function<Result<void>(const TunnelRecord&)> persist)
{
    // For resolved and resolvconf this is the only save: the interface name or index already in
    // the record is all that revert needs for them.
    if (auto saved = persist(record); saved.isFailure())
        co_return saved;
    switch (record.dns) {
    case TunnelRecord::Dns::resolved: co_return co_await applyResolved(record, servers);
    case TunnelRecord::Dns::resolvconf: co_return co_await applyResolvconf(record, servers);
    case TunnelRecord::Dns::file: co_return applyFile(record, servers, persist);
    case TunnelRecord::Dns::none: break;
    }
    co_return Success();
}

QCoro::Task<Result<void>> SystemDns::applyResolved(const TunnelRecord& record, const QStringList& servers)
{
    QList<ResolvedServer> addresses;
    for (const QString& server : servers) {
        const int family = server.contains(QLatin1Char(':')) ? AF_INET6 : AF_INET;
        unsigned char raw[16] = {};
        // Anything that is not an address literal, such as a host name, yields 0 and is left out
        // of the list.
        if (::inet_pton(family, server.toLatin1().constData(), raw) == 1)
            addresses << ResolvedServer{family, QByteArray(reinterpret_cast<const char*>(raw), family == AF_INET6 ? 16 : 4)};
    }
    // Route every name to this link before naming its servers, so no query slips out between.
    QDBusMessage domains = resolvedCall(QStringLiteral("SetLinkDomains"));
    // The root domain "." marked as routing only matches every name without becoming a search
    // suffix.
    domains << record.interfaceIndex
            << QVariant::fromValue(QList<ResolvedDomain>{{QStringLiteral("."), true}});
    QDBusMessage defaultRoute = resolvedCall(QStringLiteral("SetLinkDefaultRoute"));
    defaultRoute << record.interfaceIndex << true;
    QDBusMessage dns = resolvedCall(QStringLiteral("SetLinkDNS"));
    dns << record.interfaceIndex << QVariant::fromValue(addresses);
    // Sent one at a time, each after the reply to the one before. The first error ends the
    // sequence, and settings already accepted stay on the link until revert.
    const QList<QDBusMessage> calls{domains, defaultRoute, dns};
    for (const QDBusMessage& call : calls) {
        const QDBusMessage reply = co_await QDBusConnection::systemBus().asyncCall(call);
        if (reply.type() == QDBusMessage::ErrorMessage)
            co_return Failure{dnsFailed(reply.errorMessage())};
    }
    co_return Success();
}

QCoro::Task<Result<void>> SystemDns::applyResolvconf(const TunnelRecord& record, const QStringList& servers)
{
    QByteArray input;
    for (const QString& server : servers)
        input += "nameserver " + server.toLatin1() + '\n';
    // In openresolv, metric 0 puts this entry ahead of others and -x makes it exclusive, so the
    // servers of other interfaces are not used beside it.
    const QStringList arguments{QStringLiteral("-a"), resolvconfName(record.interfaceName), QStringLiteral("-m"),
                                QStringLiteral("0"), QStringLiteral("-x")};
    const ProcessOutput out = co_await _runner.runWithInput(program(QStringLiteral("resolvconf")), arguments, input);
    if (!out.started || out.exitCode != 0)
        co_return Failure{dnsFailed(QString::fromLocal8Bit(out.standardError.trimmed()))};
    co_return Success();
}

Result<void> SystemDns::applyFile(TunnelRecord& record, const QStringList& servers,
                                  const std::function<Result<void>(const TunnelRecord&)>& persist)
{
    // An empty file is a valid backup; only one that cannot be opened stops here, before anything
    // has changed.
    const auto before = readFile(_paths.resolvConf);
    if (!before)
        return Failure{dnsFailed(_paths.resolvConf + QStringLiteral(" no se puede leer"))};
    // Set on the caller's record through the reference, so the same object can be passed to revert
    // later.
    record.resolvConfBefore = *before;
    record.resolvConfWritten = resolvConfText(servers);
    // The backup is kept before the file changes.
    if (auto saved = persist(record); saved.isFailure())
        return saved;
    if (!rewriteFile(_paths.resolvConf, record.resolvConfWritten))
        return Failure{dnsFailed(QString::fromLocal8Bit(std::strerror(errno)))};
    return Success();
}

QCoro::Task<> SystemDns::revert(const TunnelRecord& record)
{
    switch (record.dns) {
    case TunnelRecord::Dns::resolved: {
        // Drops all the settings made for the link in one call. An error is only logged, since
        // revert has no result to return.
        QDBusMessage call = resolvedCall(QStringLiteral("RevertLink"));
        call << record.interfaceIndex;
        const QDBusMessage reply = co_await QDBusConnection::systemBus().asyncCall(call);
        if (reply.type() == QDBusMessage::ErrorMessage)
            qCInfo(lcDns) << "systemd-resolved kept nothing for the link:" << reply.errorMessage();
        break;
    }
    case TunnelRecord::Dns::resolvconf: {
        // With -f, openresolv does not complain when the entry is already gone.
        const QStringList arguments{QStringLiteral("-d"), resolvconfName(record.interfaceName), QStringLiteral("-f")};
        co_await _runner.run(program(QStringLiteral("resolvconf")), arguments);
        break;
    }
    case TunnelRecord::Dns::file: {
        // An unreadable file gives no value, which equals neither text, so it ends in the warning
        // below. An empty resolvConfWritten means that the backup was never recorded, and then
        // nothing is written. A file that already holds the old content needs no action and logs
        // nothing.
        const auto now = readFile(_paths.resolvConf);
        if (!record.resolvConfWritten.isEmpty() && now == record.resolvConfWritten) {
            if (!rewriteFile(_paths.resolvConf, record.resolvConfBefore))
                qCWarning(lcDns) << "could not put back" << _paths.resolvConf;
        } else if (now != record.resolvConfBefore) {
            qCWarning(lcDns) << _paths.resolvConf << "was changed by someone else meanwhile; left as it is";
        }
        break;
    }
    case TunnelRecord::Dns::none: break;
    }
}

} // namespace lumora
