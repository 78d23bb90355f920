/*
 * Puts the settings screen's switches in front of shared state holders: a getter reads its holder,
 * a setter writes to it, and the holder's own signal comes back as changed, so no copy of a value
 * is kept here. The holders must be handed over first, from the container or directly; until then
 * the switches read as off and writes are dropped. Sign-out and log export run as coroutines
 * started in the task scope.
 */
#include "features/settings/presentation/settings_controller.h"

#include "core/di/bool_state.h"
#include "core/di/service_container.h"
#include "core/di/string_list_state.h"
#include "core/logging/log_export.h"
#include "core/logging/program_log.h"
#include "core/platform/package_info.h"
#include "core/platform/process_runner.h"
#include "core/tunnel/desktop/xray_binary_resolver.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "core/platform/kill_switch.h"
#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/kill_switch_guard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace lumora {

QString SettingsController::languageLabel(const QString& languageCode)
{
    return languageCode == QLatin1String("en") ? QStringLiteral("English") : QStringLiteral("Español");
}

ServiceContainer* SettingsController::services() const
{
    return _services;
}

void SettingsController::setServices(ServiceContainer* services)
{
    if (services == _services)
        return;
    _services = services;
    if (services) {
        // The values are matched to the fields of Dependencies by position. Several neighbours
        // share the type BoolState*, so two swapped entries would still compile and tie a switch
        // to the wrong preference.
        setDependencies({&services->killSwitchProvider(), &services->autoConnectProvider(),
                         &services->splitTunnelAppsProvider(), &services->autoUpgradeTransportProvider(),
                         &services->showTransportDetailsProvider(), &services->allowLocalNetworkProvider(),
                         &services->authNotifierProvider(), &services->appRouterProvider(), &services->packageInfo()});
    }
}

void SettingsController::setDependencies(Dependencies dependencies)
{
    _deps = dependencies;
    // One signal serves all the properties, so a change in one holder makes the view read every
    // switch again.
    for (BoolState* holder : {_deps.killSwitch, _deps.allowLocalNetwork, _deps.autoConnect, _deps.autoUpgradeTransport,
                              _deps.showTransportDetails}) {
        if (holder)
            connect(holder, &BoolState::changed, this, &SettingsController::changed);
    }
    if (_deps.splitTunnelApps)
        connect(_deps.splitTunnelApps, &StringListState::changed, this, &SettingsController::changed);
    // The view may have read the defaults before the holders arrived; this makes it read again.
    emit changed();
}

bool SettingsController::killSwitch() const { return _deps.killSwitch && _deps.killSwitch->value(); }

// Emits nothing itself: the view learns of the new value through the holder's signal, connected in
// setDependencies.
void SettingsController::setKillSwitch(bool enabled)
{
    // The manager and the kill-switch guard follow the preference.
    if (_deps.killSwitch)
        _deps.killSwitch->set(enabled);
}

bool SettingsController::allowLocalNetwork() const { return _deps.allowLocalNetwork && _deps.allowLocalNetwork->value(); }

void SettingsController::setAllowLocalNetwork(bool allowed)
{
    // The kill-switch guard follows the preference.
    if (_deps.allowLocalNetwork)
        _deps.allowLocalNetwork->set(allowed);
}

bool SettingsController::autoConnect() const { return _deps.autoConnect && _deps.autoConnect->value(); }

void SettingsController::setAutoConnect(bool enabled)
{
    if (_deps.autoConnect)
        _deps.autoConnect->set(enabled);
}

int SettingsController::splitTunnelCount() const
{
    return _deps.splitTunnelApps ? int(_deps.splitTunnelApps->value().size()) : 0;
}

bool SettingsController::autoUpgradeTransport() const
{
    return _deps.autoUpgradeTransport && _deps.autoUpgradeTransport->value();
}

void SettingsController::setAutoUpgradeTransport(bool enabled)
{
    if (_deps.autoUpgradeTransport)
        _deps.autoUpgradeTransport->set(enabled);
}

bool SettingsController::showTransportDetails() const
{
    return _deps.showTransportDetails && _deps.showTransportDetails->value();
}

void SettingsController::setShowTransportDetails(bool enabled)
{
    if (_deps.showTransportDetails)
        _deps.showTransportDetails->set(enabled);
}

void SettingsController::logout()
{
    _tasks.start(runLogout());
}

QCoro::Task<> SettingsController::runLogout()
{
    // Held in the coroutine frame, so that after the wait self can be tested without touching
    // this, which may be gone by then.
    QPointer<SettingsController> self(this);
    QPointer<AuthNotifier> auth = _deps.auth;
    if (!auth)
        co_return;
    co_await auth->logout();
    if (self && _deps.router)
        _deps.router->go(QStringLiteral("/auth/login"));
}

QUrl SettingsController::suggestedLogExport()
{
    // Local time to the minute: an export at 14:05 gets a name ending in "-1405.txt", and a second
    // one within that minute is offered the same name.
    return QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/lumoravpn-logs-")
                               + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".txt"));
}

void SettingsController::exportLogs(const QUrl& target)
{
    // The pointer and the path are parameters, not captures: parameters are copied into the
    // coroutine frame, while the lambda object with its captures would be gone once this statement
    // ends.
    _tasks.start([](QPointer<SettingsController> self, QString path) -> QCoro::Task<> {
        const Result<void> saved = co_await self->runExportLogs(path);
        if (self)
            emit self->logsExported(saved.isSuccess(), saved.isSuccess() ? path : saved.error().message);
    }(QPointer<SettingsController>(this), target.toLocalFile()));
}

QCoro::Task<Result<void>> SettingsController::runExportLogs(QString path)
{
    // An empty URL, or one that is not a file URL, gives an empty path in exportLogs and so ends
    // here as a failure.
    if (path.isEmpty())
        co_return Failure{AppError{QStringLiteral("EXPORT_FAILED"), QStringLiteral("no file was chosen"), {}}};
    // Members are read only before the wait below. Version 1.4.0 with build 27 becomes "1.4.0
    // (27)".
    const std::optional<PackageInfo> package = _deps.packageInfo ? _deps.packageInfo->packageInfo() : std::nullopt;
    const QString version = package ? QStringLiteral("%1 (%2)").arg(package->version, package->buildNumber)
                                    : QCoreApplication::applicationVersion();
    // Both objects live in the coroutine frame across the wait; the runner comes first because the
    // resolver is built on it and must be destroyed before it.
    ProcessRunner runner;
    XrayBinaryResolver xray(runner);
    const bool simulated = TunnelEngineFactory::simulationRequested(QCoreApplication::arguments());
    const QString summary = co_await LogExport::systemSummary(version, xray, simulated);
    co_return LogExport::write(path, summary, ProgramLog::files());
}

} // namespace lumora
