#include "features/management/presentation/client_actions_controller.h"

#include "core/di/async_value.h"
#include "core/di/service_container.h"
#include "features/management/domain/management_repository.h"

#include <QRegularExpression>

namespace lumora {

ClientActionsController::LimitInput ClientActionsController::parseLimit(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Empty input is valid and means no limit, which is different from an invalid entry.
    if (trimmed.isEmpty())
        return {true, std::nullopt};
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // The pattern admits just an optional sign and ASCII digits, and ok stays false if it does not
    // match or the number overflows. So " +50 " gives 50, while "1.5", "20 GB", "0" and "-5" are
    // rejected.
    const qint64 value = wholeNumber.match(trimmed).hasMatch() ? trimmed.toLongLong(&ok) : 0;
    if (!ok || value <= 0)
        return {false, std::nullopt};
    return {true, value};
}

void ClientActionsController::setServices(ServiceContainer* services)
{
    _services = services;
    emit changed();
}

QVariant ClientActionsController::client() const
{
    return _client ? QVariant::fromValue(*_client) : QVariant();
}

void ClientActionsController::setClient(const QVariant& client)
{
    // Needs exactly a ManagedClientDto; any other value, including an empty variant, clears the
    // client.
    if (client.metaType() == QMetaType::fromType<ManagedClientDto>())
        _client = client.value<ManagedClientDto>();
    else
        _client.reset();
    emit changed();
}

QVariant ClientActionsController::planName() const
{
    return _client && _client->planName ? QVariant(*_client->planName) : QVariant();
}

QString ClientActionsController::limitSubtitle() const
{
    if (!_client || !_client->usage.dataCapGb)
        return QStringLiteral("Sin límite");
    return QString::number(*_client->usage.dataCapGb) + QStringLiteral(" GB / mes");
}

QString ClientActionsController::limitText() const
{
    return _client && _client->usage.dataCapGb ? QString::number(*_client->usage.dataCapGb) : QString();
}

QString ClientActionsController::revokeQuestion() const
{
    return QStringLiteral("¿Revocar el acceso de ") + displayName() +
           QStringLiteral("? No podrá conectarse hasta recibir un nuevo código.");
}

void ClientActionsController::rename(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || !_client || !_services || _busy)
        return;
    _busy = true;
    _tasks.start(runChange(this, _services, _services->managementRepositoryProvider().renameClient(_client->id, name),
                    _client->id, QStringLiteral("Cliente renombrado")));
}

void ClientActionsController::setLimit(const QString& text)
{
    if (!_client || !_services || _busy)
        return;
    const LimitInput input = parseLimit(text);
    if (!input.valid) {
        if (stillShown())
            emit errorMessage(QStringLiteral("Introduce un número válido de GB."));
        return;
    }
    _busy = true;
    _tasks.start(runChange(this, _services,
                    _services->managementRepositoryProvider().setDataLimit(_client->id, input.capGb), _client->id,
                    QStringLiteral("Límite actualizado")));
}

QCoro::Task<> ClientActionsController::runChange(QPointer<ClientActionsController> self, ServiceContainer* services,
                                                 QCoro::Task<Result<ManagedClientDto>> request, QString clientId,
                                                 QString successText)
{
    // The controller may be destroyed during this wait, so self is tested again before each use
    // below.
    const Result<ManagedClientDto> result = co_await std::move(request);
    if (self)
        self->_busy = false;
    if (result.isSuccess()) {
        // Done even if the controller is gone, since the backend has already changed. The services
        // pointer is not guarded and must outlive the request.
        services->managementOverviewProvider().invalidate();
        services->clientDetailProvider(clientId).invalidate();
        if (self && self->stillShown()) {
            emit self->closeRequested();
            // A handler of closeRequested may delete the controller, hence the second test.
            if (self)
                emit self->successMessage(successText);
        }
    } else if (self && self->stillShown()) {
        emit self->errorMessage(result.error().message);
    }
}

void ClientActionsController::revoke()
{
    if (!_client || !_services || _busy)
        return;
    _busy = true;
    _tasks.start(runRevoke(this, _services, _client->id, _onRevoked));
}

QCoro::Task<> ClientActionsController::runRevoke(QPointer<ClientActionsController> self, ServiceContainer* services,
                                                 QString clientId, std::function<void()> onRevoked)
{
    const Result<void> result = co_await services->managementRepositoryProvider().revokeClient(clientId);
    if (self)
        self->_busy = false;
    if (result.isFailure()) {
        if (self && self->stillShown())
            emit self->errorMessage(result.error().message);
        // A failed revoke leaves the cached overview alone and does not run the callback.
        co_return;
    }
    services->managementOverviewProvider().invalidate();
    if (self && self->stillShown()) {
        emit self->closeRequested();
        if (self)
            emit self->successMessage(QStringLiteral("Acceso revocado"));
    }
    // Runs last, after the signals and whether or not the controller still exists; calling an
    // empty std::function would throw.
    if (onRevoked)
        onRevoked();
}

} // namespace lumora
