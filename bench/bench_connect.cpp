// Connection manager overhead against lumora-devbackend on loopback, with an engine that connects
// at once: the client's own time per connect and disconnect (the HTTP round trips, measured
// separately on the same connection, are subtracted), and resident memory after 10 and after
// 1,000 connect/disconnect cycles.
//
//   bench_connect [cycles]   (default 1000)
#include "core/network/api_client.h"
#include "core/platform/key_value_store.h"
#include "core/platform/keychain_secure_key_storage.h"
#include "core/platform/x25519_key_generator.h"
#include "core/tunnel/default_tunnel_engine_resolver.h"
#include "core/utils/clock.h"
#include "dev_backend_process.h"
#include "fake_connectivity.h"
#include "features/connection/data/config_cache.h"
#include "features/connection/data/connection_repository_impl.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/connection_negotiator.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "features/devices/data/device_repository_impl.h"
#include "in_memory_secure_storage.h"
#include "scripted_tunnel_engine.h"
#include "signed_in_auth_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;

namespace {
// Reads the resident set size in kB from the kernel's status text, or -1 when the file won't open
// or has no such line. A line "VmRSS:    5120 kB" loses its six-character label, is trimmed to
// "5120 kB", and its first word gives 5120.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Takes a copy, so sorting leaves the caller's cycle order alone. With an even count it returns
// the upper of the two middle values, not their mean: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Blocks main() until the coroutine ends while a nested event loop keeps sockets and timers
// running. The task is moved in because it can't be copied.
template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The floor of 10 guarantees that the loop reaches its tenth cycle, where the first memory
    // sample is taken. Text that isn't a number parses as 0 and so runs 10 cycles.
    const int cycles = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;

    test::DevBackendProcess backend;
    if (!backend.start()) {
        std::fprintf(stderr, "devbackend: %s\n", qPrintable(backend.errorText()));
        return 1;
    }
    SystemClock clock;
    test::InMemorySecureStorage storage;
    ApiClient api(storage, clock, ApiClientConfig{backend.baseUrl(), backend.caPath()});
    OrderedJson credentials = {{"email", "demo@lumoravpn.com"}, {"password", "demo1234"}};
    // The decoder returns the JSON unchanged, as only the token is picked out of it below.
    const auto session = wait(api.post<Json>(QStringLiteral("/auth/login"), credentials, [](const Json& j) { return j; }));
    if (session.isFailure()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // Goes into the same storage object the ApiClient was built on, and before the device
    // registration and the connects that follow the sign-in.
    storage.entries.insert(QStringLiteral("access_token"),
                           QString::fromStdString(session.data()["access_token"].get<std::string>()));
    DeviceRepositoryImpl devices(api);
    const QString publicKey = X25519KeyGenerator::generate().data().publicKey;
    const auto device = wait(devices.registerDevice(QStringLiteral("Linux device"), QStringLiteral("Linux"), publicKey));
    if (device.isFailure()) {
        std::fprintf(stderr, "device registration failed\n");
        return 1;
    }
    const QString deviceId = device.data().id;

    QTemporaryDir dir;
    KeyValueStore store;
    store.init(dir.path());
    store.openStore(QStringLiteral("config_cache"), KeyValueStore::ValueType::string);
    QTcpServer healthTarget;
    // Given no port, listen() lets the system pick a free one, so it has to run before
    // serverPort() is read for the health monitor below.
    healthTarget.listen(QHostAddress::LocalHost);
    // Probes are closed at once; accepted sockets must not pile up in the measurement.
    QObject::connect(&healthTarget, &QTcpServer::newConnection, [&healthTarget] {
        while (QTcpSocket* socket = healthTarget.nextPendingConnection())
            socket->deleteLater();
    });
    KeychainSecureKeyStorage keys(storage);
    ConnectionRepositoryImpl repository(api, keys);
    test::SignedInAuthRepository auth;
    auto engine = std::make_shared<test::ScriptedTunnelEngine>();
    // Every protocol resolves to this one engine, the same object the negotiator gets, so both
    // connect paths drive a single tunnel.
    DefaultTunnelEngineResolver resolver([engine](VpnProtocol) -> std::shared_ptr<TunnelEngine> { return engine; });
    resolver.resolve(VpnProtocol::wireguard);
    ConfigCache cache(store, clock);
    ConnectionNegotiator negotiator(*engine, cache, clock);
    MultiTransportNegotiator multi(resolver, keys, clock);
    TransportHealthMonitor health(clock, healthTarget.serverPort());
    test::FakeConnectivity connectivity;
    // Declared last, so it is destroyed before the objects passed to it.
    ConnectionManager manager(auth, repository, resolver, health, keys, multi, negotiator, connectivity, clock);

    std::vector<double> connectOwn, disconnectOwn;
    long rssAfter10 = 0;
    QElapsedTimer timer;
    for (int i = 0; i < cycles; ++i) {
        // The round trips alone, on the same connection, right before the measured cycle.
        timer.start();
        // Only the time of these two requests counts, so their failure is not checked here; a
        // failing backend shows up in the manager's connect below.
        const auto legacy = wait(repository.connect(QStringLiteral("auto"), deviceId, std::nullopt, std::nullopt, publicKey));
        const auto profiles = wait(repository.connectMultiProfile(QStringLiteral("auto"), deviceId, std::nullopt, std::nullopt, publicKey));
        const double connectTrips = timer.nsecsElapsed() / 1e6;
        timer.start();
        // Ends the connection just opened, so the manager's connect starts from a disconnected
        // state.
        wait(repository.disconnect(profiles.isSuccess() ? profiles.data().connectionId : QString(), deviceId));
        const double disconnectTrip = timer.nsecsElapsed() / 1e6;

        timer.start();
        const Result<void> connected = wait(manager.connect(deviceId, false, publicKey));
        const double connectTotal = timer.nsecsElapsed() / 1e6;
        if (connected.isFailure()) {
            std::fprintf(stderr, "connect failed: %s\n", qPrintable(connected.error().toString()));
            return 1;
        }
        timer.start();
        wait(manager.disconnect());
        const double disconnectTotal = timer.nsecsElapsed() / 1e6;
        // With a total of 5.0 ms and trips of 4.2 ms, 0.8 ms is the client's own. A single
        // difference can come out negative when the reference trips happened to be slower, which
        // is why the median is reported.
        connectOwn.push_back(connectTotal - connectTrips);
        disconnectOwn.push_back(disconnectTotal - disconnectTrip);
        // Index 9 is the tenth cycle, sampled after its disconnect, the same state as the final
        // sample.
        if (i == 9)
            rssAfter10 = residentKb();
    }
    // Read before the medians copy the vectors, so those copies don't count. The two vectors
    // themselves do: 1,000 cycles add about 16 kB of doubles.
    const long rssAfterAll = residentKb();
    std::printf("cycles: %d\n", cycles);
    std::printf("connect: client's own time, median %.3f ms (total minus the two HTTP round trips)\n", median(connectOwn));
    std::printf("disconnect: client's own time, median %.3f ms (total minus the HTTP round trip)\n", median(disconnectOwn));
    std::printf("resident memory: %ld kB after 10 cycles, %ld kB after %d cycles, growth %ld kB\n", rssAfter10,
                rssAfterAll, cycles, rssAfterAll - rssAfter10);
    return 0;
}
