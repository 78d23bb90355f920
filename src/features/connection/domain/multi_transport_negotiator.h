#pragma once

#include "core/utils/clock.h"
#include "features/connection/data/connection_profile.h"

#include <QList>
#include <QObject>

#include <functional>

namespace lumora {

class SecureKeyStorage;
class TunnelEngine;
class TunnelEngineResolver;

// Turns the backend's transport profiles into one working tunnel, best first, and keeps trying
// better transports while a worse one carries the connection.
class MultiTransportNegotiator final : public QObject {
    Q_OBJECT
public:
    using UpgradeCallback = std::function<QCoro::Task<>(ConnectionProfile)>;

    static constexpr milliseconds attemptLimit{12'000};
    static constexpr milliseconds firstUpgradeInterval{900'000};
    static constexpr milliseconds longestUpgradeInterval{3'600'000};

    MultiTransportNegotiator(TunnelEngineResolver& resolver, SecureKeyStorage& keys, Clock& clock,
                             QObject* parent = nullptr);
    ~MultiTransportNegotiator() override;

    QCoro::Task<Result<ConnectionProfile>> negotiate(QList<ConnectionProfile> profiles);
    QCoro::Task<Result<ConnectionProfile>> tryUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active);

    void startUpgradeLoop(QList<ConnectionProfile> profiles, ConnectionProfile active, UpgradeCallback onUpgraded);
    // Also makes an attempt already running drop its outcome and schedule nothing.
    void stopUpgradeLoop();
    bool upgradePending() const { return _upgradeTimer.isActive(); }
    milliseconds upgradeInterval() const { return _upgradeInterval; }

    static milliseconds nextBackoff(milliseconds interval);

signals:
    void negotiationMessage(const QString& text);

private:
    struct Attempt;
    QCoro::Task<Attempt> attempt(ConnectionProfile profile);
    void scheduleUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active, UpgradeCallback onUpgraded);
    QCoro::Task<> runUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active, UpgradeCallback onUpgraded,
                             quint64 loop);

    TunnelEngineResolver& _resolver;
    SecureKeyStorage& _keys;
    Clock& _clock;
    milliseconds _upgradeInterval = firstUpgradeInterval;
    ScopedTimer _upgradeTimer;
    quint64 _loop = 0;
};

} // namespace lumora
