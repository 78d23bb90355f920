// The device identity over the real device repository and ApiClient, talking HTTPS to a scripted
// server on loopback; the keys live in the in-memory credential store behind the real prefixing
// key storage.
#include "core/network/api_client.h"
#include "core/network/api_client_config.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/keychain_secure_key_storage.h"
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
const QString devicesPath = QStringLiteral("/v1/devices");

// The body is built from an ordered JSON type and wrapped in a "data" object, the shape of a
// successful registration.
QByteArray deviceReply(const QString& id, const QString& publicKey)
{
    OrderedJson data = {{"id", id.toStdString()}, {"name", "macOS device"}, {"platform", "macOS"},
                        {"public_key", publicKey.toStdString()}};
    return QByteArray::fromStdString(OrderedJson{{"data", data}}.dump());
}

FakeReply keyExists()
{
    return FakeReply::json(409, R"({"error": {"code": "PUBLIC_KEY_EXISTS", "message": "La clave ya está registrada."}})");
}

// at() throws when the field is absent, so a request without a public key fails the test instead
// of comparing as an empty string.
QString sentPublicKey(const test::RecordedRequest& request)
{
    return QString::fromStdString(Json::parse(request.body.toStdString()).at("public_key").get<std::string>());
}

// Members are built in declaration order, and each takes references or values from those above it:
// the server gives the base address, the store backs both the API client and the key storage, and
// the manager sits on top. Moving a member above one it uses would hand over an object that is not
// built yet.
struct Fixture {
    test::FakeHttpsServer server;
    test::InMemorySecureStorage store;
    test::VirtualClock clock;
    ApiClient api{store, clock, ApiClientConfig{server.baseUrl(), test::TestCertificates::testCaFile()}};
    KeychainSecureKeyStorage keys{store};
    DeviceRepositoryImpl devices{api};
    DeviceIdentityManager manager{keys, devices};

    Result<DeviceIdentity> ensure() { return QCoro::waitFor(manager.ensureIdentity("macOS device", "macOS")); }
    // Reads the raw store under the prefixed name, bypassing the key storage, so the checks see
    // what was really written. An absent entry gives a null string of size 0.
    QString entry(const char* key) const { return store.entries.value(QStringLiteral("lumora_") + key); }
    QList<test::RecordedRequest> posts() const { return server.requestsTo(devicesPath); }
};
} // namespace

