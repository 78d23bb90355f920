#pragma once

#include "features/connection/domain/connection_state.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumora {

class ConnectionManager;

// The current ConnectionState as the connection screens read it; follows the manager.
class ConnectionStateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registry entries come from services")
    // TunnelStatus name: "disconnected", "connecting", ...
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    // Connected, but only programs that follow the desktop's proxy setting are carried.
    Q_PROPERTY(bool proxyOnly READ proxyOnly NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(QString serverCountry READ serverCountry NOTIFY changed)
    // VpnProtocol name, empty when none.
    Q_PROPERTY(QString protocol READ protocol NOTIFY changed)
    Q_PROPERTY(QString pinnedProtocol READ pinnedProtocol NOTIFY changed)
    // Empty unless negotiating with a message.
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY changed)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY trafficChanged)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY trafficChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY trafficChanged)
    Q_PROPERTY(bool protocolSelectable READ protocolSelectable NOTIFY changed)
    // While false, trafficChanged is held back and sent once it turns true again; the connect
    // screen clears it while the window is hidden.
    Q_PROPERTY(bool trafficShown READ trafficShown WRITE setTrafficShown)
public:
    struct Traffic {
        QString download;
        QString upload;
        QString time;
        bool operator==(const Traffic&) const = default;
    };
    // Counters while connected with a sample, else "0 B", "0 B", "00:00".
    static Traffic trafficOf(const ConnectionState& state);
    // Connected with more than one profile to choose from.
    static bool protocolSelectableIn(const ConnectionState& state);

    explicit ConnectionStateModel(ConnectionManager* manager = nullptr, QObject* parent = nullptr);

    const ConnectionState& state() const { return _state; }
    // Shows a state without a manager behind it (the manager's next change replaces it).
    void show(const ConnectionState& state);

    QString status() const { return tunnelStatusName(_state.status); }
    bool connected() const { return _state.status == TunnelStatus::connected; }
    bool proxyOnly() const { return connected() && _state.proxyOnly; }
    QString serverName() const { return _state.serverName.value_or(QString()); }
    QString serverCountry() const { return _state.serverCountry.value_or(QString()); }
    QString protocol() const { return _state.protocol ? vpnProtocolName(*_state.protocol) : QString(); }
    QString pinnedProtocol() const { return _state.pinnedProtocol ? vpnProtocolName(*_state.pinnedProtocol) : QString(); }
    QString progressLine() const;
    QString downloadText() const { return trafficOf(_state).download; }
    QString uploadText() const { return trafficOf(_state).upload; }
    QString timeText() const { return trafficOf(_state).time; }
    bool protocolSelectable() const { return protocolSelectableIn(_state); }
    bool trafficShown() const { return _trafficShown; }
    void setTrafficShown(bool shown);

signals:
    // Everything but the traffic figures, which change every second while connected.
    void changed();
    void trafficChanged();

private:
    ConnectionState _state;
    bool _trafficShown = true;
    bool _trafficHeld = false;
};

} // namespace lumora
