/*
 * Finds the core's system account by its fixed name, or creates it with useradd, waiting for that
 * program to end. Both ways end in lookup(), so an account with uid or gid 0 is refused even right
 * after its creation.
 */
#include "core/platform/linux/core_account.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcCoreAccount, "lumora.tunnel.vless")

std::optional<CoreAccount> CoreAccount::lookup()
{
    const passwd* entry = ::getpwnam(name);
    // Never root, nor an account that can log in.
    if (!entry || entry->pw_uid == 0 || entry->pw_gid == 0)
        return std::nullopt;
    return CoreAccount{entry->pw_uid, entry->pw_gid};
}

std::optional<CoreAccount> CoreAccount::ensure()
{
    if (auto found = lookup())
        return found;
    const QString useradd = QStandardPaths::findExecutable(QStringLiteral("useradd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (useradd.isEmpty())
        return std::nullopt;
    QProcess add;
    add.setProcessChannelMode(QProcess::ForwardedChannels);
    add.start(useradd, {QStringLiteral("--system"), QStringLiteral("--user-group"), QStringLiteral("--no-create-home"),
                        QStringLiteral("--home-dir"), QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                        QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(name)});
    // A failure is just logged. The lookup below decides, so an account that another process
    // created in the meantime still counts.
    if (!add.waitForFinished(10'000) || add.exitCode() != 0)
        qCWarning(lcCoreAccount) << "could not create the core's account";
    return lookup();
}

} // namespace lumora