class TestDeviceIdentityManager : public QObject {
    Q_OBJECT
private slots:
    // What ensureIdentity does for each stored state.
    void storedState_data()
    {
        QTest::addColumn<QStringList>("stored"); // logical keys present before the call
        QTest::addColumn<bool>("registers");
        QTest::addColumn<bool>("newKeys");
        QTest::addColumn<QString>("expectedId");

        QTest::newRow("nothing") << QStringList{} << true << true << "dev-new";
        QTest::newRow("keys, no identifier") << QStringList{"wg_private_key", "wg_public_key"} << true << false << "dev-new";
        // With a complete pair and an identifier, the answer comes from the store alone and no
        // request is sent.
        QTest::newRow("keys and identifier") << QStringList{"wg_private_key", "wg_public_key", "device_id"} << false
                                             << false << "dev-old";
        // Half a pair is unusable, so both halves are replaced, yet the identifier is kept and
        // nothing is registered.
        QTest::newRow("identifier, private key missing") << QStringList{"wg_public_key", "device_id"} << false << true
                                                          << "dev-old";
        QTest::newRow("identifier, public key missing") << QStringList{"wg_private_key", "device_id"} << false << true
                                                         << "dev-old";
        // A trailing colon marks an entry that exists but holds an empty string.
        QTest::newRow("empty identifier counts as absent")
            << QStringList{"wg_private_key", "wg_public_key", "device_id:"} << true << false << "dev-new";
        QTest::newRow("empty key counts as absent") << QStringList{"wg_private_key:", "wg_public_key", "device_id"}
                                                    << false << true << "dev-old";
    }
    void storedState()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, registers);
        QFETCH(bool, newKeys);
        QFETCH(QString, expectedId);

        Fixture f;
        // Both stored keys have the 44 characters of a 32-byte key in base64, so the size check
        // below holds for kept and for new keys alike.
        const QMap<QString, QString> values{{"wg_private_key", "b2wtNHRzsGFxcQJfk8N6XQPhkYK0sX39h85cHqc4GTN="},
                                            {"wg_public_key", "b2xkLXB1YmxpYy1rZXktLXRoaXJ0eS10d28tYnl0ZXM="},
                                            {"device_id", "dev-old"}};
        for (const QString& item : stored) {
            // The part before the colon is the key name: "device_id:" stores an empty value under
            // lumora_device_id, while "device_id" stores "dev-old".
            const QString key = item.section(':', 0, 0);
            f.store.entries.insert("lumora_" + key, item.contains(':') ? QString() : values.value(key));
        }
        // Taken before the call, so a replaced key can be told from a kept one. In rows without
        // the entry this is null, and a generated key differs from it too.
        const QString oldPublic = f.entry("wg_public_key");
        const QString oldPrivate = f.entry("wg_private_key");
        // The reply is queued in every row, even those that should send nothing, so an unwanted
        // registration would succeed and be caught by the request count.
        f.server.enqueue("POST", devicesPath, FakeReply::json(201, deviceReply("dev-new", "ignored")));

        const auto identity = f.ensure();
        QVERIFY2(identity.isSuccess(), qPrintable(identity.isFailure() ? identity.error().toString() : QString()));
        QCOMPARE(identity.data().deviceId, expectedId);
        QCOMPARE(f.entry("device_id"), expectedId);
        // The reply carried "ignored" as its public key, so this match shows that the identity
        // takes the key from the store and not from the server.
        QCOMPARE(identity.data().publicKey, f.entry("wg_public_key"));
        QCOMPARE(f.entry("wg_private_key") != oldPrivate, newKeys);
        QCOMPARE(f.entry("wg_private_key").size(), 44);
        QCOMPARE(f.entry("wg_public_key") != oldPublic, newKeys);
        QCOMPARE(f.posts().size(), registers ? 1 : 0);
        if (registers) {
            // The whole body is compared as text, which fixes the field order and the compact form
            // as well as the values. The key sent must be the one returned.
            QCOMPARE(QString::fromUtf8(f.posts().first().body),
                     QString(R"({"name":"macOS device","platform":"macOS","public_key":"%1"})").arg(identity.data().publicKey));
        }
    }

    void publicKeyExistsOnceGetsANewPair()
    {
        Fixture f;
        // Replies are used in order: the first registration meets the conflict, the second is
        // accepted.
        f.server.enqueue("POST", devicesPath, {keyExists(), FakeReply::json(201, deviceReply("dev-2", "x"))});

        const auto identity = f.ensure();
        QVERIFY(identity.isSuccess());
        const auto posts = f.posts();
        QCOMPARE(posts.size(), 2);
        // The conflict must lead to a fresh pair; sending the rejected key again would only repeat
        // it. The second key is also the one left in the store.
        QVERIFY(sentPublicKey(posts[0]) != sentPublicKey(posts[1]));
        QCOMPARE(sentPublicKey(posts[1]), f.entry("wg_public_key"));
        QCOMPARE(identity.data(), (DeviceIdentity{"dev-2", f.entry("wg_public_key")}));
        QCOMPARE(f.entry("device_id"), QString("dev-2"));
    }

    void publicKeyExistsTwiceFails()
    {
        Fixture f;
        // The third reply would succeed, so a manager that retried more than once would return
        // dev-3 and fail the test.
        f.server.enqueue("POST", devicesPath, {keyExists(), keyExists(), FakeReply::json(201, deviceReply("dev-3", "x"))});

        const auto identity = f.ensure();
        QVERIFY(identity.isFailure());
        QCOMPARE(identity.error().code, QString("PUBLIC_KEY_EXISTS"));
        QCOMPARE(identity.error().message, QString("La clave ya está registrada."));
        const auto posts = f.posts();
        QCOMPARE(posts.size(), 2);
        // After the second refusal the last generated pair stays stored, but no identifier does,
        // so the store does not claim a registration that failed.
        QCOMPARE(sentPublicKey(posts[1]), f.entry("wg_public_key"));
        QCOMPARE(f.entry("wg_private_key").size(), 44);
        QVERIFY(!f.store.entries.contains("lumora_device_id"));
    }

    void otherRegistrationFailuresAreNotRetried()
    {
        Fixture f;
        f.server.enqueue("POST", devicesPath,
                         FakeReply::json(403, R"({"error": {"code": "DEVICE_LIMIT_REACHED", "message": "Límite"}})"));
        const auto identity = f.ensure();
        QCOMPARE(identity.error().code, QString("DEVICE_LIMIT_REACHED"));
        QCOMPARE(f.posts().size(), 1);
        const QString publicKey = f.entry("wg_public_key");
        // The pair is stored even though registration was refused, which lets a later attempt
        // offer the same key.
        QCOMPARE(sentPublicKey(f.posts().first()), publicKey);

        // The next attempt registers the same, kept, pair.
        f.server.enqueue("POST", devicesPath, FakeReply::json(201, deviceReply("dev-4", "x")));
        QCOMPARE(f.ensure().data(), (DeviceIdentity{"dev-4", publicKey}));
    }

    void storeFailuresReachTheCaller()
    {
        Fixture f;
        const AppError locked{"KEYCHAIN_LOCKED", "locked", {}};
        // The store now reports this error, and it must come back whole before a request is made:
        // the request count stays at zero.
        f.store.failWith = locked;
        QCOMPARE(f.ensure().error(), locked);
        QCOMPARE(f.posts().size(), 0);
    }

    void clearAndReset()
    {
        Fixture f;
        f.server.enqueue("POST", devicesPath, FakeReply::json(201, deviceReply("dev-5", "x")));
        QVERIFY(f.ensure().isSuccess());
        const QString publicKey = f.entry("wg_public_key");
        // An entry without the prefix, as the session side uses in the same store. It must outlive
        // the reset below.
        f.store.entries.insert("access_token", "session");

        QVERIFY(QCoro::waitFor(f.manager.clearDeviceRegistration()).isSuccess());
        QVERIFY(!f.store.entries.contains("lumora_device_id"));
        // Clearing drops the identifier alone; the key pair remains for the next registration.
        QCOMPARE(f.entry("wg_public_key"), publicKey);

        // A cleared registration registers the same key again.
        f.server.enqueue("POST", devicesPath, FakeReply::json(201, deviceReply("dev-6", "x")));
        QCOMPARE(f.ensure().data(), (DeviceIdentity{"dev-6", publicKey}));

        QVERIFY(QCoro::waitFor(f.manager.resetDeviceIdentity()).isSuccess());
        // Comparing the full key list shows that the reset removed the identifier and both keys,
        // and left the unprefixed entry in place.
        QCOMPARE(f.store.entries.keys(), QStringList{"access_token"});
    }
};

LUMORA_TEST_GUILESS_MAIN(TestDeviceIdentityManager)
#include "tst_device_identity_manager.moc"
