#pragma once

#include "core/di/service_container.h"
#include "dev_backend_process.h"
#include "features/auth/presentation/auth_notifier.h"
#include "in_memory_secure_storage.h"
#include "virtual_clock.h"

#include <QCoroTask>
#include <QTest>

#include <memory>

namespace lumora::test {

// A registry over lumora-devbackend (a real child process), signed in as one of its demo accounts.
struct DevBackendSession {
    std::unique_ptr<ServiceContainer> container;

    // Signs in with the demo password, and the demo two-factor code when the account asks for it.
    // False when the sign-in did not succeed.
    bool start(DevBackendProcess& backend, const QString& email)
    {
        qputenv("LUMORA_API_BASE", backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", backend.caPath().toUtf8());
        PlatformServices platform;
        platform.clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        container = std::make_unique<ServiceContainer>(std::move(platform));
        container->apiClientProvider();
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
        if (email.isEmpty())
            return true;
        AuthNotifier& auth = container->authNotifierProvider();
        if (!QTest::qWaitFor([&] { return auth.currentState().status == AuthStatus::unauthenticated; }, 15000))
            return false;
        QCoro::waitFor(auth.login(email, QStringLiteral("demo1234"), true));
        if (auth.currentState().requires2fa)
            QCoro::waitFor(auth.verify2fa(QStringLiteral("123456")));
        return auth.currentState().status == AuthStatus::authenticated;
    }
};

} // namespace lumora::test
