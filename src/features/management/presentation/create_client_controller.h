#pragma once

#include "core/di/service_container.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumora {

class ServiceContainer;

// The creation sheet: a name, one of the plan options (the second at first), and a submitting flag
// that blocks a second request while one runs.
class CreateClientController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY changed)
    Q_PROPERTY(QString name MEMBER _name NOTIFY changed)
    Q_PROPERTY(QStringList optionLabels READ optionLabels CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool shown MEMBER _shown NOTIFY changed)
public:
    explicit CreateClientController(QObject* parent = nullptr) : QObject(parent) {}

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services)
    {
        _services = services;
        emit changed();
    }
    void setName(const QString& name) { _name = name; }
    void setShown(bool shown) { _shown = shown; }
    QStringList optionLabels() const;
    int selectedIndex() const { return _selectedIndex; }
    void select(int index);
    bool submitting() const { return _submitting; }

    Q_INVOKABLE void submit();

signals:
    void changed();
    // Close the sheet with the new client's CreateVoucherResultDto.
    void created(const QVariant& result);
    void errorMessage(const QString& message);

private:
    static QCoro::Task<> run(QPointer<CreateClientController> self, ServiceContainer* services, QString name,
                             QString slug, qint64 capGb);

    QPointer<ServiceContainer> _services;
    QString _name;
    int _selectedIndex = 1;
    bool _submitting = false;
    bool _shown = false;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
