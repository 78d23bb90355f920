#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// The sign-in form: its fields, the password's visibility, remember-me and the submit rules.
class LoginFormController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email MEMBER _email NOTIFY changed)
    Q_PROPERTY(QString password MEMBER _password NOTIFY changed)
    Q_PROPERTY(bool passwordHidden MEMBER _passwordHidden NOTIFY changed)
    Q_PROPERTY(bool rememberMe MEMBER _rememberMe NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
public:
    explicit LoginFormController(QObject* parent = nullptr) : QObject(parent) {}

    QString emailError() const { return _emailError; }
    QString passwordError() const { return _passwordError; }

    Q_INVOKABLE void togglePasswordHidden();
    Q_INVOKABLE void toggleRememberMe();
    // Validates both fields; when they pass, hands over the trimmed address, the password as
    // typed and the remember-me choice.
    Q_INVOKABLE bool submit();

signals:
    void changed();
    void submitted(const QString& email, const QString& password, bool rememberMe);

private:
    QString _email;
    QString _password;
    bool _passwordHidden = true;
    bool _rememberMe = true;
    QString _emailError;
    QString _passwordError;
};

} // namespace lumora
