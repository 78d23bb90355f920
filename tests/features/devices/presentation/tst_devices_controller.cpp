// The devices screen's rules without rendering: card data, the confirmation before a removal,
// and what a reply does once the screen is gone.
#include "features/devices/domain/device_repository.h"
#include "features/devices/presentation/devices_controller.h"
#include "test_program.h"

#include "virtual_clock.h"

#include <QSignalSpy>
#include <QTest>

#include <deque>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {
// Only the id and platform matter to the caller; the name and key are derived from the id, so "d1"
// gives "Device d1" and "pk-d1". Tests that expect a device name in a signal rely on this form.
DeviceDto device(const QString& id, const QString& platform, std::optional<DeviceConnectionDto> connection = {})
{
    return DeviceDto{id, "Device " + id, platform, "pk-" + id, true, std::nullopt, std::move(connection)};
}

// The server name is passed separately from the connected flag, so a row can combine a named
// server with a closed connection.
DeviceConnectionDto connection(bool connected, std::optional<QString> serverName)
{
    return DeviceConnectionDto{connected, std::move(serverName), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// The backend's device list; each answer arrives 100 ms (virtual) later.
class ScriptedDevices final : public DeviceRepository {
public:
    explicit ScriptedDevices(VirtualClock& clock) : _clock(clock) {}

    QList<DeviceDto> devices;
    // Each removeDevice call takes one result from the front. A test must queue a result before it
    // confirms a removal, because front() on an empty deque is undefined behaviour.
    std::deque<Result<void>> removals;
    // Ids are noted as the request starts, not when its reply comes, so a failed or still pending
    // removal shows up here too.
    QStringList removed;
    int listed = 0;

    // The counter rises and the list is copied before the wait. A reply therefore carries the
    // devices as they were when the request was made, even if a removal changes the list during
    // the 100 ms.
    QCoro::Task<Result<QList<DeviceDto>>> getDevices() override
    {
        ++listed;
        const QList<DeviceDto> now = devices;
        co_await _clock.sleep(100ms);
        co_return Success(now);
    }
    // Registration plays no part in these tests; the override exists because the interface must be
    // complete, and it answers with a failure at once.
    QCoro::Task<Result<DeviceDto>> registerDevice(QString, QString, QString) override
    {
        co_return Failure{AppError{"UNUSED", "x", {}}};
    }
    // The id is taken by value, so the coroutine frame owns it and it is still valid after the
    // sleep, even when the caller is gone. The device leaves the list only on success, which is
    // what a later getDevices then reports.
    QCoro::Task<Result<void>> removeDevice(QString deviceId) override
    {
        removed << deviceId;
        co_await _clock.sleep(100ms);
        auto next = removals.front();
        removals.pop_front();
        if (next.isSuccess())
            devices.removeIf([&](const DeviceDto& d) { return d.id == deviceId; });
        co_return next;
    }

private:
    VirtualClock& _clock;
};

// Member order matters: the repository holds a reference to the clock, and the list's loader
// reaches the repository through this. Reverse destruction takes the list down first and the clock
// last. Since the loader captures this, a Fixture has to stay where it was built.
struct Fixture {
    VirtualClock clock;
    ScriptedDevices repository{clock};
    // The loader wraps the typed list in a QVariant, the value type AsyncValue is given here. With
    // autoDispose the value is dropped when its last observer leaves, which the last test checks.
    AsyncValue list{[this]() -> QCoro::Task<Result<QVariant>> {
                        const auto devices = co_await repository.getDevices();
                        co_return devices.map([](const QList<DeviceDto>& l) { return QVariant::fromValue(l); });
                    },
                    AsyncValue::Lifetime::autoDispose};

    // Gives the screen its repository and list, then moves the clock by the 100 ms one reply
    // takes. Tests thus start with the first load finished and listed at 1; later clock steps
    // count from there.
    void attach(DevicesController& screen)
    {
        screen.setRepository(&repository);
        screen.setDeviceList(&list);
        clock.advance(100ms);
    }
};
} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Time comes from the virtual clock, so replies arrive exactly when a test advances
// it.
class TestDevicesController : public QObject {
    Q_OBJECT
private slots:
    void cards_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<std::optional<DeviceConnectionDto>>("link");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("server");
        const std::optional<DeviceConnectionDto> none;
        QTest::newRow("android") << "android" << none << "phone_android" << false << "";
        QTest::newRow("ios") << "ios" << none << "phone_iphone" << false << "";
        QTest::newRow("windows") << "windows" << none << "laptop_windows" << false << "";
        QTest::newRow("macos") << "macos" << none << "laptop_mac" << false << "";
        QTest::newRow("linux") << "linux" << none << "computer" << false << "";
        // Platform matching is case-sensitive: "macos" gets laptop_mac, while "macOS" falls
        // through to the generic "devices" icon, just like the unknown "tv".
        QTest::newRow("macOS as this client writes it") << "macOS" << none << "devices" << false << "";
        QTest::newRow("unknown") << "tv" << none << "devices" << false << "";
        QTest::newRow("connected with a server")
            << "android" << std::optional(connection(true, "Madrid 1")) << "phone_android" << true << "Madrid 1";
        // A server name alone is not shown. The connected flag decides, so "Madrid 1" with false
        // gives an empty server text and the grey dot.
        QTest::newRow("not connected, server named")
            << "android" << std::optional(connection(false, "Madrid 1")) << "phone_android" << false << "";
        QTest::newRow("connected without a server name")
            << "android" << std::optional(connection(true, std::nullopt)) << "phone_android" << true << "";
    }
    void cards()
    {
        QFETCH(QString, platform);
        QFETCH(std::optional<DeviceConnectionDto>, link);
        QFETCH(bool, connected);
        Fixture f;
        f.repository.devices = {device("d1", platform, link)};
        DevicesController screen;
        f.attach(screen);
        // value(0) yields an invalid QVariant when the list is empty, so a missing card becomes an
        // empty map and fails the icon check instead of reading out of range.
        const QVariantMap card = screen.devices().value(0).toMap();
        QTEST(card["icon"].toString(), "icon");
        QCOMPARE(card["connected"].toBool(), connected);
        QCOMPARE(card["dotColor"].value<QColor>(), connected ? QColor("#00C853") : QColor("#9E9E9E"));
        QTEST(card["connectedServer"].toString(), "server");
    }

    void emptyListAndErrorText()
    {
        Fixture f;
        DevicesController screen;
        f.attach(screen);
        QCOMPARE(screen.status(), int(AsyncValue::Data));
        QVERIFY(screen.empty());

        // This loader fails without using the virtual clock, so no advance is needed; QTRY_COMPARE
        // runs the event loop until the error status shows.
        AsyncValue failing([]() -> QCoro::Task<Result<QVariant>> {
            co_return Failure{AppError{"NETWORK_ERROR", "Sin conexión a internet", {}}};
        }, AsyncValue::Lifetime::autoDispose);
        screen.setDeviceList(&failing);
        QTRY_COMPARE(screen.status(), int(AsyncValue::Error));
        // The text holds the error's full text form, code and message together, after an "Error: "
        // prefix.
        QCOMPARE(screen.errorText(), "Error: AppError(NETWORK_ERROR: Sin conexión a internet)");
    }

    void removalNeedsAYes_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("cancel") << false;
        QTest::newRow("delete") << true;
    }
    void removalNeedsAYes()
    {
        QFETCH(bool, confirmed);
        Fixture f;
        // The id contains "/" and "?" to show that the controller hands it to the repository
        // unchanged; encoding belongs to the layer below.
        f.repository.devices = {device("a/b?x", "ios"), device("d2", "linux")};
        // One result is queued because one removal at most may reach the repository. In the cancel
        // row it stays unused.
        f.repository.removals = {Success()};
        DevicesController screen;
        f.attach(screen);
        // A spy records only signals sent after it is created, so both come before the request.
        QSignalSpy asked(&screen, &DevicesController::confirmationRequested);
        QSignalSpy removed(&screen, &DevicesController::removed);

        screen.requestRemoval("a/b?x");
        QCOMPARE(asked.size(), 1);
        // The signal carries the device's name for the dialog, not its id; the controller itself
        // remembers which id was asked about.
        QCOMPARE(asked.first().first().toString(), "Device a/b?x");
        QVERIFY(f.repository.removed.isEmpty()); // nothing before the answer

        screen.answerRemoval(confirmed);
        // This step delivers the removal's reply. On "delete" that reply starts a reload, which
        // needs another 100 ms, so the list is Loading at this point; on "cancel" nothing ran and
        // it stays Data.
        f.clock.advance(100ms);
        QCOMPARE(f.repository.removed, confirmed ? QStringList{"a/b?x"} : QStringList{});
        QCOMPARE(removed.size(), confirmed ? 1 : 0);
        QCOMPARE(screen.status(), int(confirmed ? AsyncValue::Loading : AsyncValue::Data));
        f.clock.advance(100ms); // the reload, when there is one
        QCOMPARE(f.repository.listed, confirmed ? 2 : 1);
        QCOMPARE(screen.devices().size(), confirmed ? 1 : 2);
        if (confirmed)
            QCOMPARE(removed.first().first().toString(), "Device removed");

        screen.answerRemoval(true); // a second answer to the same dialog does nothing
        // 200 ms would cover a removal and its reload, so anything a second answer had started
        // would be visible by now.
        f.clock.advance(200ms);
        QCOMPARE(f.repository.removed.size(), confirmed ? 1 : 0);
    }

    void failedRemovalShowsTheMessage()
    {
        Fixture f;
        f.repository.devices = {device("d1", "ios")};
        // The message is what the failed signal must carry, without the code; compare the list's
        // error text, which includes both.
        f.repository.removals = {Failure{AppError{"DEVICE_NOT_FOUND", "Dispositivo no encontrado.", {}}}};
        DevicesController screen;
        f.attach(screen);
        QSignalSpy failed(&screen, &DevicesController::failed);
        QSignalSpy removed(&screen, &DevicesController::removed);
        screen.requestRemoval("d1");
        screen.answerRemoval(true);
        f.clock.advance(100ms);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), "Dispositivo no encontrado.");
        QCOMPARE(removed.size(), 0);
        QCOMPARE(f.repository.listed, 1); // no reload
    }

    void replyAfterTheScreenClosedChangesNothing()
    {
        Fixture f;
        f.repository.devices = {device("d1", "ios")};
        f.repository.removals = {Success()};
        // The screen is on the heap so that it can be destroyed while the removal is still waiting
        // on the clock.
        auto* screen = new DevicesController;
        f.attach(*screen);
        screen->requestRemoval("d1");
        screen->answerRemoval(true);
        delete screen; // the user left while the request ran
        // The repository's coroutine resumes here although the screen no longer exists. The
        // removal still completes, but the code that awaited it must not touch the deleted screen
        // or ask for a reload.
        f.clock.advance(100ms);
        QCOMPARE(f.repository.removed, QStringList{"d1"});
        QCOMPARE(f.repository.listed, 1);
        QCOMPARE(f.list.observers(), 0);
        QCOMPARE(f.list.status(), AsyncValue::Loading); // dropped with its last view, not reloaded
        // No sleep is left on the clock, so no further request is waiting for its reply.
        QCOMPARE(f.clock.pendingTimers(), 0);
    }
};

// The class has Q_OBJECT inside a .cpp, so the moc output must be included after it; without that
// include its meta-object code would be missing at link time.
LUMORA_TEST_GUILESS_MAIN(TestDevicesController)
#include "tst_devices_controller.moc"
