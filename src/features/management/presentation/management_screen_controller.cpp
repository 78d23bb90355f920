/*
 * Drives the client management tab from two shared registry entries, the overview and the search
 * text. Changes in either entry, or in the user's role, arrive as one changed() signal, which
 * rebuilds the tile and client rows and makes the bound properties reread. Actions go the other
 * way: they invalidate the overview, set the search text or push a route, and the view follows
 * from the resulting signals.
 */
#include "features/management/presentation/management_screen_controller.h"

#include "core/di/service_container.h"
#include "core/di/string_state.h"
#include "core/router/app_router.h"
#include "core/utils/path_segment.h"
#include "features/management/data/create_voucher_result_dto.h"
#include "features/management/data/management_overview_dto.h"
#include "features/management/presentation/client_actions_controller.h"
#include "features/management/presentation/managed_client_view.h"

#include <cmath>

namespace lumora {

ManagementScreenController::ManagementScreenController(QObject* parent) : QObject(parent)
{
    // The two row models are constant properties, so the view is never told to reread them; their
    // new contents have to be pushed in here.
    connect(this, &ManagementScreenController::changed, this, [this] { _tilesRows.show(tiles()); _clientsRows.show(clients()); });
}

ManagementScreenController::~ManagementScreenController()
{
    // Letting go of the source may empty it; a screen going away tells its view nothing more.
    blockSignals(true);
    if (_overview)
        _overview->release();
    // The search text lives only as long as the screen that edits it.
    if (_search)
        _search->clear();
}

QString ManagementScreenController::titleFor(UserRole role)
{
    return role == UserRole::admin ? QStringLiteral("Gestión") : QStringLiteral("Mis clientes");
}

QList<ManagedClientDto> ManagementScreenController::filter(const QList<ManagedClientDto>& clients,
                                                           const QString& search)
{
    // Trimming only decides whether there is a search at all. With "ana " the trailing space still
    // counts, so "Ana Ruiz" matches and "Ana" does not.
    if (search.trimmed().isEmpty())
        return clients;
    const QString needle = search.toLower();
    QList<ManagedClientDto> found;
    for (const ManagedClientDto& client : clients) {
        if (client.displayName.toLower().contains(needle))
            found.append(client);
    }
    return found;
}

QString ManagementScreenController::emptyTextFor(const QString& search)
{
    // The same blank test as in filter(): a search of spaces hides nobody, so an empty list then
    // means there are no clients.
    if (search.trimmed().isEmpty())
        return QStringLiteral("Aún no tienes clientes.");
    return QStringLiteral("Sin resultados para \"") + search + QStringLiteral("\".");
}

void ManagementScreenController::setServices(ServiceContainer* services)
{
    if (services == _services)
        return;
    // The old entry is released and disconnected before the pointers are replaced; afterwards
    // there would be no way to reach it, and its observation would stay open.
    if (_overview) {
        _overview->release();
        disconnect(_overview, nullptr, this, nullptr);
    }
    if (_services)
        disconnect(_services, nullptr, this, nullptr);
    _services = services;
    _overview = nullptr;
    _search = nullptr;
    if (_services) {
        _overview = &_services->managementOverviewProvider();
        _search = &_services->managementSearchProvider();
        // All three sources are connected before observe(), so a change raised while observing
        // starts already updates the rows.
        connect(_overview, &AsyncValue::changed, this, &ManagementScreenController::changed);
        connect(_search, &StringState::changed, this, &ManagementScreenController::changed);
        connect(_services, &ServiceContainer::userRoleChanged, this, &ManagementScreenController::changed);
        _overview->observe();
    }
    // Services have their own signal, so a data change does not make bindings on the services
    // property run again.
    emit servicesChanged();
    emit changed();
}

QString ManagementScreenController::title() const
{
    // Without services the role is taken as a plain user's, giving the non-admin title.
    return titleFor(_services ? _services->userRoleProvider() : UserRole::user);
}

bool ManagementScreenController::showsScope() const
{
    return _services && _services->userRoleProvider() == UserRole::admin && status() == AsyncValue::Data;
}

QString ManagementScreenController::scopeLabel() const
{
    if (!_overview || _overview->status() != AsyncValue::Data)
        return {};
    return _overview->value().value<ManagementOverviewDto>().scopeLabel;
}

AsyncValue::Status ManagementScreenController::status() const
{
    return _overview ? _overview->shownStatus() : AsyncValue::Loading;
}

QString ManagementScreenController::errorMessage() const
{
    return _overview ? _overview->errorMessage() : QString();
}

QVariantList ManagementScreenController::tiles() const
{
    // Status is Loading while there is no overview, so passing this check also proves the pointer
    // is set.
    if (status() != AsyncValue::Data)
        return {};
    const ManagementSummaryDto summary = _overview->value().value<ManagementOverviewDto>().summary;
    // Captions are decoded as UTF-8 because "En línea" is not ASCII. The caption is also the key
    // of the tile rows, so each tile needs a different one.
    const auto tile = [](const char* icon, const QString& value, const char* caption) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("caption"), QString::fromUtf8(caption)}};
    };
    // Whole gigabytes, halves away from zero.
    const QString consumption = QString::number(qint64(std::round(summary.totalGbUsed))) + QStringLiteral(" GB");
    return {tile("people", QString::number(summary.totalClients), "Clientes"),
            tile("wifi", QString::number(summary.onlineNow), "En línea"),
            tile("data_usage", consumption, "Consumo")};
}

QString ManagementScreenController::searchText() const
{
    return _search ? _search->value() : QString();
}

void ManagementScreenController::setSearchText(const QString& text)
{
    // Emits nothing itself; changed() follows from the search entry's own signal, connected in
    // setServices().
    if (_search)
        _search->set(text);
}

QList<ManagedClientDto> ManagementScreenController::allClients() const
{
    if (status() != AsyncValue::Data)
        return {};
    return _overview->value().value<ManagementOverviewDto>().clients;
}

QVariantList ManagementScreenController::clients() const
{
    QVariantList views;
    // Filtering runs on the records, before the views are built, so hidden clients cost no
    // formatting.
    for (const ManagedClientDto& client : filter(allClients(), searchText()))
        views.append(managedClientView(client));
    return views;
}

QString ManagementScreenController::emptyText() const
{
    return emptyTextFor(searchText());
}

void ManagementScreenController::refresh()
{
    if (_overview)
        _overview->invalidate();
}

void ManagementScreenController::openClient(const QString& clientId)
{
    // ClientDetailController::location() rebuilds this path to recognise its own screen, so prefix
    // and encoding must stay the same in both places.
    if (_services)
        _services->appRouterProvider().push(QStringLiteral("/manage/client/") + pathSegment(clientId));
}

void ManagementScreenController::prepareActions(ClientActionsController* actions, const QVariant& client) const
{
    if (!actions)
        return;
    actions->setServices(_services);
    actions->setClient(client);
}

void ManagementScreenController::finishCreate(const QVariant& result)
{
    // A dismissed sheet passes nothing. Without the type check, value() would return a
    // default-constructed result and an invitation would be requested for a client that was not
    // created.
    if (result.metaType() != QMetaType::fromType<CreateVoucherResultDto>())
        return;
    const auto created = result.value<CreateVoucherResultDto>();
    // The overview is fetched again first, so the new client can load while the invitation is
    // open.
    refresh();
    emit invitationRequested(created.planName, created.code, QVariant::fromValue(created.durationDays));
}

} // namespace lumora
