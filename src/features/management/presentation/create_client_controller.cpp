#include "features/management/presentation/create_client_controller.h"

#include "core/di/service_container.h"
#include "features/management/domain/management_repository.h"
#include "features/management/presentation/plan_option.h"

namespace lumora {

QStringList CreateClientController::optionLabels() const
{
    QStringList labels;
    for (const PlanOption& option : PlanOption::all())
        labels << option.label;
    return labels;
}

void CreateClientController::select(int index)
{
    // Keeps the selected index valid for the at() call in submit().
    if (index < 0 || index >= PlanOption::all().size() || index == _selectedIndex)
        return;
    _selectedIndex = index;
    emit changed();
}

void CreateClientController::submit()
{
    if (_submitting || !_services)
        return;
    const QString name = _name.trimmed();
    if (name.isEmpty()) {
        emit errorMessage(QStringLiteral("Introduce un nombre para el cliente."));
        return;
    }
    _submitting = true;
    emit changed();
    const PlanOption& option = PlanOption::all().at(_selectedIndex);
    _tasks.start(run(this, _services, name, option.slug, option.capGb));
}

// Static, with its strings taken by value, so nothing it uses across the await depends on the
// controller still existing.
QCoro::Task<> CreateClientController::run(QPointer<CreateClientController> self, ServiceContainer* services,
                                          QString name, QString slug, qint64 capGb)
{
    const Result<CreateVoucherResultDto> result =
        co_await services->managementRepositoryProvider().createClient(name, slug, capGb);
    // The sheet may be destroyed or hidden during the request, so this check precedes every use of
    // self.
    if (!self || !self->_shown)
        co_return;
    self->_submitting = false;
    emit self->changed();
    if (result.isSuccess())
        emit self->created(QVariant::fromValue(result.data()));
    else
        emit self->errorMessage(result.error().message);
}

} // namespace lumora
