#pragma once

#include "features/auth/presentation/auth_notifier.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// The two-factor code dialog: a digits-only code of at most 6, checked on Verify. The dialog stays
// open while the code is verified and after a rejected one, which it names; it closes once signed in.
class TwoFactorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumora::AuthNotifier* auth MEMBER _auth NOTIFY authChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
public:
    explicit TwoFactorController(QObject* parent = nullptr) : QObject(parent)
    {
        connect(this, &TwoFactorController::authChanged, this, &TwoFactorController::follow);
    }

    void setAuth(AuthNotifier* auth)
    {
        _auth = auth;
        emit authChanged();
    }
    QString code() const { return _code; }
    // Input that is not all digits, or longer than 6, is refused and the code stays as it was.
    void setCode(const QString& code);
    QString codeError() const { return _codeError; }
    bool verifying() const { return _verifying; }

    // Validates; when valid, verifies the code (once at a time).
    Q_INVOKABLE void verify();
    // Empties the code and its error: the dialog opens empty every time.
    Q_INVOKABLE void reset();

signals:
    void authChanged();
    void changed();
    void closeRequested();

private:
    void follow();
    void onAuthState(const AuthState& state);

    QPointer<AuthNotifier> _auth;
    QString _code;
    QString _codeError;
    bool _verifying = false;
    QMetaObject::Connection _following;
};

} // namespace lumora
