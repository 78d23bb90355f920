/*
 * Gives a test a running container and the JSON bodies to script its replies with. The constructor
 * points two environment variables at the local server, builds the container on fakes, queues a
 * login reply with the wanted role and waits for the sign-in to end. That login is therefore the
 * first request a test finds in the server's log. The variables belong to the whole process and
 * the destructor clears them, so two fixtures must not be alive at once.
 */
#pragma once

// A real service container whose backend is a scripted HTTPS server on loopback, signed in with
// the role a test asks for.

#include "core/di/service_container.h"
#include "core/platform/key_value_store.h"
#include "features/auth/presentation/auth_notifier.h"

#include "fake_https_server.h"
#include "fake_share_sheet.h"
#include "fake_url_opener.h"
#include "in_memory_secure_storage.h"
#include "pending_task.h"
#include "virtual_clock.h"

#include <QTest>

#include <memory>

namespace lumora::test {

// The three values go in with a single arg call, so an id such as "a%41" is not mistaken for a
// place marker. They are not escaped for JSON, and a non-empty extra must begin with a comma. The
// usage figures agree: 1073741824 bytes are 1 GB, or 3.3% of 30.
inline QByteArray clientJson(const QString& id, const QString& name, const QString& extra = {})
{
    return QStringLiteral(R"({"id": "%1", "display_name": "%2", "status": "active",
        "usage": {"bytes_used": 1073741824, "gb_used": 1.0, "data_cap_gb": 30, "percentage_used": 3.3}%3})")
        .arg(id, name, extra)
        .toUtf8();
}

inline QByteArray dataOf(const QByteArray& payload) { return "{\"data\": " + payload + "}"; }

inline QByteArray overviewJson(const QList<QByteArray>& clients, const QString& scope = "Todos los revendedores")
{
    QByteArray list;
    for (const QByteArray& client : clients)
        list += (list.isEmpty() ? "" : ",") + client;
    // Both counts take the list's length, so an empty list gives 0 and "[]". The clients are
    // appended after arg has run, which leaves any "%" in them alone.
    return dataOf(QStringLiteral(R"({"scope_label": "%1", "summary": {"total_clients": %2, "active_clients": %2,
        "online_now": 1, "total_gb_used": 41.5}, "clients": [)")
                      .arg(scope)
                      .arg(clients.size())
                      .toUtf8() +
                  list + "]}");
}

struct ManagementFixture {
    // Declared first and so destroyed last: the server outlives the container that talks to it.
    FakeHttpsServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeShareSheet> shareSheet = std::make_shared<FakeShareSheet>();
    std::unique_ptr<ServiceContainer> container;
    bool signedIn = false;

    explicit ManagementFixture(const QString& role = "seller")
    {
        qputenv("LUMORA_API_BASE", server.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", TestCertificates::testCaFile().toUtf8());
        PlatformServices platform;
        platform.clock = clock;
        platform.keyValueStore = std::make_shared<KeyValueStore>();
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        platform.urlOpener = std::make_shared<FakeUrlOpener>();
        platform.shareSheet = shareSheet;
        container = std::make_unique<ServiceContainer>(std::move(platform));
        server.enqueue("POST", "/v1/auth/login",
                       FakeReply::json(200, dataOf(QStringLiteral(R"({"access_token": "a", "refresh_token": "r",
                           "token_type": "Bearer", "expires_in": 3600,
                           "user": {"id": "u1", "email": "m@lumora.test", "role": "%1"}})")
                                                        .arg(role)
                                                        .toUtf8())));
        // The login waits until startup has settled on unauthenticated, so that the two do not
        // overlap.
        signedIn = QTest::qWaitFor([this] {
            return container->authNotifierProvider().currentState().status == AuthStatus::unauthenticated;
        }, 10000);
        PendingTask<bool> signIn(signInTask());
        // A finished task may still be a refused login, hence the check of the status as well. A
        // failure only warns; the test goes on.
        signedIn = signedIn && QTest::qWaitFor([&] { return signIn.done(); }, 10000) &&
                   container->authNotifierProvider().currentState().status == AuthStatus::authenticated;
        if (!signedIn)
            qWarning("the management fixture could not sign in");
    }

    ~ManagementFixture()
    {
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
    }

    // The result says that login has ended, not that it succeeded.
    QCoro::Task<bool> signInTask()
    {
        co_await container->authNotifierProvider().login("m@lumora.test", "secret", true);
        co_return true;
    }
};

} // namespace lumora::test
