#pragma once

#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// Password recovery: the form view, then the sent view whatever the backend answered (its text
// does not tell whether the address is registered).
class ForgotPasswordController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::AuthNotifier* auth MEMBER _auth NOTIFY dependenciesChanged)
    Q_PROPERTY(lumora::AppRouter* router MEMBER _router NOTIFY dependenciesChanged)
    Q_PROPERTY(QString email MEMBER _email NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool sent READ sent NOTIFY changed)
public:
    explicit ForgotPasswordController(QObject* parent = nullptr) : QObject(parent) {}

    void setAuth(AuthNotifier* auth) { _auth = auth; }
    void setRouter(AppRouter* router) { _router = router; }
    QString emailError() const { return _emailError; }
    bool sending() const { return _sending; }
    bool sent() const { return _sent; }

    Q_INVOKABLE void submit();
    Q_INVOKABLE void back();

signals:
    void dependenciesChanged();
    void changed();

private:
    // Static, with its arguments by value: the coroutine frame holds its own copies, and `self`
    // turns null if the controller dies during the await.
    static QCoro::Task<> send(QPointer<ForgotPasswordController> self, QString email);

    QPointer<AuthNotifier> _auth;
    QPointer<AppRouter> _router;
    QString _email;
    QString _emailError;
    bool _sending = false;
    bool _sent = false;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
