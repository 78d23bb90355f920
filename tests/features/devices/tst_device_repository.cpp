// DeviceRepositoryImpl over the real ApiClient: against lumora-devbackend for the device life
// cycle, and against a scripted server for the decoding failures and the path encoding.
#include "core/network/api_client.h"
#include "core/network/api_client_config.h"
#include "core/platform/x25519_key_generator.h"
#include "dev_backend_process.h"
#include "fake_https_server.h"
#include "features/devices/data/device_repository_impl.h"
#include "in_memory_secure_storage.h"
#include "test_certificates.h"
#include "test_program.h"
#include "virtual_clock.h"

#include <QtTest>

using namespace lumora;
using test::FakeReply;

namespace {
// The order of members is the order of construction: the client needs the server's address and
// references to the store and clock, and the repository needs the client. Moving api above server
// would read the address of a server not yet built.
struct ScriptedBackend {
    test::FakeHttpsServer server;
    test::InMemorySecureStorage store;
    test::VirtualClock clock;
    ApiClient api{store, clock, ApiClientConfig{server.baseUrl(), test::TestCertificates::testCaFile()}};
    DeviceRepositoryImpl devices{api};
};

// Each call gives a new key. The backend refuses a key it already knows, so a fixed one could
// collide with an earlier registration.
QString newPublicKey()
{
    return X25519KeyGenerator::generate().data().publicKey;
}
} // namespace

