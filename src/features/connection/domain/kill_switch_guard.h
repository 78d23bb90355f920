#pragma once

#include "core/platform/kill_switch.h"
#include "features/connection/domain/connection_state.h"
#include "core/utils/task_scope.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace lumora {

class ConnectionManager;

// Keeps the platform's block in place while the kill switch is on and the user wants to be
// connected: from Connect through negotiating, connected and every reconnect or transport
// switch, until a deliberate disconnect, the switch turned off, sign-out or quit. The block lets
// through the transports about to be tried and the backend, resolved before blocking. One change
// of the block runs at a time; the latest wish wins.
class KillSwitchGuard final : public QObject {
    Q_OBJECT
public:
    // `backendHost`/`backendPort`: the API's origin, whose addresses stay reachable while blocked.
    KillSwitchGuard(KillSwitch& killSwitch, ConnectionManager& manager, QString backendHost, quint16 backendPort,
                    QObject* parent = nullptr);

    void setEnabled(bool enabled);
    void setAllowLocalNetwork(bool allowed);
    // The transports' servers the next connection will try (a name or an address each);
    // completes once they pass the block, when one is wanted.
    QCoro::Task<> allowTransports(QList<KillSwitchEndpoint> servers);
    // Sign-out, quit and the user's own choice: the block goes, an earlier run's too.
    QCoro::Task<> release();
    // At start: a block an earlier run left in place (it died while blocking) is reported as
    // ours, to be resumed by connecting or released by the user.
    QCoro::Task<> adoptLeftover();

    // Whether a block is in place (as far as this program knows).
    bool blocking() const { return _blocked; }
    // Whether the user is meant to be connected now; the block's other condition.
    bool wantsConnection() const { return _wantsConnection; }

signals:
    void blockingChanged(bool blocking);
    // A change of the block has run to its end.
    void settled();

private:
    void onState(const ConnectionState& state);
    bool wanted() const { return _enabled && _wantsConnection; }
    // Brings the platform's block to what is wanted now, again until nothing changed meanwhile.
    QCoro::Task<> converge();
    QCoro::Task<KillSwitchPolicy> policy();
    // Literal addresses of `host`, remembered: names cannot be looked up once blocked.
    QCoro::Task<QStringList> addressesOf(QString host);
    void setBlocked(bool blocked);

    KillSwitch& _killSwitch;
    QString _backendHost;
    quint16 _backendPort;
    bool _enabled = false;
    bool _allowLocalNetwork = false;
    bool _wantsConnection = false;
    QList<KillSwitchEndpoint> _servers;
    QHash<QString, QStringList> _resolved;
    // What the platform was last given; nullopt: released.
    std::optional<KillSwitchPolicy> _applied;
    bool _blocked = false;
    // The block in place is an earlier run's, kept until the user connects or releases it.
    bool _leftover = false;
    bool _converging = false;
    bool _dirty = false;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
