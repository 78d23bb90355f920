#pragma once

#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

namespace lumora {

class AuthNotifier;
class BoolState;
class Connectivity;
class ConnectionManager;
class QuickConnect;

// The "Auto-connect" switch at work. While it is on and a user is signed in, the client connects
// by itself when the program starts (once the stored session is confirmed) and whenever the
// machine joins a Wi-Fi network, unless a connection is up or on its way. Nothing else starts a
// connection, so a disconnect by the user stands until the next network change.
class AutoConnect final : public QObject {
    Q_OBJECT
public:
    AutoConnect(BoolState& setting, AuthNotifier& auth, ConnectionManager& manager, Connectivity& connectivity,
                QuickConnect& quickConnect, QObject* parent = nullptr);

    // The program has started: connect once `recovery` (the clean-up of an earlier run's tunnel,
    // which would take down one brought up before it ends) and the session check are done, then
    // follow the network.
    void start(QCoro::Task<> recovery);

private:
    QCoro::Task<> startAfter(QCoro::Task<> recovery);
    void onConnectivity(const QStringList& kinds);
    void connectIfWanted();

    BoolState& _setting;
    AuthNotifier& _auth;
    ConnectionManager& _manager;
    Connectivity& _connectivity;
    QuickConnect& _quickConnect;
    QMetaObject::Connection _sessionCheck;
    bool _onWifi = false;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
