#pragma once

#include "core/di/service_container.h"
#include "core/platform/no_op_kill_switch.h"
#include "features/auth/presentation/auth_notifier.h"
#include "core/utils/task.h"
#include "fake_https_server.h"
#include "fake_url_opener.h"
#include "in_memory_secure_storage.h"
#include "virtual_clock.h"

#include <QTest>

#include <memory>

namespace lumora::test {

// The program's registry with its real entries (ApiClient, repositories, router, sign-in state)
// over a scripted HTTPS backend on loopback, and fakes only for the platform: an in-memory
// secure store, a virtual clock and a URL opener that records instead of starting a browser.
struct RegistryFixture {
    FakeHttpsServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    std::unique_ptr<ServiceContainer> container;

    RegistryFixture()
    {
        qputenv("LUMORA_API_BASE", server.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", TestCertificates::testCaFile().toUtf8());
        PlatformServices platform;
        platform.clock = clock;
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        platform.urlOpener = opener;
        // Tests run as root: a kill switch of the machine's own firewall must never engage here.
        platform.killSwitch = std::make_shared<NoOpKillSwitch>();
        container = std::make_unique<ServiceContainer>(std::move(platform));
        container->apiClientProvider(); // reads the overrides now
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
    }

    // Signs in through the scripted "/auth/login"; false when the sign-in state did not follow.
    bool signIn(const QByteArray& role = "user", const QByteArray& email = "ana@lumora.test")
    {
        const QByteArray reply = R"({"data": {"access_token": "a", "refresh_token": "r", "token_type": "Bearer",
            "expires_in": 3600, "user": {"id": "u1", "email": ")" + email + R"(", "role": ")" + role + R"("}}})";
        server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, reply));
        AuthNotifier& auth = container->authNotifierProvider();
        if (!QTest::qWaitFor([&] { return auth.currentState().status == AuthStatus::unauthenticated; }, 10000))
            return false;
        spawn(auth.login(QString::fromUtf8(email), QStringLiteral("secret"), true));
        return QTest::qWaitFor([&] { return auth.currentState().status == AuthStatus::authenticated; }, 10000);
    }

    int requestsTo(const char* path) const { return int(server.requestsTo(QString::fromLatin1(path)).size()); }
};

} // namespace lumora::test
