#pragma once

#include "features/subscription/data/plan_dto.h"
#include "shared/keyed_list_model.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("core/di/service_container.h")

namespace lumora {

class AsyncValue;
class ServiceContainer;
class SubscriptionRepository;
class UrlOpener;

// The plans screen: one card per plan, and the hosted checkout of the plan picked.
class PlansController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The registry the screen takes its entries from.
    Q_PROPERTY(lumora::ServiceContainer* registry READ services WRITE setServices NOTIFY dependenciesChanged)
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(lumora::KeyedListModel* plans READ plansRows CONSTANT)
public:
    enum State { Loading, Error, Data };
    Q_ENUM(State)

    explicit PlansController(QObject* parent = nullptr);
    ~PlansController() override;

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services);
    // `plans` is the plansProvider entry (values: a list of PlanDto); observed for the
    // controller's life.
    void setPlans(AsyncValue* plans);
    void setRepository(SubscriptionRepository* repository) { _repository = repository; }
    void setUrlOpener(UrlOpener* urlOpener) { _urlOpener = urlOpener; }

    State state() const;
    // "Error: AppError({code}: {message})".
    QString errorText() const;
    // Cards {id, name, price, popular, lines}, in the order received.
    QVariantList plans() const;
    KeyedListModel* plansRows() { return &_plansRows; }

    // Asks for a checkout of this plan and opens its page in the browser. A press while a checkout
    // is being asked for does nothing, whichever button or key it came from.
    Q_INVOKABLE void select(const QString& planId);

signals:
    void dependenciesChanged();
    void changed();
    void errorOccurred(const QString& message);

private:
    static QCoro::Task<> checkout(QPointer<PlansController> self, SubscriptionRepository* repository,
                                  UrlOpener* urlOpener, QString planId);
    QList<PlanDto> planList() const;

    ServiceContainer* _services = nullptr;
    QPointer<AsyncValue> _plans;
    SubscriptionRepository* _repository = nullptr;
    UrlOpener* _urlOpener = nullptr;
    bool _checkingOut = false;
    // plans() as rows that keep their identity, refreshed on every change.
    KeyedListModel _plansRows{QStringLiteral("id"), this};
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
