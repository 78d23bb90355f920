#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace lumora::dev {

struct DemoAccount {
    QString id;
    QString email;
    QString password;
    QString role; // "user", "seller" or "admin"
    // The fixed code this account's two-factor sign-in accepts; none: no two-factor step.
    std::optional<QString> twoFactorCode;
    bool emailVerified = true;

    // The user record of the API.
    QJsonObject toJson() const;
};

// The demo accounts of the local test server (seeded, plus those registered while it runs) and
// the pending two-factor sign-ins.
class DemoAccounts {
public:
    static constexpr int pendingSignInMinutes = 5;

    DemoAccounts();

    const DemoAccount* signIn(const QString& email, const QString& password) const;
    const DemoAccount* byId(const QString& id) const;
    const DemoAccount* byEmail(const QString& email) const;
    // None when the address is taken.
    std::optional<DemoAccount> add(const QString& email, const QString& password);

    // A temporary token for the second step of this account's sign-in.
    QString startTwoFactor(const QString& accountId);
    enum class CodeCheck { accepted, wrongCode, unknownToken };
    // An accepted code spends the token; a wrong one leaves it usable until it expires.
    CodeCheck checkTwoFactor(const QString& tempToken, const QString& code, QString* accountId);

private:
    struct PendingSignIn {
        QString accountId;
        QDateTime expires;
    };
    QList<DemoAccount> _accounts;
    QHash<QString, PendingSignIn> _pending;
};

} // namespace lumora::dev
