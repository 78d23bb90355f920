#pragma once

#include "core/utils/result.h"
#include "features/management/data/managed_client_dto.h"

#include "core/di/service_container.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace lumora {

class ServiceContainer;

// The actions sheet of one client: rename, data limit, revoke. Each action waits for its request
// and then checks that the sheet is still shown before closing it or showing a message; the
// registry entries are invalidated either way. While one request runs, further presses (a second
// Enter in a prompt) do nothing.
class ClientActionsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::ServiceContainer* services READ services WRITE setServices NOTIFY changed)
    Q_PROPERTY(QVariant client READ client WRITE setClient NOTIFY changed)
    Q_PROPERTY(bool shown MEMBER _shown NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QVariant planName READ planName NOTIFY changed)
    Q_PROPERTY(QString limitSubtitle READ limitSubtitle NOTIFY changed)
    Q_PROPERTY(QString limitText READ limitText NOTIFY changed)
    Q_PROPERTY(QString revokeQuestion READ revokeQuestion NOTIFY changed)
public:
    // What a limit text asks for: an invalid text, no limit, or a cap in GB.
    struct LimitInput {
        bool valid = false;
        std::optional<qint64> capGb;
        bool operator==(const LimitInput&) const = default;
    };
    static LimitInput parseLimit(const QString& text);

    explicit ClientActionsController(QObject* parent = nullptr) : QObject(parent) {}

    ServiceContainer* services() const { return _services; }
    void setServices(ServiceContainer* services);
    QVariant client() const;
    void setClient(const QVariant& client);
    void setShown(bool shown) { _shown = shown; }
    // Runs after a successful revocation, even when the sheet has closed meanwhile.
    void setOnRevoked(std::function<void()> onRevoked) { _onRevoked = std::move(onRevoked); }

    QString displayName() const { return _client ? _client->displayName : QString(); }
    QVariant planName() const;
    QString limitSubtitle() const;
    QString limitText() const;
    QString revokeQuestion() const;

    // The rename prompt's "Guardar" with its text.
    Q_INVOKABLE void rename(const QString& text);
    // The limit prompt's "Guardar" with its text.
    Q_INVOKABLE void setLimit(const QString& text);
    // The revocation was confirmed.
    Q_INVOKABLE void revoke();

signals:
    void changed();
    void closeRequested();
    void successMessage(const QString& message);
    void errorMessage(const QString& message);

private:
    static QCoro::Task<> runChange(QPointer<ClientActionsController> self, ServiceContainer* services,
                                   QCoro::Task<Result<ManagedClientDto>> request, QString clientId,
                                   QString successText);
    static QCoro::Task<> runRevoke(QPointer<ClientActionsController> self, ServiceContainer* services,
                                   QString clientId, std::function<void()> onRevoked);
    bool stillShown() const { return _shown; }

    QPointer<ServiceContainer> _services;
    std::optional<ManagedClientDto> _client;
    bool _shown = false;
    bool _busy = false;
    std::function<void()> _onRevoked;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
