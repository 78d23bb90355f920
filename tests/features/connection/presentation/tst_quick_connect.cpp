// The tray's quick connect goes through the same connect flow as the screen: a backend that
// forgot the device gets it registered once more, and the kill-switch preference is used.
#include "connection_fixture.h"
#include "core/di/bool_state.h"
#include "features/connection/presentation/quick_connect.h"
#include "pending_task.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// Runs QuickConnect against a scripted API server whose first connect reply is DEVICE_NOT_FOUND,
// then counts the requests and reads the device id out of the last one to show that the retry used
// the new registration.
std::string sentDeviceId(const RecordedRequest& request)
{
    return Json::parse(request.body.toStdString()).at("device_id").get<std::string>();
}
} // namespace

class TestQuickConnect : public QObject {
    Q_OBJECT
private slots:
    void deviceNotFoundReregistersOnceWithTheKillSwitchPreference()
    {
        ConnectionFixture f;
        BoolState killSwitch(true);
        QuickConnect quick(*f.manager, f.identity, killSwitch);
        QVERIFY(f.registerDevice());
        // The fixture's own registration has already been counted here, so only the increase
        // matters below.
        const int registrations = f.requestsTo("/v1/devices");
        // Replies are queued before the connect starts: the refusal, the new device "dev-2", then
        // what scriptConnect() adds for the second attempt.
        f.api.server.enqueue("POST", "/v1/connect", FakeReply::json(404, errorReply("DEVICE_NOT_FOUND")));
        f.api.server.enqueue("POST", "/v1/devices", FakeReply::json(201, deviceReply("dev-2")));
        f.scriptConnect();
        PendingTask<Result<void>> connecting(quick.connect());
        QTRY_VERIFY(connecting.done());
        QVERIFY(connecting.result().isSuccess());
        QCOMPARE(f.requestsTo("/v1/devices"), registrations + 1);
        // One refused request and one retry; a third would mean that registration is repeated
        // without limit.
        QCOMPARE(f.requestsTo("/v1/connect"), 2);
        QCOMPARE(sentDeviceId(f.api.server.requestsTo("/v1/connect").last()), "dev-2");
        // The preference was set to true above, so this shows that it reached the manager.
        QVERIFY(f.manager->killSwitchEnabled());
        QCOMPARE(f.manager->currentState().status, TunnelStatus::connected);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestQuickConnect)
#include "tst_quick_connect.moc"
