#pragma once

#include "demo_accounts.h"
#include "demo_connections.h"
#include "demo_devices.h"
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
    DemoManagement management;
    DemoConnections connections;
};

} // namespace lumora::dev
