// ManagementRepositoryImpl over the real ApiClient: against a scripted server for the exact
// requests and the unreadable replies, and against lumora-devbackend for the managers' scopes and
// a client's whole life.
#include "core/network/api_client.h"
#include "features/management/data/management_repository_impl.h"
#include "test_program.h"

#include "api_client_fixture.h"
#include "dev_backend_process.h"
#include "test_compare.h"

#include <QtTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// The id in this reply differs from the ids that requests() sends, and nothing compares the two.
// The reply only has to parse, so that the call ends in success and the request can be examined.
const QByteArray clientReply = R"({"data": {"id": "c/1", "display_name": "Ana", "status": "active",
    "usage": {"bytes_used": 1, "gb_used": 0, "percentage_used": 0}}})";

// The base class is built before the member, so `client` already exists when the repository is
// constructed on it.
struct Scripted : ApiClientFixture {
    ManagementRepositoryImpl repository{client};
};

// Signs in to the dev backend as `email` and returns a repository that uses that session.
struct Signed {
    // The order of these members matters: api is built from store and clock, and repository from
    // api, so each must be declared after what it uses.
    InMemorySecureStorage store;
    VirtualClock clock{QDateTime::currentDateTimeUtc()};
    ApiClient api;
    ManagementRepositoryImpl repository{api};

    Signed(const DevBackendProcess& backend, const QString& email)
        : api(store, clock, ApiClientConfig{backend.baseUrl(), backend.caPath()})
    {
        OrderedJson credentials = {{"email", email.toStdString()}, {"password", "demo1234"}};
        // The decoder hands the JSON back unchanged because only the token is wanted, and waitFor
        // runs an event loop until the reply is in, so the constructor returns with the sign-in
        // finished.
        const auto signedIn = QCoro::waitFor(api.post<Json>("/auth/login", credentials, [](const Json& j) { return j; }));
        // A refused sign-in leaves the store without a token and reports nothing here; it shows up
        // in the first check on a repository call.
        if (signedIn.isSuccess())
            store.entries.insert("access_token",
                                 QString::fromStdString(signedIn.data()["access_token"].get<std::string>()));
    }
};

// Keeps the overview's order and any duplicates; the callers only ask whether a name is contained.
QStringList namesOf(const ManagementOverviewDto& overview)
{
    QStringList names;
    for (const ManagedClientDto& c : overview.clients)
        names << c.displayName;
    return names;
}
} // namespace

