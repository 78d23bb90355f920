#include "features/devices/presentation/devices_controller.h"

#include "core/di/service_container.h"
#include "features/devices/domain/device_repository.h"

#include <QCoreApplication>

namespace lumora {

DevicesController::DevicesController(QObject* parent) : QObject(parent)
{
    // Connected first, so the rows are already updated when directly connected outside listeners
    // receive the signal.
    connect(this, &DevicesController::changed, this, [this] { _devicesRows.show(devices()); });
}

DevicesController::~DevicesController()
{
    // Letting go of the source may empty it; a screen going away tells its view nothing more.
    blockSignals(true);
    if (_devices)
        _devices->release();
}

void DevicesController::setServices(QObject* services)
{
    auto* container = qobject_cast<ServiceContainer*>(services);
    // A null or differently typed object leaves the current repository and list in place.
    if (!container)
        return;
    setRepository(&container->deviceRepositoryProvider());
    setDeviceList(&container->devicesProvider());
}

void DevicesController::setDeviceList(AsyncValue* devices)
{
    // Returning on the same pointer keeps observe() and release() paired, one each per source.
    if (devices == _devices)
        return;
    if (_devices) {
        disconnect(_devices, nullptr, this, nullptr);
        _devices->release();
    }
    _devices = devices;
    if (_devices) {
        // Connected before observe(), so a change emitted during that call is not missed.
        connect(_devices, &AsyncValue::changed, this, &DevicesController::follow);
        _devices->observe();
    }
    // Runs for null too, so dropping the source clears the list and notifies the view.
    follow();
}

void DevicesController::follow()
{
    // With a status other than Data the list is emptied, so no earlier devices stay on show.
    const bool hasData = _devices && _devices->status() == AsyncValue::Data;
    _list = hasData ? _devices->value().value<QList<DeviceDto>>() : QList<DeviceDto>();
    emit changed();
}

QString DevicesController::errorText() const
{
    if (!_devices || !_devices->error())
        return {};
    return QStringLiteral("Error: ") + _devices->error()->toString();
}

QVariantList DevicesController::devices() const
{
    QVariantList cards;
    for (const DeviceDto& device : _list) {
        const bool connected = isConnected(device);
        cards << QVariantMap{
            {QStringLiteral("id"), device.id},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("platform"), device.platform},
            {QStringLiteral("icon"), iconFor(device.platform)},
            {QStringLiteral("connected"), connected},
            {QStringLiteral("dotColor"), dotColor(device)},
            {QStringLiteral("connectedServer"),
             connected ? device.connection->serverName.value_or(QString()) : QString()},
        };
    }
    return cards;
}

QString DevicesController::iconFor(const QString& platform)
{
    // Matching is case-sensitive: "Windows" would get the generic icon at the end.
    if (platform == QStringLiteral("android"))
        return QStringLiteral("phone_android");
    if (platform == QStringLiteral("ios"))
        return QStringLiteral("phone_iphone");
    if (platform == QStringLiteral("windows"))
        return QStringLiteral("laptop_windows");
    if (platform == QStringLiteral("macos"))
        return QStringLiteral("laptop_mac");
    if (platform == QStringLiteral("linux"))
        return QStringLiteral("computer");
    return QStringLiteral("devices");
}

bool DevicesController::isConnected(const DeviceDto& device)
{
    // True implies that the optional is set, which devices() relies on when it reads the server
    // name.
    return device.connection && device.connection->connected;
}

QColor DevicesController::dotColor(const DeviceDto& device)
{
    return isConnected(device) ? QColor(0x00, 0xC8, 0x53) : QColor(0x9E, 0x9E, 0x9E);
}

void DevicesController::requestRemoval(const QString& deviceId)
{
    for (const DeviceDto& device : _list) {
        if (device.id == deviceId) {
            // A copy is kept, so a list refresh before the answer does not disturb it. An unknown
            // id asks nothing.
            _pendingRemoval = device;
            emit confirmationRequested(device.name);
            return;
        }
    }
}

void DevicesController::answerRemoval(bool confirmed)
{
    const std::optional<DeviceDto> device = std::exchange(_pendingRemoval, std::nullopt);
    if (!confirmed || !device || !_repository)
        return;
    _tasks.start(remove(this, _repository, device->id));
}

QCoro::Task<> DevicesController::remove(QPointer<DevicesController> self, DeviceRepository* repository,
                                        QString deviceId)
{
    const std::optional<Result<void>> outcomeAnswer = co_await self->_tasks.guard(repository->removeDevice(deviceId));
    if (!outcomeAnswer)
        co_return; // the screen closed meanwhile
    const auto& outcome = *outcomeAnswer;
    if (outcome.isFailure()) {
        emit self->failed(outcome.error().message);
        co_return;
    }
    if (self->_devices)
        self->_devices->invalidate();
    emit self->removed(QCoreApplication::translate("DevicesScreen", "Device removed"));
}

} // namespace lumora