class TestDeviceRepository : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots. If the backend does not start, the check
    // fails and the remaining tests are not run.
    void initTestCase()
    {
        QVERIFY2(_backend.start(), qPrintable(_backend.errorText()));
    }

    void lifeCycleAgainstTheDevBackend()
    {
        test::InMemorySecureStorage store;
        test::VirtualClock clock(QDateTime::currentDateTimeUtc());
        ApiClient api(store, clock, ApiClientConfig{_backend.baseUrl(), _backend.caPath()});
        DeviceRepositoryImpl devices(api);

        // Without a session the backend refuses.
        QCOMPARE(QCoro::waitFor(devices.getDevices()).error().code, QString("UNAUTHORIZED"));

        OrderedJson credentials = {{"email", "demo@lumoravpn.com"}, {"password", "demo1234"}};
        // The identity decoder hands back the raw JSON, since only the token is wanted from the
        // sign-in reply.
        const auto signedIn = QCoro::waitFor(api.post<Json>("/auth/login", credentials, [](const Json& j) { return j; }));
        QVERIFY(signedIn.isSuccess());
        // Signing in does not store the token by itself here; the test puts it under the key from
        // which the client authorizes later requests. The refused call above has to stay before
        // this step.
        store.entries.insert("access_token", QString::fromStdString(signedIn.data()["access_token"].get<std::string>()));

        // The account may already own devices, so later checks compare with this snapshot and not
        // with a fixed number.
        const auto before = QCoro::waitFor(devices.getDevices());
        QVERIFY(before.isSuccess());

        const QString key = newPublicKey();
        const auto created = QCoro::waitFor(devices.registerDevice("macOS device", "macOS", key));
        // The message is built even when the check passes, so the condition keeps error() from
        // being called on a success.
        QVERIFY2(created.isSuccess(), qPrintable(created.isFailure() ? created.error().toString() : QString()));
        QCOMPARE(created.data().publicKey, key);
        QCOMPARE(created.data().name, QString("macOS device"));
        QVERIFY(created.data().isActive);
        QCOMPARE(created.data().connection, std::nullopt);

        // The name differs but the key is the same: the backend tells devices apart by key, so
        // this must be refused.
        const auto duplicate = QCoro::waitFor(devices.registerDevice("other", "macOS", key));
        QCOMPARE(duplicate.error().code, QString("PUBLIC_KEY_EXISTS"));

        const auto listed = QCoro::waitFor(devices.getDevices());
        QCOMPARE(listed.data().size(), before.data().size() + 1);
        // contains compares whole records, so the listed device has to match the registration
        // reply in each field, not just in its id.
        QVERIFY(listed.data().contains(created.data()));

        QVERIFY(QCoro::waitFor(devices.removeDevice(created.data().id)).isSuccess());
        // The list must be back to the snapshot in both contents and order.
        QCOMPARE(QCoro::waitFor(devices.getDevices()).data(), before.data());
        // Removing the same id twice is an error for the caller, not a silent success.
        QCOMPARE(QCoro::waitFor(devices.removeDevice(created.data().id)).error().code, QString("DEVICE_NOT_FOUND"));
    }

    void oneBadDeviceMakesTheListUnreadable()
    {
        ScriptedBackend b;
        // The first device is valid; the second has a connection without its required connected
        // flag. The reply is a 200, so the failure comes from decoding, and the good device is not
        // returned on its own.
        b.server.enqueue("GET", "/v1/devices",
                         FakeReply::json(200, R"({"data": [
                             {"id": "d1", "name": "a", "platform": "p", "public_key": "k"},
                             {"id": "d2", "name": "b", "platform": "p", "public_key": "k", "connection": {"server_name": "x"}}]})"));
        const auto result = QCoro::waitFor(b.devices.getDevices());
        QCOMPARE(result.error().code, QString("INTERNAL_ERROR"));
    }

    void registerSendsItsBodyInOrder()
    {
        ScriptedBackend b;
        b.server.enqueue("POST", "/v1/devices",
                         FakeReply::json(201, R"({"data": {"id": "d1", "name": "n", "platform": "macOS", "public_key": "k",
                                                             "is_active": null, "connection": null}})"));
        const auto created = QCoro::waitFor(b.devices.registerDevice("n", "macOS", "k"));
        // The null is_active reads as true. The extra brackets keep the macro from splitting the
        // braced list at its commas.
        QCOMPARE(created.data(), (DeviceDto{"d1", "n", "macOS", "k", true, std::nullopt, std::nullopt}));
        // The body is compared as text, which fixes the order name, platform, public_key as well
        // as the values.
        QCOMPARE(QString::fromUtf8(b.server.requests().first().body),
                 QString(R"({"name":"n","platform":"macOS","public_key":"k"})"));
    }

    // A device id is one path segment, whatever it contains.
    void removeKeepsTheIdInOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "dev-1" << "/v1/devices/dev-1";
        // The dots stay as they are; it is the encoded slash that keeps "../servers" from being
        // read as a step up to another resource.
        QTest::newRow("parent") << "../servers" << "/v1/devices/..%2Fservers";
        QTest::newRow("slash") << "a/b" << "/v1/devices/a%2Fb";
        // Left raw, the "?" would end the path and turn admin=1 into a query. Encoding gives %3F,
        // and the "=" becomes %3D.
        QTest::newRow("query") << "x?admin=1" << "/v1/devices/x%3Fadmin%3D1";
        QTest::newRow("fragment") << "x#y" << "/v1/devices/x%23y";
    }
    void removeKeepsTheIdInOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        ScriptedBackend b;
        // The reply is queued for the encoded path, and a 204 without a body must count as
        // success.
        b.server.enqueue("DELETE", path, FakeReply::json(204, {}));
        QVERIFY(QCoro::waitFor(b.devices.removeDevice(id)).isSuccess());
        // Exactly one request, on the expected path and with an empty query, shows that no part of
        // the id leaked out of its segment.
        QCOMPARE(b.server.requests().size(), 1);
        QCOMPARE(b.server.requests().first().path, path);
        QVERIFY(b.server.requests().first().query.isEmpty());
    }

private:
    // One process serves the whole class. The life cycle test removes the device it registers,
    // leaving the backend's list as it found it.
    test::DevBackendProcess _backend;
};

LUMORA_TEST_GUILESS_MAIN(TestDeviceRepository)
#include "tst_device_repository.moc"
