/*
 * Keeps one client's registry entry observed for a screen and reads the status, error and client
 * map it shows from that entry. Setting the services or the client id leads to follow(), which
 * swaps the observed entry and emits changed(), so the two can be set in either order. The same
 * entry supplies the record handed to the actions sheet.
 */
#include "features/management/presentation/client_detail_controller.h"

#include "core/di/service_container.h"
#include "core/router/app_router.h"
#include "core/utils/path_segment.h"
#include "features/management/data/managed_client_dto.h"
#include "features/management/presentation/client_actions_controller.h"
#include "features/management/presentation/managed_client_view.h"

namespace lumora {

ClientDetailController::~ClientDetailController()
{
    // Letting go of the source may empty it; a screen going away tells its view nothing more.
    blockSignals(true);
    if (_detail)
        _detail->release();
}

void ClientDetailController::setServices(ServiceContainer* services)
{
    if (services == _services)
        return;
    _services = services;
    follow();
}

void ClientDetailController::setClientId(const QString& clientId)
{
    if (clientId == _clientId)
        return;
    _clientId = clientId;
    follow();
}

void ClientDetailController::follow()
{
    if (_detail) {
        _detail->release();
        // An entry that lives on after release() would otherwise keep firing changed() here.
        disconnect(_detail, nullptr, this, nullptr);
        _detail = nullptr;
    }
    if (_services) {
        _detail = &_services->clientDetailProvider(_clientId);
        // Connected before observe(), so a change raised while observing starts is not missed.
        connect(_detail, &AsyncValue::changed, this, &ClientDetailController::changed);
        _detail->observe();
    }
    emit changed();
}

QVariantMap ClientDetailController::client() const
{
    // loaded() is false without an entry, which makes the dereference below valid.
    if (!loaded())
        return {};
    return managedClientView(_detail->value().value<ManagedClientDto>());
}

void ClientDetailController::retry()
{
    if (_detail)
        _detail->invalidate();
}

QString ClientDetailController::location() const
{
    // Must match the path that ManagementScreenController::openClient() pushes, because the
    // revocation callback compares it with the router's location.
    return QStringLiteral("/manage/client/") + pathSegment(_clientId);
}

void ClientDetailController::prepareActions(ClientActionsController* actions, bool closeOnRevoke)
{
    if (!actions || !loaded())
        return;
    actions->setServices(_services);
    actions->setClient(_detail->value());
    if (!closeOnRevoke)
        return;
    // The actions controller stores this callback and may run it after the screen is destroyed,
    // hence the QPointer.
    actions->setOnRevoked([self = QPointer<ClientDetailController>(this)] {
        // Only while this screen is still the one shown.
        if (self && self->_services && self->_services->appRouterProvider().location() == self->location())
            self->_services->appRouterProvider().pop();
    });
}

} // namespace lumora
