#pragma once

#include "core/di/async_value.h"
#include "core/di/string_state.h"
#include "features/servers/data/server_dto.h"
#include "shared/keyed_list_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// Servers of one country, in the order the backend sent them.
struct ServerGroup {
    QString countryName;
    QList<ServerDto> servers;

    bool operator==(const ServerGroup&) const = default;
};

// The server list: the servers grouped by country, and the pick for the next connect.
class ServerListController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The registry; sets the list and the pick's state values from it.
    Q_PROPERTY(QObject* registry WRITE setServices)
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // One entry per country: {countryName, servers: [card data]}.
    Q_PROPERTY(lumora::KeyedListModel* groups READ groupsRows CONSTANT)
public:
    explicit ServerListController(QObject* parent = nullptr);
    ~ServerListController() override;

    void setServices(QObject* services);
    // Observes `servers` (a QList<ServerDto>) for as long as this screen lives.
    void setServerList(AsyncValue* servers);
    void setSelection(StringState* serverId, StringState* country);

    // A discarded list shows the loading state until it is fetched again.
    int status() const { return _servers && !_servers->refreshing() ? _servers->status() : AsyncValue::Loading; }
    QString errorMessage() const;
    bool empty() const { return _groups.isEmpty(); }
    QVariantList groups() const;
    KeyedListModel* groupsRows() { return &_groupsRows; }
    const QList<ServerGroup>& serverGroups() const { return _groups; }

    // Groups keep the order in which their country first appears; no other sorting.
    static QList<ServerGroup> groupByCountry(const QList<ServerDto>& servers);
    // The two regional-indicator symbols of a two-letter code; empty for any other length.
    static QString flagEmoji(const QString& countryCode);
    static QColor loadColor(double loadPercent);

    // The refresh button and the error view's retry.
    Q_INVOKABLE void refresh();
    // A tap on the card of `serverId`; offline servers cannot be picked.
    Q_INVOKABLE void select(const QString& serverId);

signals:
    void changed();
    void picked(const QString& message);

private:
    void follow();

    QPointer<AsyncValue> _servers;
    QPointer<StringState> _selectedServerId;
    QPointer<StringState> _selectedCountry;
    QList<ServerGroup> _groups;
    // groups() as rows that keep their identity, refreshed on every change.
    KeyedListModel _groupsRows{QStringLiteral("countryName"), this};
};

} // namespace lumora
