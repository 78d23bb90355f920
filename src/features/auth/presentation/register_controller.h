#pragma once

#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "core/utils/task_scope.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// The registration screen: four fields, their rules, and the submit flow. Registration does not
// sign the user in.
class RegisterController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::AuthNotifier* auth MEMBER _auth NOTIFY dependenciesChanged)
    Q_PROPERTY(lumora::AppRouter* router MEMBER _router NOTIFY dependenciesChanged)
    Q_PROPERTY(QString email MEMBER _email NOTIFY changed)
    Q_PROPERTY(QString password MEMBER _password NOTIFY changed)
    Q_PROPERTY(QString confirmation MEMBER _confirmation NOTIFY changed)
    Q_PROPERTY(QString referralCode MEMBER _referralCode NOTIFY changed)
    Q_PROPERTY(bool passwordHidden MEMBER _passwordHidden NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY changed)
public:
    explicit RegisterController(QObject* parent = nullptr) : QObject(parent) {}

    void setAuth(AuthNotifier* auth) { _auth = auth; }
    void setRouter(AppRouter* router) { _router = router; }
    bool busy() const { return _busy; }
    QString emailError() const { return _emailError; }
    QString passwordError() const { return _passwordError; }
    QString confirmationError() const { return _confirmationError; }

    Q_INVOKABLE void togglePasswordHidden();
    // Validates; when valid, registers and, if the screen is still open, reports the outcome.
    Q_INVOKABLE void submit();
    // Also called after a successful registration; without a router it does nothing.
    Q_INVOKABLE void back();

signals:
    void dependenciesChanged();
    void changed();
    void succeeded(const QString& message);
    void failed(const QString& message);

private:
    // Static, so the coroutine does not lean on `this`: `self` becomes null when the controller is
    // destroyed, while the other arguments live in the coroutine frame.
    static QCoro::Task<> registerAccount(QPointer<RegisterController> self, QString email, QString password,
                                         std::optional<QString> referralCode);
    // Refreshes all three messages and is true only when all are empty.
    bool validate();

    QPointer<AuthNotifier> _auth;
    QPointer<AppRouter> _router;
    QString _email;
    QString _password;
    QString _confirmation;
    QString _referralCode;
    bool _passwordHidden = true;
    bool _busy = false;
    QString _emailError;
    QString _passwordError;
    QString _confirmationError;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
