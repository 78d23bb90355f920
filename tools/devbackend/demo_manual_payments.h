#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace lumora::dev {

// Each account's latest manual payment request.
class DemoManualPayments {
public:
    DemoManualPayments();

    static bool isMethod(const QString& method);
    static bool isBillingCycle(const QString& cycle);

    // None when the account never asked for one.
    std::optional<QJsonObject> statusJson(const QString& accountId) const;
    // A new pending request for this amount, which becomes the account's latest; answers the
    // request reply with the method's instructions.
    QJsonObject request(const QString& accountId, const QString& planName, double amount, const QString& method);

private:
    QHash<QString, QJsonObject> _latest; // status replies by account id
    int _sequence = 0;
};

} // namespace lumora::dev
