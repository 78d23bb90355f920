#pragma once

#include "core/di/async_value.h"

#include "core/di/service_container.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("features/management/presentation/client_actions_controller.h")

namespace lumora {

class ClientActionsController;
class ServiceContainer;

// The detail screen of one client: watches the client's entry while the screen exists, and sets
// up the actions sheet, which closes this screen after a revocation started from the app bar.
class ClientDetailController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY changed)
    // The route's "id" parameter, which the router has decoded already; "" when none.
    Q_PROPERTY(QString clientId READ clientId WRITE setClientId NOTIFY changed)
    Q_PROPERTY(lumora::AsyncValue::Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QVariantMap client READ client NOTIFY changed)
public:
    explicit ClientDetailController(QObject* parent = nullptr) : QObject(parent) {}
    ~ClientDetailController() override;

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services);
    QString clientId() const { return _clientId; }
    void setClientId(const QString& clientId);
    AsyncValue::Status status() const { return _detail ? _detail->shownStatus() : AsyncValue::Loading; }
    QString errorMessage() const { return _detail ? _detail->errorMessage() : QString(); }
    bool loaded() const { return status() == AsyncValue::Data; }
    QVariantMap client() const;

    // The error view's retry.
    Q_INVOKABLE void retry();
    // The app bar's "more" button (closes this screen after a revocation) or "Gestionar" (does not).
    Q_INVOKABLE void prepareActions(lumora::ClientActionsController* actions, bool closeOnRevoke);

signals:
    void changed();

private:
    void follow();
    QString location() const;

    QPointer<ServiceContainer> _services;
    QString _clientId;
    QPointer<AsyncValue> _detail;
};

} // namespace lumora
