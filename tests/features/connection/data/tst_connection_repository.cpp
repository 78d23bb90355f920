// ConnectionRepositoryImpl over the real ApiClient against a scripted HTTPS server.
#include "api_client_fixture.h"
#include "core/platform/keychain_secure_key_storage.h"
#include "features/connection/data/connection_repository_impl.h"
#include "test_compare.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;
using test::FakeReply;

namespace {
// The keepalive of 15 differs from the default of 25, so a test can tell a value taken from the
// reply from one filled in.
const QByteArray legacyReply = R"({"data":{
  "server":{"name":"Madrid 1","country":"ES","ip":"198.51.100.4","port":51820,"public_key":"SK"},
  "client":{"tunnel_ip":"10.8.0.5/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0","persistent_keepalive":15},
  "connection_id":"c9"}})";

// The base class is constructed before these members, so the storage and client it provides exist
// when they are used here. The key storage must stay above the repository, which is built on it.
struct RepositoryFixture : test::ApiClientFixture {
    KeychainSecureKeyStorage keys{storage};
    ConnectionRepositoryImpl repository{client, keys};
};
} // namespace

class TestConnectionRepository : public QObject {
    Q_OBJECT
private slots:
    // Makes one call without preferences and one with both, then compares the exact request
    // bodies.
    void connectBodiesLeaveOutMissingPreferences()
    {
        RepositoryFixture f;
        f.server.enqueue("POST", "/v1/connect", FakeReply::json(200, legacyReply));
        f.server.enqueue("POST", "/v1/connect/multi-profile",
                         FakeReply::json(200, R"({"data":{"connection_id":"c9","profiles":[]}})"));
        QVERIFY(QCoro::waitFor(f.repository.connect("auto", "dev-1", std::nullopt, std::nullopt, "PUB")).isSuccess());
        QVERIFY(QCoro::waitFor(f.repository.connectMultiProfile("auto", "dev-1", "ES", "srv-4", "PUB")).isSuccess());

        // The absent preferences leave no key behind, not even a null. Comparing bytes also fixes
        // the key order, with the preferences placed between public_key and connection_profile
        // when they are given.
        QCOMPARE(f.server.requests().at(0).body,
                 QByteArray(R"({"device_id":"dev-1","public_key":"PUB","connection_profile":"auto"})"));
        QCOMPARE(f.server.requests().at(1).body,
                 QByteArray(R"({"device_id":"dev-1","public_key":"PUB","preferred_country":"ES",)"
                            R"("preferred_server_id":"srv-4","connection_profile":"auto"})"));
    }

    void legacyConnectCarriesTheStoredPrivateKey()
    {
        RepositoryFixture f;
        // The key has to be stored before connecting. It appears neither in the arguments nor in
        // the reply, so finding it in the configuration shows that the repository fetched it from
        // the key storage.
        QVERIFY(QCoro::waitFor(f.keys.write("wg_private_key", "PRIVATE")).isSuccess());
        f.server.enqueue("POST", "/v1/connect", FakeReply::json(200, legacyReply));
        const auto config = QCoro::waitFor(f.repository.connect("auto", "dev-1", std::nullopt, std::nullopt, "PUB"));
        QVERIFY(config.isSuccess());
        QCOMPARE(config.data().tunnelConfig.privateKey, QString("PRIVATE"));
        QCOMPARE(config.data().tunnelConfig.persistentKeepalive, 15);
        QCOMPARE(config.data().tunnelIp, QString("10.8.0.5"));
    }

    // A success whose payload does not fit ends the caller's wait with a failure, never a value.
    void unreadableSuccessRepliesAreFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // The envelope and the connection id are present, but the client object that carries the
        // tunnel address is not.
        QTest::newRow("connect without client") << "/v1/connect"
                                                << QByteArray(R"({"data":{"server":{},"connection_id":"c"}})");
        QTest::newRow("profile with text priority")
            << "/v1/connect/multi-profile"
            << QByteArray(R"({"data":{"connection_id":"c","profiles":[{"priority":"1"}]}})");
        // An empty array is not accepted in place of the session object.
        QTest::newRow("disconnect with odd session") << "/v1/disconnect" << QByteArray(R"({"data":{"session":[]}})");
        QTest::newRow("status without connected") << "/v1/connection/status" << QByteArray(R"({"data":{}})");
    }
    void unreadableSuccessRepliesAreFailures()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        RepositoryFixture f;
        // Of the four endpoints only the status one is read with GET, so the method follows from
        // the path.
        f.server.enqueue(path == "/v1/connection/status" ? "GET" : "POST", path, FakeReply::json(200, body));
        // The four calls return results of different types, so only the error, whose type they
        // share, is carried out of the branches.
        AppError error;
        if (path == "/v1/connect")
            error = QCoro::waitFor(f.repository.connect("auto", "d", std::nullopt, std::nullopt, "P")).error();
        else if (path == "/v1/connect/multi-profile")
            error = QCoro::waitFor(f.repository.connectMultiProfile("auto", "d", std::nullopt, std::nullopt, "P")).error();
        else if (path == "/v1/disconnect")
            error = QCoro::waitFor(f.repository.disconnect("c", "d")).error();
        else
            error = QCoro::waitFor(f.repository.getStatus()).error();
        // The server answered 200, so this code comes from the client side: the payload could not
        // be decoded.
        QCOMPARE(error.code, QString("INTERNAL_ERROR"));
    }

    // The counterpart to the case above: when the backend reports the failure itself, its code and
    // message are kept and not replaced by INTERNAL_ERROR.
    void backendErrorsPassUnchanged()
    {
        RepositoryFixture f;
        f.server.enqueue("POST", "/v1/connect",
                         FakeReply::json(404, R"({"error":{"code":"DEVICE_NOT_FOUND","message":"Dispositivo no encontrado"}})"));
        const auto result = QCoro::waitFor(f.repository.connect("auto", "d", std::nullopt, std::nullopt, "P"));
        QCOMPARE(result.error().code, QString("DEVICE_NOT_FOUND"));
        QCOMPARE(result.error().message, QString("Dispositivo no encontrado"));
    }

    void disconnectAndStatus()
    {
        RepositoryFixture f;
        f.server.enqueue("POST", "/v1/disconnect", FakeReply::json(200, R"({"data":{"session":{"bytes_sent":5}}})"));
        f.server.enqueue("GET", "/v1/connection/status", FakeReply::json(200, R"({"data":{"connected":false}})"));
        // The reply holds only bytes_sent, so a session with its other values missing is still
        // readable.
        QCOMPARE(QCoro::waitFor(f.repository.disconnect("c9", "dev-1")).data().bytesSent, std::optional<qint64>(5));
        // The call takes the connection id first and the device id second, while the body lists
        // them the other way round. Distinct values reveal a swap of the two.
        QCOMPARE(f.server.requests().at(0).body, QByteArray(R"({"device_id":"dev-1","connection_id":"c9"})"));
        const auto status = QCoro::waitFor(f.repository.getStatus());
        QVERIFY(status.isSuccess());
        // Being disconnected is a successful answer and not an error, so success and the flag are
        // checked separately.
        QVERIFY(!status.data().connected);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestConnectionRepository)
#include "tst_connection_repository.moc"
