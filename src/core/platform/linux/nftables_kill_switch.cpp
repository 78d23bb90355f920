/*
 * Blocks traffic by feeding nftables a ruleset text over stdin and lifts the block the same way.
 * Engaging re-parses the policy, has KillSwitchRuleset turn it into text and hands that to the
 * shared apply step, which release also ends in. Nothing about the block is remembered in the
 * object: whether it is on is asked of the kernel's tables, so the answer also holds for a ruleset
 * that an earlier process loaded.
 */
#include "core/platform/linux/nftables_kill_switch.h"

#include <QLoggingCategory>
#include <QStandardPaths>

#include <unistd.h>

namespace lumora {

Q_LOGGING_CATEGORY(lcKillSwitch, "lumora.killswitch")

namespace {
constexpr milliseconds nftLimit{10'000};

QString nft()
{
    // Only the system's own folders: a caller's PATH means nothing to a root process.
    static const QStringList systemFolders{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                           QStringLiteral("/sbin"), QStringLiteral("/bin")};
    // Gives an empty string when nft is in none of these folders; each caller checks for that
    // before running it.
    return QStandardPaths::findExecutable(QStringLiteral("nft"), systemFolders);
}

AppError killSwitchError(const QString& detail)
{
    return AppError{QStringLiteral("KILL_SWITCH_FAILED"), QStringLiteral("No se pudo aplicar el kill switch."),
                    nlohmann::json{{"detail", detail.toStdString()}}};
}
} // namespace

NftablesKillSwitch::NftablesKillSwitch(ProcessRunner& runner, KillSwitchRuleset::Tunnel tunnel)
    : _runner(runner), _tunnel(std::move(tunnel))
{
}

QString NftablesKillSwitch::missingFacility()
{
    // The effective user counts here, since the kernel checks that one when nft changes tables.
    if (::geteuid() != 0)
        return QStringLiteral("not running as root");
    if (nft().isEmpty())
        return QStringLiteral("nft is not installed");
    return {};
}

QCoro::Task<Result<void>> NftablesKillSwitch::engage(KillSwitchPolicy policy)
{
    // The policy may come from another process: only what parses again goes into the ruleset.
    const Result<KillSwitchPolicy> checked = KillSwitchPolicy::parse(policy.endpointTexts(), policy.allowLocalNetwork);
    if (checked.isFailure())
        co_return Failure{checked.error()};
    // Built from the parsed copy, not from the policy argument, so text that did not survive
    // parsing cannot reach nft.
    const Result<void> applied = co_await apply(KillSwitchRuleset::block(checked.data(), _tunnel));
    if (applied.isSuccess())
        qCInfo(lcKillSwitch) << "blocking; endpoints let through:" << checked.data().endpoints.size()
                             << "local network:" << checked.data().allowLocalNetwork;
    co_return applied;
}

QCoro::Task<Result<void>> NftablesKillSwitch::release()
{
    const Result<void> applied = co_await apply(KillSwitchRuleset::release());
    if (applied.isSuccess())
        qCInfo(lcKillSwitch) << "released";
    co_return applied;
}

QCoro::Task<bool> NftablesKillSwitch::isEngaged()
{
    const QString program = nft();
    if (program.isEmpty())
        co_return false;
    const QStringList arguments{QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                                QStringLiteral("lumoravpn")};
    const ProcessOutput out = co_await _runner.run(program, arguments, nftLimit);
    // nft exits non-zero when the table does not exist. A listing that fails for another reason,
    // or an nft that did not start, also reads as not engaged.
    co_return out.started && out.exitCode == 0;
}

QCoro::Task<Result<void>> NftablesKillSwitch::apply(QString transaction)
{
    const QString program = nft();
    if (program.isEmpty())
        co_return Failure{killSwitchError(QStringLiteral("nft is not installed"))};
    const QStringList arguments{QStringLiteral("-f"), QStringLiteral("-")};
    // nft loads the whole input or none of it, so a refused ruleset leaves the previous tables in
    // force.
    const ProcessOutput out = co_await _runner.runWithInput(program, arguments, transaction.toUtf8(), nftLimit);
    if (out.started && out.exitCode == 0)
        co_return Success();
    // Becomes the error's detail as well as the log line.
    const QString said = QString::fromUtf8(out.standardError).trimmed();
    qCWarning(lcKillSwitch).noquote() << "nft refused the ruleset:" << said;
    co_return Failure{killSwitchError(said)};
}

} // namespace lumora
