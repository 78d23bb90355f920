/*
 * Sends DELETE calls through the API client and reads back the path the fixture's server received,
 * to show that pathSegment() keeps an id inside one piece of the path. Ids with reserved
 * characters must arrive percent-encoded, and ids that cannot be a segment must end in an error
 * before a request goes out. Each test takes its rows from the _data() slot of the same name, so a
 * new id needs one new row.
 */
#include "api_client_fixture.h"
#include "core/utils/path_segment.h"
#include "pending_task.h"
#include "test_compare.h"
#include "test_program.h"

#include <QTest>

using namespace lumora;
using namespace lumora::test;

class TestPathSegment : public QObject {
    Q_OBJECT

private slots:
    void idStaysInsideItsSegment_data();
    void idStaysInsideItsSegment();
    void idsThatCannotBeASegmentAreRefused_data();
    void idsThatCannotBeASegmentAreRefused();
};

void TestPathSegment::idStaysInsideItsSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("receivedPath");

    QTest::newRow("plain id") << "3f2a-b_9.x~" << "/v1/devices/3f2a-b_9.x~";
    QTest::newRow("parent traversal") << "../x" << "/v1/devices/..%2Fx";
    QTest::newRow("slash") << "a/b" << "/v1/devices/a%2Fb";
    QTest::newRow("query") << "?q=1" << "/v1/devices/%3Fq%3D1";
    QTest::newRow("fragment") << "#" << "/v1/devices/%23";
    // An id that already looks encoded is encoded once more: its percent sign becomes %25, so %2F
    // arrives as %252F and decodes to the id as typed, not to a slash.
    QTest::newRow("percent") << "%2F" << "/v1/devices/%252F";
    QTest::newRow("space and unicode") << "a b ñ" << "/v1/devices/a%20b%20%C3%B1";
    QTest::newRow("backslash") << "..\\x" << "/v1/devices/..%5Cx";
    // Dots are refused only as a whole id of one or two; three are an ordinary name and pass
    // unchanged.
    QTest::newRow("three dots") << "..." << "/v1/devices/...";
}

void TestPathSegment::idStaysInsideItsSegment()
{
    QFETCH(QString, id);
    QFETCH(QString, receivedPath);
    ApiClientFixture f;
    f.server.enqueue("DELETE", receivedPath, FakeReply::json(204, {}));

    PendingTask<Result<void>> call(f.client.del(QStringLiteral("/devices/") + pathSegment(id)));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    QVERIFY2(call.result().isSuccess(), failureText(call.result()).constData());
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.requests()[0].path, receivedPath);
    // The "query" row depends on this: its question mark has to arrive as %3F within the path
    // instead of starting a query.
    QVERIFY(f.server.requests()[0].query.isEmpty());
}

void TestPathSegment::idsThatCannotBeASegmentAreRefused_data()
{
    QTest::addColumn<QString>("id");
    // An empty id would leave the path of the collection itself. URL normalisation removes the
    // segments "." and "..", and encoding them does not help, since %2E means the same as a dot.
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
}

void TestPathSegment::idsThatCannotBeASegmentAreRefused()
{
    QFETCH(QString, id);
    ApiClientFixture f;
    PendingTask<Result<void>> call(f.client.del(QStringLiteral("/management/clients/") + pathSegment(id)));
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    // No reply is queued here, so the error has to come from the client's side of the call.
    QCOMPARE(call.result().error().code, QStringLiteral("INTERNAL_ERROR"));
    QVERIFY(f.server.requests().isEmpty());
}

LUMORA_TEST_GUILESS_MAIN(TestPathSegment)
#include "tst_path_segment.moc"
