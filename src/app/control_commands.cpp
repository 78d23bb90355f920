/*
 * Carries out the verbs that the command line sends and returns each result as JSON bytes.
 * answer() picks the handler; the handlers are coroutines, so waiting for a session or a
 * connection leaves the event loop free. They share no state of their own but read the auth
 * notifier and the connection manager from the service container, and read them again after each
 * wait, because the state may have changed meanwhile. Replies carry a "result" and a "message",
 * and status and most connect answers add the connection's fields from describe().
 */
#include "app/control_commands.h"

#include "core/di/service_container.h"
#include "core/platform/desktop/desktop_integration.h"
#include "core/platform/window_manager.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/quick_connect.h"

#include <QCoroSignal>
#include <QTimer>

namespace lumora {

namespace {
QByteArray reply(const char* result, const QString& message)
{
    return QByteArray::fromStdString(nlohmann::ordered_json{{"result", result}, {"message", message.toStdString()}}.dump());
}

// Neither state says yet whether a user is signed in, so an answer given now could be wrong.
bool settling(AuthStatus status) { return status == AuthStatus::initial || status == AuthStatus::loading; }

// States that are expected to change by themselves. Degraded is among them, so a connect arriving
// then waits for the outcome instead of starting another attempt; failed is not, so a connect then
// tries afresh.
bool onItsWay(TunnelStatus status)
{
    return status == TunnelStatus::connecting || status == TunnelStatus::negotiating
           || status == TunnelStatus::reconnecting || status == TunnelStatus::disconnecting
           || status == TunnelStatus::degraded;
}

QCoro::Task<bool> sessionSettled(AuthNotifier* auth)
{
    // Checked before the first wait, since a state that has already settled might send no further
    // signal, and again after each signal, since a change may lead from initial to loading.
    while (settling(auth->currentState().status))
        co_await qCoro(auth, &AuthNotifier::stateChanged);
    co_return true;
}

QCoro::Task<bool> connectionSettled(ConnectionManager* manager)
{
    while (onItsWay(manager->currentState().status))
        co_await qCoro(manager, &ConnectionManager::stateChanged);
    co_return true;
}

// An empty string counts as missing, so a server with a blank name is shown by its country.
std::optional<QString> textOf(const std::optional<QString>& first, const std::optional<QString>& second)
{
    if (first && !first->isEmpty())
        return first;
    if (second && !second->isEmpty())
        return second;
    return std::nullopt;
}
} // namespace

ControlCommands::ControlCommands(ServiceContainer& services) : _services(services) {}

// Every key is always present, with null for what is unknown, so scripts needn't test for missing
// keys. Insertion order is kept in the output.
nlohmann::ordered_json ControlCommands::describe(const ConnectionState& state)
{
    const auto orNull = [](const std::optional<QString>& text) {
        return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json();
    };
    nlohmann::ordered_json json;
    json["status"] = tunnelStatusName(state.status).toStdString();
    json["protocol"] = state.protocol ? nlohmann::ordered_json(vpnProtocolName(*state.protocol).toStdString())
                                      : nlohmann::ordered_json();
    json["server"] = orNull(textOf(state.serverName, state.serverCountry));
    // CommandLine::describe() parses this same ISO format, so the two must change together.
    json["since"] = state.connectedAt ? nlohmann::ordered_json(state.connectedAt->toUTC().toString(Qt::ISODate).toStdString())
                                      : nlohmann::ordered_json();
    // What a connection carries: every program's traffic, or only that of programs that follow
    // the desktop's proxy setting.
    json["scope"] = state.status != TunnelStatus::connected ? nlohmann::ordered_json()
                    : state.proxyOnly                      ? nlohmann::ordered_json("system_proxy_apps")
                                                           : nlohmann::ordered_json("all_traffic");
    json["bytes"] = state.stats ? nlohmann::ordered_json{{"received", state.stats->bytesIn}, {"sent", state.stats->bytesOut}}
                                : nlohmann::ordered_json();
    return json;
}

// The verb is taken by value, so the coroutine holds its own copy while it is suspended.
QCoro::Task<QByteArray> ControlCommands::answer(QString verb)
{
    if (verb == QLatin1String("status"))
        co_return co_await status();
    if (verb == QLatin1String("connect"))
        co_return co_await connect();
    if (verb == QLatin1String("disconnect"))
        co_return co_await disconnect();
    if (verb == QLatin1String("show"))
        co_return show();
    if (verb == QLatin1String("quit"))
        co_return co_await quit();
    // CommandLine's report() turns any result besides "ok" and "not_signed_in" into exit status 1
    // and prints the message.
    co_return reply("unknown_verb", QStringLiteral("Unknown command: %1").arg(verb));
}

QCoro::Task<bool> ControlCommands::signedIn()
{
    AuthNotifier& auth = _services.authNotifierProvider();
    auto settled = sessionSettled(&auth);
    // The outcome of the wait is ignored on purpose of the next line: if the limit passes while
    // the session is still loading, the state isn't authenticated and the answer is no.
    co_await _services.clock().withTimeout(std::move(settled), sessionCheckLimit);
    co_return auth.currentState().status == AuthStatus::authenticated;
}

QByteArray ControlCommands::stateAnswer(const char* result, const QString& message, bool signedIn)
{
    nlohmann::ordered_json json{{"result", result}, {"message", message.toStdString()}, {"signed_in", signedIn}};
    // update() overwrites equal keys, so describe() must not use "result", "message" or
    // "signed_in".
    json.update(describe(_services.connectionManagerProvider().currentState()));
    return QByteArray::fromStdString(json.dump());
}

QCoro::Task<QByteArray> ControlCommands::status()
{
    const bool user = co_await signedIn();
    co_return stateAnswer("ok", QString(), user);
}

// Ends in one of three ways: not signed in, failed, or ok with the tunnel up. When the tunnel is
// already connected, both branches are skipped and the answer is ok at once.
QCoro::Task<QByteArray> ControlCommands::connect()
{
    if (!co_await signedIn())
        co_return reply("not_signed_in", QStringLiteral("No user is signed in to LumoraVPN: sign in in its window first."));
    ConnectionManager& manager = _services.connectionManagerProvider();
    if (onItsWay(manager.currentState().status)) {
        // Someone else's connect (the tray, auto-connect, a reconnect) decides the outcome.
        auto settled = connectionSettled(&manager);
        co_await _services.clock().withTimeout(std::move(settled), settleLimit);
    } else if (manager.currentState().status != TunnelStatus::connected) {
        const Result<void> connected = co_await _services.quickConnectToggleProvider().connect();
        if (connected.isFailure())
            co_return stateAnswer("failed", connected.error().message, true);
    }
    // Judges the state itself, whichever path led here: a wait that ran out of time or ended in a
    // disconnect is reported as a failure.
    if (manager.currentState().status != TunnelStatus::connected) {
        const std::optional<AppError>& error = manager.currentState().error;
        co_return stateAnswer("failed", error ? error->message : QStringLiteral("The connection did not come up."), true);
    }
    co_return stateAnswer("ok", QString(), true);
}

QCoro::Task<QByteArray> ControlCommands::disconnect()
{
    co_await _services.connectionManagerProvider().disconnect();
    co_return reply("ok", QStringLiteral("Disconnected."));
}

QByteArray ControlCommands::show()
{
    WindowManager& window = _services.windowManager();
    // Shown first, since a window hidden in the tray has to be visible before it can be restored
    // and given the focus.
    window.show();
    window.restore();
    window.focus();
    return reply("ok", QString());
}

// Waits for the disconnect before the end of the program is even scheduled, so the tunnel isn't
// left to the exit.
QCoro::Task<QByteArray> ControlCommands::quit()
{
    co_await _services.connectionManagerProvider().disconnect();
    // After the answer has left: the tray's "Salir" ends the program.
    DesktopIntegration* desktop = &_services.desktopIntegrationProvider();
    // A zero timer fires once control is back in the event loop. With desktop as its context, the
    // call is dropped if that object is destroyed first.
    QTimer::singleShot(0, desktop, [desktop] { desktop->startQuit(); });
    co_return reply("ok", QStringLiteral("LumoraVPN has quit."));
}

} // namespace lumora
