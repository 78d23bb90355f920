#pragma once

#include "core/utils/cancel_token.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/utils/clock.h"
#include "core/utils/task_scope.h"
#include "features/connection/data/connection_profile.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

namespace lumora {

class SecureKeyStorage;
class TunnelEngineResolver;

// Turns the backend's transport profiles into one working tunnel, best first, and keeps trying
// better transports while a worse one carries the connection.
class MultiTransportNegotiator final : public QObject {
    Q_OBJECT
public:
    // Handed the better profile, already connected; the receiver takes it over.
    using UpgradeCallback = std::function<void(ConnectionProfile)>;

    static constexpr milliseconds attemptLimit{12'000};
    static constexpr milliseconds firstUpgradeInterval{900'000};
    static constexpr milliseconds longestUpgradeInterval{3'600'000};

    MultiTransportNegotiator(TunnelEngineResolver& resolver, SecureKeyStorage& keys, Clock& clock,
                             QObject* parent = nullptr);
    ~MultiTransportNegotiator() override;

    // A cancelled negotiation starts no further attempt and takes down the engine it was trying.
    QCoro::Task<Result<ConnectionProfile>> negotiate(QList<ConnectionProfile> profiles, CancelToken cancel = {});
    QCoro::Task<Result<ConnectionProfile>> tryUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active,
                                                      CancelToken cancel = {});

    void startUpgradeLoop(QList<ConnectionProfile> profiles, ConnectionProfile active, UpgradeCallback onUpgraded);
    // Also cancels an attempt already running: it takes its engine down and schedules nothing.
    void stopUpgradeLoop();
    bool upgradePending() const { return _upgradeTimer.isActive(); }
    milliseconds upgradeInterval() const { return _upgradeInterval; }

    static milliseconds nextBackoff(milliseconds interval);

    // True while an attempt runs on the engine, from its connect to the teardown of a failure:
    // what the engine reports then belongs to the attempt, not to the connection.
    bool isTrying(const TunnelEngine* engine) const { return _trials.value(engine) > 0; }

signals:
    void negotiationMessage(const QString& text);
    // An upgrade attempt failed and took its engine down. On the engine shared by wireguard
    // and amneziaWg that is also the tunnel the attempt replaced.
    void trialTornDown(lumora::TunnelEngine* engine);

private:
    struct Attempt;
    class Trial;
    QCoro::Task<Attempt> attempt(TunnelEngine* engine, ConnectionProfile profile, CancelToken cancel);
    void scheduleUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active, UpgradeCallback onUpgraded);
    QCoro::Task<> runUpgrade(QList<ConnectionProfile> profiles, ConnectionProfile active, UpgradeCallback onUpgraded,
                             CancelToken loop);

    TunnelEngineResolver& _resolver;
    SecureKeyStorage& _keys;
    Clock& _clock;
    milliseconds _upgradeInterval = firstUpgradeInterval;
    ScopedTimer _upgradeTimer;
    QHash<const TunnelEngine*, int> _trials;
    // The upgrade attempt under way, if any.
    TaskScope _upgrades;
};

} // namespace lumora
