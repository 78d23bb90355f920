/*
 * Stands in for a real tunnel by playing prepared outcomes to the code above it. A connect records
 * its config, takes the next outcome and turns it into status signals and a result. A hanging
 * connect parks on a shared Race until finishHanging settles it; disconnect does this before it
 * emits statuses of its own. The last status emitted decides whether readTraffic gives a reading.
 */
#include "scripted_tunnel_engine.h"

#include <QCoroSignal>

#include <stdexcept>

namespace lumora::test {

QCoro::Task<Result<void>> ScriptedTunnelEngine::setProtocol(VpnProtocol protocol)
{
    protocolsSet << protocol;
    co_return Success();
}

QCoro::Task<Result<void>> ScriptedTunnelEngine::connect(TunnelConfig config)
{
    connects << config;
    if (onConnect)
        onConnect();
    // Read after onConnect has run, so that callback can still choose this very connect's outcome.
    const Outcome outcome = script.empty() ? Outcome::succeed : script.front();
    if (!script.empty())
        script.pop_front();
    emitStatus(TunnelStatus::connecting);
    const AppError failed{QStringLiteral("TUNNEL_CONNECT_FAILED"), QStringLiteral("No se pudo establecer el túnel"), {}};
    switch (outcome) {
    case Outcome::succeed:
        emitStatus(TunnelStatus::connected);
        co_return Success();
    case Outcome::fail:
        emitStatus(TunnelStatus::failed);
        co_return Failure{failed};
    case Outcome::hang: {
        // The coroutine's own reference keeps the Race alive behind the awaiter's raw pointer once
        // finishHanging has emptied the list.
        auto hanging = std::make_shared<Race<bool>>();
        _hanging.push_back(hanging);
        const std::optional<bool> succeeded = co_await Race<bool>::Awaiter{hanging.get()};
        if (succeeded.value_or(false)) {
            emitStatus(TunnelStatus::connected);
            co_return Success();
        }
        // No status goes out here: after a disconnect, that call emits its own.
        co_return Failure{failed};
    }
    }
    co_return Failure{failed};
}

void ScriptedTunnelEngine::finishHanging(bool succeeded)
{
    // The list is emptied first, so a woken caller that connects again and hangs adds to a fresh
    // list, not the one being walked.
    for (const auto& hanging : std::exchange(_hanging, {}))
        hanging->settle(succeeded);
}

QCoro::Task<> ScriptedTunnelEngine::disconnect()
{
    ++disconnects;
    finishHanging(false);
    // Thrown once hanging connects are released but before any signal, so `status` keeps its
    // former value.
    if (throwOnDisconnect)
        throw std::runtime_error("engine refused to stop");
    emitStatus(TunnelStatus::disconnecting);
    emitStatus(TunnelStatus::disconnected);
    co_return;
}

QCoro::Task<std::optional<TrafficReading>> ScriptedTunnelEngine::readTraffic()
{
    ++reads;
    if (status != TunnelStatus::connected)
        co_return std::nullopt;
    co_return TrafficReading{.received = received};
}

QCoro::Task<bool> ScriptedTunnelEngine::probeTraffic()
{
    ++probes;
    // With nextProbeAnswers {false}, probeAnswers true and received 0, the first probe leaves 0
    // and the second makes it 100.
    bool answer = probeAnswers;
    if (!nextProbeAnswers.empty()) {
        answer = nextProbeAnswers.front();
        nextProbeAnswers.pop_front();
    }
    // An answered probe is traffic the counter sees too.
    if (answer)
        received += 100;
    co_return answer;
}

QCoro::Task<> ScriptedTunnelEngine::refreshPath()
{
    ++pathRefreshes;
    co_return;
}

void ScriptedTunnelEngine::emitStatus(TunnelStatus s)
{
    status = s;
    emit statusChanged(s);
}

} // namespace lumora::test
