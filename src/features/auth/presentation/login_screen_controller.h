#pragma once

#include "core/router/app_router.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/auth_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumora {

// The sign-in screen: starts sign-ins, shows the overlay while one runs, and reacts to every change
// of the sign-in state while the screen exists.
class LoginScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::AuthNotifier* auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(lumora::AppRouter* router MEMBER _router NOTIFY routerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    // What the screen does for one change of the sign-in state.
    struct Reaction {
        bool goHome = false;
        bool openTwoFactor = false;
        QString errorMessage; // empty: no snack bar
        bool operator==(const Reaction&) const = default;
    };
    static Reaction react(const std::optional<AuthState>& previous, const AuthState& next);

    explicit LoginScreenController(QObject* parent = nullptr) : QObject(parent) {}

    AuthNotifier* auth() const { return _auth; }
    void setAuth(AuthNotifier* auth);
    void setRouter(AppRouter* router) { _router = router; }
    bool loading() const;

    // Does nothing while a sign-in is already under way.
    Q_INVOKABLE void login(const QString& email, const QString& password, bool rememberMe);
    Q_INVOKABLE void openForgotPassword();
    Q_INVOKABLE void openRegister();
    Q_INVOKABLE void openRedeem();

signals:
    void authChanged();
    void routerChanged();
    void loadingChanged();
    void twoFactorRequested();
    void errorOccurred(const QString& message);

private:
    void follow(const AuthState& next);

    QPointer<AuthNotifier> _auth;
    QPointer<AppRouter> _router;
    std::optional<AuthState> _previous;
};

} // namespace lumora
