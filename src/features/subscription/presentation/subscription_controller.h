#pragma once

#include "features/subscription/data/subscription_dto.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("core/di/service_container.h")

namespace lumora {

class AppRouter;
class AsyncValue;
class AuthNotifier;
class ServiceContainer;

// The Account tab: who is signed in, the current subscription or its absence, and the entries to
// vouchers, devices, data usage and manual payment. The subscription is fetched again whenever the
// application comes back to the front.
class SubscriptionController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The registry the screen takes its entries from.
    Q_PROPERTY(lumora::ServiceContainer* registry READ services WRITE setServices NOTIFY dependenciesChanged)
    Q_PROPERTY(CardState cardState READ cardState NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString userInitial READ userInitial NOTIFY changed)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)
    Q_PROPERTY(QString userRole READ userRole NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QVariantList details READ details NOTIFY changed)
    Q_PROPERTY(QVariantList menuEntries READ menuEntries NOTIFY changed)
public:
    enum CardState { Loading, NoSubscription, Subscription };
    Q_ENUM(CardState)

    explicit SubscriptionController(QObject* parent = nullptr);
    ~SubscriptionController() override;

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services);
    // `subscription` is the subscriptionProvider entry (values: a SubscriptionDto, or nothing);
    // it is observed for the controller's life.
    void setSubscription(AsyncValue* subscription);
    void setAuth(AuthNotifier* auth);
    void setRouter(AppRouter* router);

    CardState cardState() const;
    bool refreshing() const;
    QString userInitial() const;
    QString userEmail() const;
    QString userRole() const;
    std::optional<SubscriptionDto> subscription() const;
    bool active() const;
    QString planTitle() const;
    // "Active", or the status as received.
    QString statusText() const;
    // Rows {label, value}: devices, speed, data, expiry.
    QVariantList details() const;
    // Rows {title, subtitle, icon, route}.
    QVariantList menuEntries() const;

    // Fetches the subscription again; the last one stays shown meanwhile.
    Q_INVOKABLE void refresh();
    // Signs out, then (if still shown) replaces the stack with the sign-in screen.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void open(const QString& route);

signals:
    void dependenciesChanged();
    void changed();

private:
    static QCoro::Task<> logout(QPointer<SubscriptionController> self, QPointer<AuthNotifier> auth);
    void applicationStateChanged(Qt::ApplicationState state);

    ServiceContainer* _services = nullptr;
    QPointer<AsyncValue> _subscription;
    QPointer<AuthNotifier> _auth;
    QPointer<AppRouter> _router;
    Qt::ApplicationState _applicationState = Qt::ApplicationActive;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
