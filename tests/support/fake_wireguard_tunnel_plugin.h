/*
 * Stands in for the tunnel plugin by storing what each call hands over and bringing up no tunnel.
 * Starting and stopping emit no stage by themselves, so a test sets any failure text first, lets
 * the engine call in, then drives it on with report().
 */
#pragma once

#include "core/platform/wireguard_tunnel_plugin.h"

#include <QStringList>

#include <optional>
#include <stdexcept>

namespace lumora::test {

// Records the engine's requests; the test reports the stages.
class FakeWireGuardTunnelPlugin final : public WireGuardTunnelPlugin {
public:
    // Stays in force for every later call until emptied; a refused call is not recorded.
    QString initializeFailure; // raised by initialize when set
    QString startFailure;      // raised by startTunnel when set
    std::optional<WireGuardTransfer> counters;

    QStringList initialized;
    struct Start {
        QString serverAddress;
        QString configText;
        QString providerBundleId;
        // Empty for a plain start, so a test can tell which of the two start methods ran.
        std::optional<AmneziaWgObfuscation> obfuscation;
    };
    QList<Start> starts;
    int stops = 0;
    // Empty until the first call, which keeps "never told" apart from false.
    std::optional<bool> allowLocalNetwork; // the last "Permitir red local" handed over

    QCoro::Task<> initialize(QString interfaceName) override
    {
        // Thrown inside a coroutine, so the caller meets it when awaiting the task, not at the
        // call.
        if (!initializeFailure.isEmpty())
            throw std::runtime_error(initializeFailure.toStdString());
        initialized << interfaceName;
        // Makes this body a coroutine, as nothing in it is awaited.
        co_return;
    }
    QCoro::Task<> startTunnel(QString serverAddress, QString configText, QString providerBundleId) override
    {
        if (!startFailure.isEmpty())
            throw std::runtime_error(startFailure.toStdString());
        starts << Start{serverAddress, configText, providerBundleId};
        co_return;
    }
    QCoro::Task<> startObfuscatedTunnel(QString serverAddress, QString configText,
                                        AmneziaWgObfuscation obfuscation) override
    {
        if (!startFailure.isEmpty())
            throw std::runtime_error(startFailure.toStdString());
        starts << Start{serverAddress, configText, {}, obfuscation};
        co_return;
    }
    QCoro::Task<> stopTunnel() override
    {
        ++stops;
        co_return;
    }
    QCoro::Task<std::optional<WireGuardTransfer>> transfer() override { co_return counters; }
    void setAllowLocalNetwork(bool allowed) override { allowLocalNetwork = allowed; }

    void report(WireGuardStage stage) { emit stageReported(stage); }
};

} // namespace lumora::test
