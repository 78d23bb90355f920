#pragma once

#include "core/di/async_value.h"
#include "features/devices/data/device_dto.h"
#include "shared/keyed_list_model.h"
#include "core/utils/task_scope.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumora {

class DeviceRepository;

// The account's devices and their removal, which the user confirms first.
class DevicesController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The registry; sets the device list and the repository from it.
    Q_PROPERTY(QObject* registry WRITE setServices)
    Q_PROPERTY(int status READ status NOTIFY changed)
    // "Error: AppError(CODE: message)" while the list failed to load.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // One entry per device: {id, name, platform, icon, connected, dotColor, connectedServer}.
    Q_PROPERTY(lumora::KeyedListModel* devices READ devicesRows CONSTANT)
public:
    explicit DevicesController(QObject* parent = nullptr);
    ~DevicesController() override;

    void setServices(QObject* services);
    void setRepository(DeviceRepository* repository) { _repository = repository; }
    // Observes `devices` (a QList<DeviceDto>) for as long as this screen lives.
    void setDeviceList(AsyncValue* devices);

    // A discarded list shows the loading state until it is fetched again.
    int status() const { return _devices && !_devices->refreshing() ? _devices->status() : AsyncValue::Loading; }
    QString errorText() const;
    bool empty() const { return _list.isEmpty(); }
    QVariantList devices() const;
    KeyedListModel* devicesRows() { return &_devicesRows; }

    // Icon name by platform, compared exactly ("macOS" is not "macos").
    static QString iconFor(const QString& platform);
    // A device counts as connected only with a connection record that says so.
    static bool isConnected(const DeviceDto& device);
    static QColor dotColor(const DeviceDto& device);

    // The card's delete button: asks for confirmation (confirmationRequested) first.
    Q_INVOKABLE void requestRemoval(const QString& deviceId);
    // The dialog's answer; anything but "Delete" is a no.
    Q_INVOKABLE void answerRemoval(bool confirmed);

signals:
    void changed();
    void confirmationRequested(const QString& deviceName);
    void removed(const QString& message);
    void failed(const QString& message);

private:
    static QCoro::Task<> remove(QPointer<DevicesController> self, DeviceRepository* repository, QString deviceId);
    void follow();

    QPointer<AsyncValue> _devices;
    DeviceRepository* _repository = nullptr;
    QList<DeviceDto> _list;
    std::optional<DeviceDto> _pendingRemoval;
    // devices() as rows that keep their identity, refreshed on every change.
    KeyedListModel _devicesRows{QStringLiteral("id"), this};
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
