#pragma once

#include "core/di/async_value.h"
#include "features/auth/domain/user_role.h"
#include "features/management/data/managed_client_dto.h"

#include "core/di/service_container.h"
#include "shared/keyed_list_model.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("features/management/presentation/client_actions_controller.h")

namespace lumora {

class ClientActionsController;
class ServiceContainer;
class StringState;

// The management tab: watches the overview while the screen exists, filters its clients by the
// search text, and runs the create-client flow's end.
class ManagementScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showsScope READ showsScope NOTIFY changed)
    Q_PROPERTY(QString scopeLabel READ scopeLabel NOTIFY changed)
    Q_PROPERTY(lumora::AsyncValue::Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(lumora::KeyedListModel* tiles READ tilesRows CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(lumora::KeyedListModel* clients READ clientsRows CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
public:
    explicit ManagementScreenController(QObject* parent = nullptr);
    ~ManagementScreenController() override;

    static QString titleFor(UserRole role);
    // Clients whose lower-case name contains the lower-case search text (untrimmed), in order;
    // everyone when the trimmed text is empty.
    static QList<ManagedClientDto> filter(const QList<ManagedClientDto>& clients, const QString& search);
    static QString emptyTextFor(const QString& search);

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services);
    QString title() const;
    bool showsScope() const;
    QString scopeLabel() const;
    AsyncValue::Status status() const;
    QString errorMessage() const;
    QVariantList tiles() const;
    KeyedListModel* tilesRows() { return &_tilesRows; }
    QString searchText() const;
    void setSearchText(const QString& text);
    QVariantList clients() const;
    KeyedListModel* clientsRows() { return &_clientsRows; }
    QString emptyText() const;

    // Refresh button, pull-to-refresh and the error view's retry: fetch the overview again.
    Q_INVOKABLE void refresh();
    // Opens the client's detail screen.
    Q_INVOKABLE void openClient(const QString& clientId);
    // Sets up an actions sheet for a client of the list (no `onRevoked`).
    Q_INVOKABLE void prepareActions(lumora::ClientActionsController* actions, const QVariant& client) const;
    // The creation sheet closed with `result` (a CreateVoucherResultDto, or nothing when
    // dismissed): fetch the overview again and ask for the invitation with the new code.
    Q_INVOKABLE void finishCreate(const QVariant& result);

signals:
    void servicesChanged();
    void changed();
    // Open the invitation sheet; `durationDays` is null when unknown.
    void invitationRequested(const QVariant& planName, const QVariant& voucherCode, const QVariant& durationDays);

private:
    QList<ManagedClientDto> allClients() const;

    QPointer<ServiceContainer> _services;
    QPointer<AsyncValue> _overview;
    QPointer<StringState> _search;
    // clients() as rows that keep their identity, refreshed on every change.
    KeyedListModel _clientsRows{QStringLiteral("id"), this};
    // tiles() as rows that keep their identity, refreshed on every change.
    KeyedListModel _tilesRows{QStringLiteral("caption"), this};
};

} // namespace lumora
