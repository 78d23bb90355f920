/*
 * Shows the server list grouped by country and records the user's pick. The observed AsyncValue
 * reports a change, follow() regroups its servers, and the changed signal refreshes the rows the
 * view displays. A pick is looked up in those same groups and written to the two selection states.
 * Each observed source is released when it is replaced or when the controller goes away.
 */
#include "features/servers/presentation/server_list_controller.h"

#include "core/di/service_container.h"
#include "core/utils/app_format.h"

#include <QCoreApplication>

namespace lumora {

ServerListController::ServerListController(QObject* parent) : QObject(parent)
{
    // Connected in the constructor, ahead of outside listeners, so the rows are already up to date
    // when those hear of the change.
    connect(this, &ServerListController::changed, this, [this] { _groupsRows.show(groups()); });
}

ServerListController::~ServerListController()
{
    // Letting go of the source may empty it; a screen going away tells its view nothing more.
    blockSignals(true);
    if (_servers)
        _servers->release();
}

void ServerListController::setServices(QObject* services)
{
    auto* container = qobject_cast<ServiceContainer*>(services);
    if (!container)
        return;
    // The selection goes first because setting the list emits changed, and a listener may pick a
    // server right away.
    setSelection(&container->selectedServerIdProvider(), &container->selectedCountryProvider());
    setServerList(&container->serverListProvider());
}

void ServerListController::setServerList(AsyncValue* servers)
{
    // Setting the same source again must not observe it twice, as it is released only once.
    if (servers == _servers)
        return;
    if (_servers) {
        // Disconnecting first keeps a change caused by the release from reaching follow() through
        // the old source.
        disconnect(_servers, nullptr, this, nullptr);
        _servers->release();
    }
    _servers = servers;
    if (_servers) {
        // Connecting before observing means a change raised by observe() itself is not missed.
        connect(_servers, &AsyncValue::changed, this, &ServerListController::follow);
        _servers->observe();
    }
    // Takes over the state the new source already has, or clears the list when there is none.
    follow();
}

void ServerListController::setSelection(StringState* serverId, StringState* country)
{
    _selectedServerId = serverId;
    _selectedCountry = country;
}

void ServerListController::follow()
{
    const bool hasData = _servers && _servers->status() == AsyncValue::Data;
    // Any status other than Data, or no source at all, leaves no groups, so servers from an
    // earlier load are not kept on show.
    _groups = hasData ? groupByCountry(_servers->value().value<QList<ServerDto>>()) : QList<ServerGroup>();
    emit changed();
}

QString ServerListController::errorMessage() const
{
    return _servers && _servers->error() ? _servers->error()->message : QString();
}

QVariantList ServerListController::groups() const
{
    QVariantList groups;
    for (const ServerGroup& group : _groups) {
        QVariantList cards;
        for (const ServerDto& server : group.servers) {
            cards << QVariantMap{
                {QStringLiteral("id"), server.id},
                {QStringLiteral("name"), server.name},
                {QStringLiteral("city"), server.city},
                {QStringLiteral("flag"), flagEmoji(server.countryCode)},
                {QStringLiteral("premium"), server.isPremium},
                {QStringLiteral("latency"),
                 server.latencyEstimateMs ? AppFormat::latency(*server.latencyEstimateMs) : QString()},
                {QStringLiteral("online"), server.isOnline()},
                {QStringLiteral("load"), AppFormat::serverLoad(server.loadPercent)},
                {QStringLiteral("loadColor"), loadColor(server.loadPercent)},
            };
        }
        groups << QVariantMap{{QStringLiteral("countryName"), group.countryName}, {QStringLiteral("servers"), cards}};
    }
    return groups;
}

QList<ServerGroup> ServerListController::groupByCountry(const QList<ServerDto>& servers)
{
    // Groups appear in the order their country is first met, and servers keep their order within
    // them: Spain, France, Spain gives Spain with two servers, then France with one.
    QList<ServerGroup> groups;
    for (const ServerDto& server : servers) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ServerGroup& g) { return g.countryName == server.countryName; });
        // Inserting can move the list's storage, so the iterator is replaced by the one insert
        // returns.
        if (group == groups.end())
            group = groups.insert(groups.end(), ServerGroup{server.countryName, {}});
        group->servers.append(server);
    }
    return groups;
}

QString ServerListController::flagEmoji(const QString& countryCode)
{
    const QString code = countryCode.toUpper();
    if (code.size() != 2)
        return {};
    QString flag;
    for (const QChar letter : code) {
        // Shifts a letter to its regional indicator symbol: "es" becomes "ES", and E (69) gives
        // 127466, U+1F1EA. Two such symbols in a row are drawn as a flag.
        const char32_t symbol = char32_t(letter.unicode()) + 127397;
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

QColor ServerListController::loadColor(double loadPercent)
{
    // The limits belong to the higher band: 49.9 is green, 50 is amber, 80 is red.
    if (loadPercent < 50)
        return QColor(0x4C, 0xAF, 0x50);
    if (loadPercent < 80)
        return QColor(0xFF, 0xC1, 0x07);
    return QColor(0xE5, 0x39, 0x35);
}

void ServerListController::refresh()
{
    // The reloaded list arrives later through the source's changed signal and follow().
    if (_servers)
        _servers->invalidate();
}

void ServerListController::select(const QString& serverId)
{
    for (const ServerGroup& group : _groups) {
        for (const ServerDto& server : group.servers) {
            if (server.id != serverId)
                continue;
            // An offline server ends the search with the selection untouched and no message; an
            // unknown id has the same outcome.
            if (!server.isOnline())
                return;
            if (_selectedServerId)
                _selectedServerId->set(server.id);
            if (_selectedCountry)
                _selectedCountry->set(server.countryCode);
            // Sent after both states are set, so a listener that reads them finds the new server.
            emit picked(QCoreApplication::translate("ServerListScreen", "Server: %1").arg(server.name));
            return;
        }
    }
}

} // namespace lumora