// The tests on Scripted each get their own server, while those on Signed share one backend
// process, so what one of them creates there is visible to the next.
class TestManagementRepository : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, and a failure here stops the whole run,
    // including the tests that never touch the backend.
    void initTestCase() { QVERIFY2(_backend.start(), qPrintable(_backend.errorText())); }

    // Every call, its method, its path (the id kept in one segment) and its body.
    void requests_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");

        // The id is "a/../b". With its slashes sent as %2F it stays one segment; left as they are,
        // the path could be normalised to /v1/management/clients/b, which is another client.
        QTest::newRow("client") << "get" << QByteArray("GET") << "/v1/management/clients/a%2F..%2Fb" << "";
        QTest::newRow("create") << "create" << QByteArray("POST") << "/v1/management/clients"
                                << R"({"name":"Lía","planSlug":"unlimited","dataCapGb":800})";
        QTest::newRow("rename") << "rename" << QByteArray("POST") << "/v1/management/clients/a%2F..%2Fb/rename"
                                << R"({"name":"Ana M"})";
        QTest::newRow("limit") << "limit" << QByteArray("POST") << "/v1/management/clients/a%2F..%2Fb/data-limit"
                               << R"({"dataCapGb":25})";
        // Removing the limit sends the key with an explicit null, so the body differs from one in
        // which dataCapGb is simply absent.
        QTest::newRow("no limit is null") << "unlimit" << QByteArray("POST")
                                          << "/v1/management/clients/a%2F..%2Fb/data-limit" << R"({"dataCapGb":null})";
        QTest::newRow("revoke") << "revoke" << QByteArray("DELETE") << "/v1/management/clients/a%2F..%2Fb" << "";
        // Unencoded, the "?" in "x?y#z" would start a query and the "#" a fragment, and the
        // request would name client "x".
        QTest::newRow("query and fragment stay in the id")
            << "revoke?#" << QByteArray("DELETE") << "/v1/management/clients/x%3Fy%23z" << "";
    }
    void requests()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        Scripted f;
        // Creation answers with a voucher (client id, code, plan, duration) instead of a client
        // record, so it needs a reply of its own; the other calls get clientReply.
        const QByteArray created = R"({"data": {"client_id": "c9", "display_name": "Lía", "code": "LUM-1",
                                       "plan_name": "Ilimitado", "duration_days": 30}})";
        f.server.enqueue(method, path, FakeReply::json(200, call == "create" ? created : clientReply));
        const QString id = "a/../b";
        bool ok = false;
        // The call column picks the method. The final else takes the one name left in the table,
        // "revoke?#", which passes its own id instead of `id`.
        if (call == "get")
            ok = QCoro::waitFor(f.repository.getClient(id)).isSuccess();
        else if (call == "create")
            ok = QCoro::waitFor(f.repository.createClient("Lía", "unlimited", 800)).isSuccess();
        else if (call == "rename")
            ok = QCoro::waitFor(f.repository.renameClient(id, "Ana M")).isSuccess();
        else if (call == "limit")
            ok = QCoro::waitFor(f.repository.setDataLimit(id, 25)).isSuccess();
        else if (call == "unlimit")
            ok = QCoro::waitFor(f.repository.setDataLimit(id, std::nullopt)).isSuccess();
        else if (call == "revoke")
            ok = QCoro::waitFor(f.repository.revokeClient(id)).isSuccess();
        else
            ok = QCoro::waitFor(f.repository.revokeClient("x?y#z")).isSuccess();
        QVERIFY(ok);
        // Exactly one request: nothing was repeated or fetched besides, and the index 0 used below
        // is valid.
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.server.requests()[0].method, method);
        QCOMPARE(f.server.requests()[0].path, path);
        // Bodies are compared as text, so the order of the keys counts, and "Lía" has to travel as
        // plain UTF-8 and not as an escape sequence.
        QCOMPARE(QString::fromUtf8(f.server.requests()[0].body), body);
    }

    // The status alone decides. A revocation that the server has carried out must not be reported
    // as failed because its reply is empty, is not JSON or has no data.
    void revokeSucceedsWhateverTheBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("204 empty") << 204 << QByteArray();
        QTest::newRow("200 data null") << 200 << QByteArray(R"({"data": null})");
        QTest::newRow("200 not JSON") << 200 << QByteArray("revoked");
        QTest::newRow("200 unrelated object") << 200 << QByteArray(R"({"ok": true})");
    }
    void revokeSucceedsWhateverTheBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Scripted f;
        f.server.enqueue("DELETE", "/v1/management/clients/c1", FakeReply::json(status, body));
        QVERIFY(QCoro::waitFor(f.repository.revokeClient("c1")).isSuccess());
    }

    void unreadableRepliesAndBackendErrors()
    {
        Scripted f;
        // The two replies are used in turn, one for each getOverview call. The first has a summary
        // but no clients list, so it cannot be read although its status is 200.
        f.server.enqueue("GET", "/v1/management/overview",
                         QList<FakeReply>{FakeReply::json(200, R"({"data": {"scope_label": "x", "summary": {
                                              "total_clients": 0, "active_clients": 0, "online_now": 0,
                                              "total_gb_used": 0}}})"),
                                          FakeReply::json(403, R"({"error": {"code": "FORBIDDEN",
                                              "message": "No tienes permiso para gestionar clientes."}})")});
        // Only the client id is present; without the code and the plan there is no invitation to
        // show, so the call has to fail despite the 201.
        f.server.enqueue("POST", "/v1/management/clients", FakeReply::json(201, R"({"data": {"client_id": "c9"}})"));
        QCOMPARE(QCoro::waitFor(f.repository.getOverview()).error().code, QString("INTERNAL_ERROR"));
        const auto refused = QCoro::waitFor(f.repository.getOverview());
        // An error that the backend words itself keeps its code and message, unlike the unreadable
        // reply above, which becomes INTERNAL_ERROR.
        QCOMPARE(refused.error().code, QString("FORBIDDEN"));
        QCOMPARE(refused.error().message, QString("No tienes permiso para gestionar clientes."));
        QCOMPARE(QCoro::waitFor(f.repository.createClient("a", "basic", 20)).error().code, QString("INTERNAL_ERROR"));
    }

    void scopesOfSellerAndAdmin()
    {
        // Each session has its own store, so the three tokens coexist and the same calls can be
        // compared across roles.
        Signed seller(_backend, "seller@lumoravpn.com");
        Signed admin(_backend, "admin@lumoravpn.com");
        Signed user(_backend, "demo@lumoravpn.com");
        const auto mine = QCoro::waitFor(seller.repository.getOverview());
        const auto all = QCoro::waitFor(admin.repository.getOverview());
        QVERIFY2(mine.isSuccess() && all.isSuccess(), failureText(mine).constData());
        QVERIFY(namesOf(mine.data()).contains("Ana María Rojas"));
        QVERIFY(!namesOf(mine.data()).contains("Rosa Castillo"));
        QVERIFY(namesOf(all.data()).contains("Rosa Castillo"));
        QVERIFY(all.data().clients.size() > mine.data().clients.size());
        // The summary counts the seller's own scope, not the whole system. The cast gives both
        // sides the same type, which QCOMPARE requires.
        QCOMPARE(mine.data().summary.totalClients, qint64(mine.data().clients.size()));

        // A seller cannot reach another reseller's client; an administrator can.
        QString othersId;
        // The id has to come from the administrator's list because the seller's does not contain
        // that client. The check above has shown that the name is there, so othersId gets filled.
        for (const ManagedClientDto& c : all.data().clients) {
            if (c.displayName == "Rosa Castillo")
                othersId = c.id;
        }
        // The seller is told "not found" and not "forbidden", so the answer does not reveal that
        // the client exists.
        QCOMPARE(QCoro::waitFor(seller.repository.getClient(othersId)).error().code, QString("CLIENT_NOT_FOUND"));
        QCOMPARE(QCoro::waitFor(admin.repository.getClient(othersId)).data().displayName, QString("Rosa Castillo"));
        QCOMPARE(QCoro::waitFor(user.repository.getOverview()).error().code, QString("FORBIDDEN"));
    }

    // The demo's path for both managers: create, rename, set and remove a limit, revoke.
    void clientLifeCycle_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("seller") << "seller@lumoravpn.com";
        QTest::newRow("admin") << "admin@lumoravpn.com";
    }
    void clientLifeCycle()
    {
        QFETCH(QString, email);
        Signed manager(_backend, email);
        const auto created = QCoro::waitFor(manager.repository.createClient("Lía Montero", "premium", 100));
        QVERIFY2(created.isSuccess(), failureText(created).constData());
        QVERIFY(created.data().code.startsWith("LUM-"));
        QCOMPARE(created.data().planName, QString("Premium"));
        // Every later step uses this id, so the rename cannot break the link to the client.
        const QString id = created.data().clientId;

        const auto listed = QCoro::waitFor(manager.repository.getOverview());
        QVERIFY(namesOf(listed.data()).contains("Lía Montero"));

        QCOMPARE(QCoro::waitFor(manager.repository.renameClient(id, "Lía M.")).data().displayName, QString("Lía M."));
        // The reply to the change already carries the updated client: 40 replaces the 100 given at
        // creation, and the next line takes the limit away altogether.
        QCOMPARE(QCoro::waitFor(manager.repository.setDataLimit(id, 40)).data().usage.dataCapGb, std::optional<qint64>(40));
        QCOMPARE(QCoro::waitFor(manager.repository.setDataLimit(id, std::nullopt)).data().usage.dataCapGb, std::nullopt);
        // Reads the client afresh, which shows that the rename was stored and not just echoed in
        // its own reply.
        QCOMPARE(QCoro::waitFor(manager.repository.getClient(id)).data().displayName, QString("Lía M."));

        QVERIFY(QCoro::waitFor(manager.repository.revokeClient(id)).isSuccess());
        QCOMPARE(QCoro::waitFor(manager.repository.getClient(id)).error().code, QString("CLIENT_NOT_FOUND"));
        // Looks for the new name; the old one left the list with the rename and would prove
        // nothing about the revocation.
        QVERIFY(!namesOf(QCoro::waitFor(manager.repository.getOverview()).data()).contains("Lía M."));
    }

private:
    DevBackendProcess _backend;
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this .cpp and
// not in a header.
LUMORA_TEST_GUILESS_MAIN(TestManagementRepository)
#include "tst_management_repository.moc"
