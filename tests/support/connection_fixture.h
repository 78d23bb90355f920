/*
 * Builds a complete connection stack for tests in which only the edges are scripted: HTTPS
 * replies, tunnel engines, connectivity and sign-in. A test queues replies on the server first,
 * then runs a flow through the manager or the identity and waits on the event loop for its task to
 * finish. The negotiators, the config cache, the health monitor and the manager share the virtual
 * clock of the API fixture, so a test decides when their time passes. Each member is built from
 * members declared above it, so their order matters.
 */
#pragma once

#include "api_client_fixture.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/keychain_secure_key_storage.h"
#include "core/platform/key_value_store.h"
#include "core/tunnel/default_tunnel_engine_resolver.h"
#include "fake_connectivity.h"
#include "features/connection/data/config_cache.h"
#include "features/connection/data/connection_repository_impl.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/connection_negotiator.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "features/devices/data/device_repository_impl.h"
#include "pending_task.h"
#include "scripted_tunnel_engine.h"
#include "signed_in_auth_repository.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace lumora::test {

// wireguard (1), amneziawg (2) and vless (3) on loopback.
inline const QByteArray threeProfileReply = R"({"data":{"connection_id":"c-multi","server_name":"Madrid 1","server_country":"ES",
  "health_check":{"interval_seconds":30,"timeout_seconds":5,"fail_threshold":3},
  "profiles":[
   {"protocol":"wireguard","priority":1,"endpoint":"127.0.0.1:51820","transport":"udp","server_public_key":"SK",
    "client_tunnel_ip":"10.8.0.5/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0"},
   {"protocol":"amneziawg","priority":2,"endpoint":"127.0.0.1:51821","transport":"amneziawg","server_public_key":"SK",
    "client_tunnel_ip":"10.8.0.6/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0"},
   {"protocol":"websocket","priority":3,"endpoint":"127.0.0.1:443","transport":"vless-ws-tls","server_public_key":"SK",
    "client_tunnel_ip":"10.8.0.7/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0","xray_config":{"uuid":"u","path":"/ws","sni":"s"}}]}})";

// Its connection_id differs from the one in the three-profile reply, so a test can tell which of
// the two replies a connection came from.
inline const QByteArray singleConfigReply = R"({"data":{
  "server":{"name":"Madrid 1","country":"ES","ip":"127.0.0.1","port":51820,"public_key":"SK"},
  "client":{"tunnel_ip":"10.8.0.5/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0"},
  "connection_id":"c-legacy"}})";

// Code and message are pasted in unescaped, so they must not contain quotes or backslashes.
inline QByteArray errorReply(const char* code, const char* message = "m")
{
    return QByteArray(R"({"error":{"code":")") + code + R"(","message":")" + message + R"("}})";
}

// The public key is always PUB, the same one that connectNow() passes to the manager.
inline QByteArray deviceReply(const char* id)
{
    return QByteArray(R"({"data":{"id":")") + id + R"(","name":"Linux device","platform":"Linux","public_key":"PUB"}})";
}

// A ConnectionManager over the real repository, ApiClient and negotiators against a scripted
// HTTPS server, with scripted engines, plus the device identity over the same server.
struct ConnectionFixture {
    // Declared first and so destroyed last: the members below hold on to its client, storage and
    // clock.
    ApiClientFixture api;
    QTemporaryDir dir;
    KeyValueStore store;
    QTcpServer healthTarget;
    KeychainSecureKeyStorage keys{api.storage};
    ConnectionRepositoryImpl repository{api.client, keys};
    DeviceRepositoryImpl devices{api.client};
    DeviceIdentityManager identity{keys, devices};
    SignedInAuthRepository auth;
    // Shared pointers, because the resolver hands out shared ownership while the test keeps its
    // own handle for scripting the engine.
    std::shared_ptr<ScriptedTunnelEngine> wireguard = std::make_shared<ScriptedTunnelEngine>();
    std::shared_ptr<ScriptedTunnelEngine> xray = std::make_shared<ScriptedTunnelEngine>();
    // Only websocket gets the xray engine; wireguard and amneziawg share the other one. The lambda
    // captures this, so the fixture has to stay where it was created.
    DefaultTunnelEngineResolver resolver{[this](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
        return p == VpnProtocol::websocket ? xray : wireguard;
    }};
    ConfigCache cache{store, api.clock};
    ConnectionNegotiator negotiator{*wireguard, cache, api.clock};
    MultiTransportNegotiator multi{resolver, keys, api.clock};
    // Created in the constructor, because it needs a port that is known only once healthTarget
    // listens.
    std::unique_ptr<TransportHealthMonitor> health;
    FakeConnectivity connectivity;
    // Declared last, so it is destroyed first, while everything it was given still exists.
    std::unique_ptr<ConnectionManager> manager;

    ConnectionFixture()
    {
        store.init(dir.path());
        store.openStore("config_cache", KeyValueStore::ValueType::string);
        // Without a port argument the system picks a free one; serverPort() below reads it, so
        // listening has to come first.
        healthTarget.listen(QHostAddress::LocalHost);
        health = std::make_unique<TransportHealthMonitor>(api.clock, healthTarget.serverPort());
        manager = std::make_unique<ConnectionManager>(auth, repository, resolver, *health, keys, multi, negotiator,
                                                      connectivity, api.clock);
    }

    // Queues one reply for each of the two connect endpoints, whichever the flow asks for. Passing
    // another body replaces only the multi-profile reply.
    void scriptConnect(QByteArray multiBody = threeProfileReply)
    {
        api.server.enqueue("POST", "/v1/connect", FakeReply::json(200, singleConfigReply));
        api.server.enqueue("POST", "/v1/connect/multi-profile", FakeReply::json(200, multiBody));
    }

    // Registers the device (dev-1) ahead of a flow, so that the flow's own registrations count alone.
    bool registerDevice()
    {
        api.server.enqueue("POST", "/v1/devices", FakeReply::json(201, deviceReply("dev-1")));
        PendingTask<Result<DeviceIdentity>> task(identity.ensureIdentity("Linux device", "Linux"));
        // The result is read only when the wait succeeded; after a timeout the && stops before it.
        return QTest::qWaitFor([&] { return task.done(); }, 10000) && task.result().isSuccess();
    }

    // Queues its own replies, so call it without scriptConnect(). The device id is the one
    // registerDevice() scripts.
    bool connectNow()
    {
        scriptConnect();
        PendingTask<Result<void>> task(manager->connect("dev-1", false, "PUB"));
        return QTest::qWaitFor([&] { return task.done(); }, 10000) && task.result().isSuccess();
    }

    int requestsTo(const char* path) const { return int(api.server.requestsTo(QString::fromLatin1(path)).size()); }
};

// Runs a task to its end on the event loop (at most 10 s).
inline bool runToEnd(QCoro::Task<> task)
{
    // The task goes in as a parameter and not as a capture: parameters live in the coroutine's
    // frame, while captures would die with the temporary lambda at the end of this statement. The
    // wrapper returns true only to give PendingTask a value.
    PendingTask<bool> pending([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
    return QTest::qWaitFor([&] { return pending.done(); }, 10000);
}

} // namespace lumora::test
