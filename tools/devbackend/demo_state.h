#pragma once

#include "demo_accounts.h"
#include "demo_connections.h"
#include "demo_devices.h"
#include "demo_manual_payments.h"
#include "demo_subscriptions.h"
#include "demo_vouchers.h"
#include "demo_management.h"
#include "token_issuer.h"

#include <QString>

namespace lumora::dev {

// What "/app/version" answers.
struct AppVersionInfo {
    QString latestVersion = QStringLiteral("1.0.0");
    QString minSupported = QStringLiteral("1.0.0");
    bool mandatory = false;
    QString url = QStringLiteral("https://lumoravpn.com/download");
    QString notes;
};

// The development backend's in-memory data, seeded at start and lost at exit.
struct DemoState {
    AppVersionInfo version;
    TokenIssuer tokens;
    DemoAccounts accounts;
    DemoDevices devices;
    DemoSubscriptions subscriptions;
    DemoVouchers vouchers;
    DemoManualPayments manualPayments;
    // "https://127.0.0.1:PORT", once listening; pages this server hosts are addressed under it.
    QString origin;
    DemoManagement management;
    DemoConnections connections;
};

} // namespace lumora::dev
