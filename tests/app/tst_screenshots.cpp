// Renders every screen of the sign-in flow, the shell and the forced-update gate in Spanish and
// English, light and dark, into <build>/screenshots/. The app runs against a scripted HTTPS
// backend on loopback, so the pictures also walk the real flow: sign-in errors, two-step
// sign-in, registration and recovery, signing in, the devices, servers and data-usage screens, and
// a mandatory update arriving a day later.

#include "app/lumora_vpn_app.h"
#include "core/di/service_container.h"
#include "core/l10n/locale_notifier.h"
#include "core/platform/key_value_store.h"
#include "core/platform/package_info.h"
#include "core/router/app_router.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/auth/presentation/forgot_password_controller.h"
#include "features/auth/presentation/login_form_controller.h"
#include "features/auth/presentation/login_screen_controller.h"
#include "features/auth/presentation/register_controller.h"
#include "features/auth/presentation/two_factor_controller.h"
#include "features/bandwidth/presentation/bandwidth_controller.h"
#include "features/connection/presentation/connection_state_model.h"
#include "features/connection/presentation/transport_state_model.h"
#include "features/devices/presentation/devices_controller.h"
#include "features/servers/presentation/server_list_controller.h"
#include "features/management/presentation/client_detail_controller.h"
#include "features/management/presentation/create_client_controller.h"
#include "features/management/presentation/management_screen_controller.h"
#include "features/management/presentation/share_access_controller.h"
#include "features/manual_payment/presentation/manual_payment_controller.h"
#include "features/subscription/presentation/plans_controller.h"
#include "features/subscription/presentation/subscription_controller.h"
#include "features/voucher/presentation/redeem_controller.h"
#include "sign_in_replies.h"
#include "test_program.h"

#include "dev_backend_process.h"
#include "fake_https_server.h"
#include "fake_url_opener.h"
#include "in_memory_secure_storage.h"
#include "virtual_clock.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QQmlProperty>
#include <QStandardPaths>
#include <QTest>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {
// The latest version equals the 1.0.0 that FixedPackageInfo reports and the minimum lies below it,
// so the app has nothing to offer or enforce.
const QByteArray noUpdate = "{\"data\":{\"latest_version\":\"1.0.0\",\"min_supported\":\"0.0.1\"}}";
// The minimum of 9.0.0 is above the 1.0.0 that FixedPackageInfo reports, which makes this update
// mandatory.
const QByteArray forcedUpdate = "{\"data\":{\"latest_version\":\"9.1.0\",\"min_supported\":\"9.0.0\","
                                "\"url\":\"https://downloads.example/lumoravpn\","
                                "\"notes\":\"Mejoras de estabilidad y seguridad.\"}}";
// The password was accepted but no session is given yet: in place of access tokens there is a
// temporary one, and the sign-in state turns to requires2fa.
const QByteArray needsCode = "{\"data\":{\"requires_2fa\":true,\"temp_token\":\"tmp-1\"}}";
const QByteArray connectUser = "{\"data\":{\"access_token\":\"a\",\"refresh_token\":\"r\",\"token_type\":\"Bearer\","
                                "\"expires_in\":3600,\"user\":{\"id\":\"u2\",\"email\":\"leo@lumora.test\",\"role\":\"user\"}}}";
const QByteArray badPassword = "{\"error\":{\"code\":\"INVALID_CREDENTIALS\",\"message\":\"Correo o contraseña incorrectos\"}}";
const QByteArray recoverySent = "{\"data\":{\"message\":\"ok\"}}";
// The three devices cover the three forms of the connection field: connected, known but not
// connected, and null.
const QByteArray deviceList = R"({"data":[
    {"id":"d1","name":"Pixel 8","platform":"android","public_key":"k1",
     "connection":{"connected":true,"server_name":"Madrid 1"}},
    {"id":"d2","name":"MacBook Air","platform":"macOS","public_key":"k2",
     "connection":{"connected":false,"server_name":"Frankfurt 1"}},
    {"id":"d3","name":"PC del estudio","platform":"windows","public_key":"k3","connection":null}]})";
// The entries differ on purpose in form as well as content: a country code in lower case, a status
// in capitals, a missing latency, a load of 0 and one of 80, and an offline premium server.
const QByteArray serverList = R"({"data":[
    {"id":"s1","name":"Madrid 1","country_code":"es","country_name":"España","city":"Madrid",
     "load_percent":12.4,"status":"online","latency_estimate_ms":18.6},
    {"id":"s2","name":"Frankfurt 1","country_code":"DE","country_name":"Alemania","city":"Frankfurt",
     "load_percent":49.6,"status":"online","latency_estimate_ms":34},
    {"id":"s3","name":"Barcelona 1","country_code":"ES","country_name":"España","city":"Barcelona",
     "load_percent":67.5,"status":"ONLINE"},
    {"id":"s4","name":"Nueva York 1","country_code":"US","country_name":"Estados Unidos","city":"Nueva York",
     "load_percent":80,"status":"online","is_premium":true,"latency_estimate_ms":92.3},
    {"id":"s5","name":"Tokio 1","country_code":"JP","country_name":"Japón","city":"Tokio",
     "load_percent":0,"status":"offline","is_premium":true}]})";
// The cap comes in megabytes here: 10240 MB are 10 GB, and 10.4 GB used of them are the 104
// percent given. The allowance is spent, so the connection is throttled.
const QByteArray throttledUsage = R"({"data":{"period":"2026-12","bytes_used":11166914969,"gb_used":10.4,
    "data_cap_mb":10240,"percentage_used":104,"is_throttled":true,"current_bandwidth_mbps":2,"days_remaining":9,
    "projected_usage_gb":14.1,"will_hit_cap":true}})";
// Here the cap comes in gigabytes: 38.7 of 50 are 77.4 percent. Nothing is throttled yet, but the
// projection of 61.2 GB goes past the cap, so will_hit_cap is true as in the throttled reply.
const QByteArray cappedUsage = R"({"data":{"period":"2026-12","bytes_used":41553502617,"gb_used":38.7,
    "data_cap_gb":50,"percentage_used":77.4,"is_throttled":false,"days_remaining":12,"projected_usage_gb":61.2,
    "will_hit_cap":true}})";
const QByteArray usageRefused = R"({"error":{"code":"FORBIDDEN","message":"Sin acceso"}})";
const QByteArray signedInUser = R"({"data": {"access_token": "a", "refresh_token": "r", "token_type": "Bearer",
    "expires_in": 3600, "user": {"id": "u2", "email": "lucia@lumora.test", "role": "user"}}})";
const QByteArray activeSubscription = R"({"data": {"id": "s1", "status": "active", "billing_cycle": "monthly",
    "current_period_start": "2026-12-01T00:00:00Z", "current_period_end": "2027-01-01T00:00:00Z",
    "plan": {"id": "p2", "name": "Recarga 36", "slug": "recarga-36", "price_monthly": 9.99, "max_devices": 3,
             "data_cap_gb": 100}}})";
// A subscription that is past due still exists, so the card keeps showing it while active() turns
// false. Its cap is given in megabytes, unlike that of the active one.
const QByteArray overdueSubscription = R"({"data": {"id": "s1", "status": "past_due", "billing_cycle": "monthly",
    "current_period_start": "2026-11-01T00:00:00Z", "current_period_end": "2026-12-01T00:00:00Z",
    "plan": {"id": "p1", "name": "Básico", "slug": "basico", "price_monthly": 4.99, "max_devices": 1,
             "bandwidth_limit_mbps": 50, "data_cap_mb": 500}}})";
// Sent with status 404, this has to lead to the card's own state for having no subscription.
const QByteArray noSubscription = R"({"error": {"code": "SUBSCRIPTION_NOT_FOUND", "message": "No tienes una suscripción activa."}})";
// The plans vary in what they state: a cap in gigabytes with a speed limit, features without a
// cap, and a cap in megabytes with a validity in days.
const QByteArray planList = R"({"data": [
    {"id": "p1", "name": "Básico", "slug": "basico", "price_monthly": 4.99, "max_devices": 1,
     "bandwidth_limit_mbps": 50, "data_cap_gb": 50},
    {"id": "p2", "name": "Recarga 36", "slug": "recarga-36", "price_monthly": 9.99, "max_devices": 3,
     "features": {"kill_switch": true, "split_tunneling": true}},
    {"id": "p3", "name": "Prueba", "slug": "prueba-7", "price_monthly": 1.5, "max_devices": 1, "data_cap_mb": 500,
     "validity_days": 7}]})";
const QByteArray plansDown = R"({"error": {"code": "PLANS_UNAVAILABLE", "message": "Los planes no están disponibles."}})";
// A request already under review. The payment screen is expected to turn it into five status lines
// and to show them in a dialog without being asked.
const QByteArray paymentInReview = R"({"data": {"request_id": "r1", "status": "IN_REVIEW", "plan_name": "Básico",
    "amount": 10, "timeline": [{"event": "Solicitud creada", "at": "2026-12-14T10:00:00Z"},
                               {"event": "Comprobante recibido", "at": "2026-12-14T18:30:00Z"}]}})";
const QByteArray paymentInstructions = R"({"data": {"request_id": "r2", "status": "pending",
    "reference_code": "LUM-482913", "expires_at": "2026-12-18T10:00:00Z",
    "payment_instructions": {"bank_name": "Banco Demo - Zelle", "account_number": "pagos@lumoravpn.com",
                             "amount": 25, "currency": "USD"}}})";
const QByteArray voucherRedeemed = R"({"data": {"redeemed": true, "plan_name": "Recarga 36", "duration_days": 30,
    "active_until": "2027-01-14"}})";
const QByteArray voucherUsed = R"({"error": {"code": "VOUCHER_ALREADY_USED", "message": "Este código ya fue canjeado."}})";

// Reports the same version whatever the build, so the version replies above have a known number to
// be compared with.
class FixedPackageInfo final : public PackageInfoSource {
public:
    std::optional<PackageInfo> packageInfo() const override { return PackageInfo{"LumoraVPN", "1.0.0", "1"}; }
};

// The phone-like window by default; LUMORA_SCREENSHOT_WINDOW=WIDTHxHEIGHT renders another size
// (a small laptop display, a wide window), its pictures named after it.
QSize windowSize()
{
    // An unset variable gives an empty array, which splits into a single part and falls through to
    // the default. So do "1280", "0x720" and "wide", since toInt() gives 0 for text that is not a
    // number; "1280x720" is taken.
    const QList<QByteArray> asked = qgetenv("LUMORA_SCREENSHOT_WINDOW").split('x');
    if (asked.size() == 2 && asked[0].toInt() > 0 && asked[1].toInt() > 0)
        return QSize(asked[0].toInt(), asked[1].toInt());
    return QSize(420, 760);
}

QString sizeTag()
{
    const QSize size = windowSize();
    // The default size adds nothing to a picture's name and any other adds a part such as
    // 1280x720_, so runs in different sizes do not overwrite each other's pictures.
    return size == QSize(420, 760) ? QString() : QString("%1x%2_").arg(size.width()).arg(size.height());
}

QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    // mkpath() creates missing parent directories as well and succeeds when the directory is
    // already there.
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

template <typename T>
T* findInItems(QQuickItem* item)
{
    // findChild() covers the whole QObject tree below this item. Only when that has no match does
    // the search go on through the visual children, each of which starts a QObject search of its
    // own.
    if (T* found = item->findChild<T*>())
        return found;
    for (QQuickItem* child : item->childItems()) {
        if (T* found = findInItems<T>(child))
            return found;
    }
    return nullptr;
}

// Pages inside the shell's tabs are created by a Repeater and have no QObject parent, so the
// search also walks the visual tree.
template <typename T>
T* find(QObject* root)
{
    // The plain QObject search comes first and the visual tree is walked only if it finds nothing.
    // The result is null when both fail, so callers can put the call inside a retried condition.
    T* found = root->findChild<T*>();
    if (auto* window = qobject_cast<QQuickWindow*>(root); !found && window)
        found = findInItems<T>(window->contentItem());
    return found;
}

// Pages pushed on a stack are not QObject children of the window: walks the item tree instead.
template <typename T>
T* findShown(QQuickItem* item)
{
    // Only objects held directly by an item in the visual tree can match, so a page that has been
    // taken out of that tree is no longer found. Visibility is not tested: a hidden item still in
    // the tree counts.
    if (T* found = item->template findChild<T*>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    for (QQuickItem* child : item->childItems()) {
        if (T* found = findShown<T>(child))
            return found;
    }
    return nullptr;
}

QObject* findShownNamed(QQuickItem* item, const QString& name)
{
    // It returns a QObject, not an item, because popups and dialogs are not items; they are found
    // as children of the item that declares them.
    if (QObject* found = item->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return found;
    for (QQuickItem* child : item->childItems()) {
        if (QObject* found = findShownNamed(child, name))
            return found;
    }
    return nullptr;
}

// Like find(), but also inside the items a Repeater or a Loader made, which have no QObject parent
// (the shell's branch stacks).
template <typename T>
T* findItem(QQuickItem* item, const QString& objectName = {})
{
    // A null start is allowed, so the result of another lookup can be passed on without a check.
    if (!item)
        return nullptr;
    // The start item itself may be the match, which findChild() would never report. An empty name
    // accepts any object of the type.
    if (auto* self = qobject_cast<T*>(item); self && (objectName.isEmpty() || item->objectName() == objectName))
        return self;
    if (T* child = item->findChild<T*>(objectName))
        return child;
    for (QQuickItem* childItem : item->childItems()) {
        if (T* found = findItem<T>(childItem, objectName))
            return found;
    }
    return nullptr;
}

// Items inside flickables hang off the visual tree only.
QQuickItem* findNamedItem(QQuickItem* root, const QString& name)
{
    // It compares the items' own names, parents before children, and sees nothing but items.
    // Controllers and popups need findShownNamed() or one of the typed searches.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findNamedItem(child, name))
            return found;
    }
    return nullptr;
}
} // namespace

// Each test builds its own backend, settings store, container and window, and walks the app in a
// fixed order. The order matters: replies are queued in sequence, so a step moved or added shifts
// the answers of those after it. The tests share one picture directory, so a picture's name must
// be unique among them.
class TestScreenshots : public QObject {
    Q_OBJECT
private slots:
    void everyScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("mode");
        // Two languages times two modes make four rows: es_light, es_dark, en_light and en_dark.
        // The other tests of this class reuse them.
        for (const char* language : {"es", "en"})
            for (const char* mode : {"light", "dark"})
                QTest::newRow(QByteArray(language) + "_" + mode) << QString(language) << QString(mode);
    }
    void everyScreen()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);

        FakeHttpsServer server;
        // The check at start-up gets the first reply. The second waits for the check that the
        // clock sets off at the end of the test.
        server.enqueue("GET", "/v1/app/version", QList<FakeReply>{FakeReply::json(200, noUpdate), FakeReply::json(200, forcedUpdate)});
        // The three replies match the three sign-ins below in order: one that asks for a code, one
        // that is refused and one that succeeds as administrator.
        server.enqueue("POST", "/v1/auth/login",
                       QList<FakeReply>{FakeReply::json(200, needsCode), FakeReply::json(400, badPassword),
                                        FakeReply::json(200, signedInAdmin)});
        server.enqueue("POST", "/v1/auth/forgot-password", FakeReply::json(200, recoverySent));
        server.enqueue("GET", "/v1/devices", FakeReply::json(200, deviceList));
        server.enqueue("GET", "/v1/servers", FakeReply::json(200, serverList));
        // Opening the usage page takes the first reply and each of the three retries takes the
        // next, so the pages appear as throttled, near the cap, refused and empty.
        server.enqueue("GET", "/v1/bandwidth/usage",
                       QList<FakeReply>{FakeReply::json(200, throttledUsage), FakeReply::json(200, cappedUsage),
                                        FakeReply::json(403, usageRefused), FakeReply::json(200, "{\"data\":{}}")});
        // The address and the certificate authority are set before the container is built, so the
        // app reaches the loopback server from its first request and accepts its test certificate.
        qputenv("LUMORA_API_BASE", server.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", TestCertificates::testCaFile().toUtf8());

        // Each run starts with an empty store. The directory is declared before the app, so it is
        // removed only after the app is gone.
        QTemporaryDir storeDir;
        auto stores = std::make_shared<KeyValueStore>();
        stores->init(storeDir.path());
        stores->openStore("settings", KeyValueStore::ValueType::string);
        // The mode is written as a saved setting before the app exists, so the app starts in it as
        // it would for a returning user.
        stores->writeString("settings", "theme_mode", mode);
        // Spanish is what the app shows with no stored language, so those rows leave the entry out
        // and cover that default.
        if (language != "es")
            stores->writeString("settings", "locale", language);
        // The test keeps its own handle on the clock, since the platform object is moved into the
        // container and the time has to be advanced later.
        auto clock = std::make_shared<VirtualClock>();
        PlatformServices platform;
        platform.clock = clock;
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        platform.packageInfo = std::make_shared<FixedPackageInfo>();
        platform.urlOpener = std::make_shared<FakeUrlOpener>();
        // After the move, platform must not be used again. The app refers to the container, so the
        // container is declared first and destroyed last.
        ServiceContainer container(std::move(platform));
        LumoraVpnApp app(container);
        QVERIFY(app.mount());
        // value(0) gives null when no root object was loaded, where an index would be out of
        // range. The check that follows then ends the test.
        auto* window = qobject_cast<QQuickWindow*>(app.engine().rootObjects().value(0));
        QVERIFY(window);
        window->resize(windowSize());
        window->show();
        // A window can be drawn and captured reliably once the platform has exposed it.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppRouter& router = container.appRouterProvider();
        // The parts join to names such as es_dark_01_login.png, or 1280x720_es_dark_01_login.png
        // for another window size.
        const QString prefix = screenshotDir() + "/" + sizeTag() + language + "_" + mode + "_";
        // Every picture goes through here: a fixed pause, a capture and a file whose format
        // follows from its .png ending.
        const auto shoot = [&](const QString& name) {
            QTest::qWait(450); // page transitions and the theme fade
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(prefix + name + ".png"));
        };

        QTRY_COMPARE(router.location(), "/auth/login");
        QTRY_VERIFY(container.authNotifierProvider().currentState().status == AuthStatus::unauthenticated);
        shoot("01_login");

        auto* form = find<LoginFormController>(window);
        QVERIFY(form);
        form->setProperty("email", "ana@lumora");
        // submit() returns false for this address and the queued sign-in replies stay untouched,
        // so the next sign-in still meets the one that asks for a code.
        QVERIFY(!form->submit());
        shoot("02_login_invalid");

        auto* login = find<LoginScreenController>(window);
        QVERIFY(login);
        // The sign-in goes through the screen's controller, not the form, so the invalid address
        // left in the form does not stand in the way.
        login->login("ana@lumora.test", "secret-pass", true);
        QTRY_VERIFY(container.authNotifierProvider().currentState().requires2fa);
        auto* code = find<TwoFactorController>(window);
        QVERIFY(code);
        // One digit short of a code. No reply is queued for checking a code, so the dialog has to
        // stop this by itself.
        code->setCode("12345");
        code->verify(); // five digits: the dialog shows its rule
        shoot("03_two_factor");
        QMetaObject::invokeMethod(code, "closeRequested"); // what Cancel does

        login->login("ana@lumora.test", "wrong", true);
        QTRY_VERIFY(container.authNotifierProvider().currentState().error.has_value());
        shoot("04_login_error");

        // Clears the message of the failed sign-in, which would otherwise lie over the next
        // pictures.
        QMetaObject::invokeMethod(window->findChild<QObject*>("snackBars"), "dismiss");
        QVERIFY(router.push("/auth/register"));
        QTRY_VERIFY(find<RegisterController>(window));
        auto* registration = find<RegisterController>(window);
        // The three fields are filled with an address that starts with a space, a password of
        // seven characters and a confirmation that differs from it, so one picture shows how the
        // form answers all of them.
        registration->setProperty("email", " ana@lumora.test");
        registration->setProperty("password", "1234567");
        registration->setProperty("confirmation", "123");
        registration->submit();
        shoot("05_register_invalid");
        router.pop();

        QVERIFY(router.push("/auth/forgot-password"));
        QTRY_VERIFY(find<ForgotPasswordController>(window));
        shoot("06_forgot_password");
        auto* recovery = find<ForgotPasswordController>(window);
        recovery->setProperty("email", "ana@lumora.test");
        recovery->submit();
        // The page changes only when the backend has answered, so the picture waits for that and
        // not just for the request.
        QTRY_VERIFY(recovery->sent());
        shoot("07_forgot_password_sent");
        router.pop();

        // The voucher page opens without a session too. It is only drawn here; no code is sent.
        QVERIFY(router.push("/redeem"));
        shoot("08_redeem");
        router.pop();

        QMetaObject::invokeMethod(window->findChild<QObject*>("snackBars"), "dismiss");
        // The controller is looked up again after the pages pushed and popped in between, so the
        // call goes to the sign-in page that is there now.
        login = find<LoginScreenController>(window);
        login->login("ana@lumora.test", "secret-pass", true);
        QTRY_COMPARE(router.location(), "/");
        // The route can change before the shell has registered its tabs. Selecting one by number
        // needs all five in place.
        QTRY_COMPARE(router.branchRoots().size(), 5);
        shoot("09_shell_home_admin");
        router.selectBranch(4);
        shoot("10_shell_management");
        router.selectBranch(2);
        QVERIFY(router.push("/account/devices"));
        // Two things are awaited in order: the page's controller and then its loaded list. The
        // first half also keeps the second from using a null pointer.
        QTRY_VERIFY(find<DevicesController>(window) && !find<DevicesController>(window)->empty());
        shoot("11_shell_account_child");
        auto* devices = find<DevicesController>(window);
        // The dialog is a sibling of the controller, so the search starts at their common parent.
        QObject* confirmation = devices->parent()->findChild<QObject*>("deleteConfirmation");
        QVERIFY(confirmation);
        // Asking for removal only opens the question. The device is deleted after a confirmation,
        // and this test never gives one.
        devices->requestRemoval("d2");
        QTRY_VERIFY(confirmation->property("opened").toBool());
        shoot("20_devices_confirm_delete");
        QMetaObject::invokeMethod(confirmation, "close"); // dismissed: nothing is removed
        // Closing plays a transition. Leaving the page before its end would put the fading dialog
        // into the next picture.
        QTRY_VERIFY(!confirmation->property("visible").toBool());
        QCOMPARE(server.requestsTo("/v1/devices/d2").size(), 0);
        router.pop();

        router.selectBranch(1);
        QTRY_VERIFY(find<ServerListController>(window) && !find<ServerListController>(window)->empty());
        shoot("21_servers");
        find<ServerListController>(window)->select("s3");
        // The choice must reach the container's shared value, not only the mark in the list.
        QCOMPARE(container.selectedServerIdProvider().value(), "s3");
        shoot("22_server_picked");
        QMetaObject::invokeMethod(window->findChild<QObject*>("snackBars"), "dismiss");

        router.selectBranch(2);
        QVERIFY(router.push("/account/bandwidth"));
        QTRY_VERIFY(find<BandwidthController>(window) && find<BandwidthController>(window)->throttled());
        shoot("23_bandwidth_throttled");
        find<BandwidthController>(window)->retry();
        // Both halves are needed: the first reply also had will_hit_cap set, so testing that alone
        // would pass at once on the old data.
        QTRY_VERIFY(find<BandwidthController>(window)->willHitCap() && !find<BandwidthController>(window)->throttled());
        shoot("24_bandwidth_capped");
        find<BandwidthController>(window)->retry();
        // Both sides are plain integers so that they compare, and a failure prints their values.
        QTRY_COMPARE(find<BandwidthController>(window)->status(), int(AsyncValue::Error));
        shoot("25_bandwidth_error");
        find<BandwidthController>(window)->retry();
        // The last reply has an empty data object, which has to be read as nothing used yet and
        // not as an error.
        QTRY_VERIFY(find<BandwidthController>(window)->noUsage());
        shoot("26_bandwidth_nothing_used");
        router.pop();

        clock->advance(24h); // the daily check now finds a mandatory update
        QTRY_VERIFY(QQmlProperty::read(window, "visible").toBool());
        // The check runs in the background after the clock has jumped, so it gets 15 seconds where
        // the other waits use the default of five.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/v1/app/version").size(), 2, 15000);
        // The count rises when the request arrives, which is before the app has read the reply;
        // the pause covers that gap.
        QTest::qWait(200);
        shoot("12_forced_update");

        window->close();
        // The variables belong to the whole process, so they are cleared for whatever runs next;
        // the address points at a server that ends with this test.
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
    }

    // The Account tab, plans, manual payment and voucher screens in each of their states.
    void plansAndPaymentScreens_data() { everyScreen_data(); }
    // Signs in as an ordinary user and takes each screen through its states by using up queued
    // replies. Picture numbers start at 20 as in other tests, so it is the words after the number
    // that keep the files apart.
    void plansAndPaymentScreens()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);

        FakeHttpsServer server;
        server.enqueue("GET", "/v1/app/version", FakeReply::json(200, noUpdate));
        server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, signedInUser));
        // Opening the account tab takes the first reply and the two calls of refresh() take the
        // others.
        server.enqueue("GET", "/v1/subscriptions/current",
                       QList<FakeReply>{FakeReply::json(200, activeSubscription), FakeReply::json(200, overdueSubscription),
                                        FakeReply::json(404, noSubscription)});
        // The plans page is opened twice: the first visit gets the list and the second the error.
        server.enqueue("GET", "/v1/plans", QList<FakeReply>{FakeReply::json(200, planList), FakeReply::json(409, plansDown)});
        server.enqueue("GET", "/v1/manual-payments/status", FakeReply::json(200, paymentInReview));
        server.enqueue("POST", "/v1/manual-payments/request", FakeReply::json(200, paymentInstructions));
        // The refusal comes first, so the success is the last thing the voucher screen shows.
        server.enqueue("POST", "/v1/vouchers/redeem",
                       QList<FakeReply>{FakeReply::json(409, voucherUsed), FakeReply::json(200, voucherRedeemed)});
        qputenv("LUMORA_API_BASE", server.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", TestCertificates::testCaFile().toUtf8());

        QTemporaryDir storeDir;
        auto stores = std::make_shared<KeyValueStore>();
        stores->init(storeDir.path());
        stores->openStore("settings", KeyValueStore::ValueType::string);
        stores->writeString("settings", "theme_mode", mode);
        if (language != "es")
            stores->writeString("settings", "locale", language);
        PlatformServices platform;
        platform.clock = std::make_shared<VirtualClock>();
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        platform.packageInfo = std::make_shared<FixedPackageInfo>();
        platform.urlOpener = std::make_shared<FakeUrlOpener>();
        ServiceContainer container(std::move(platform));
        LumoraVpnApp app(container);
        QVERIFY(app.mount());
        auto* window = qobject_cast<QQuickWindow*>(app.engine().rootObjects().value(0));
        QVERIFY(window);
        window->resize(windowSize());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppRouter& router = container.appRouterProvider();
        const QString prefix = screenshotDir() + "/" + sizeTag() + language + "_" + mode + "_";
        const auto shoot = [&](const QString& name) {
            QTest::qWait(450); // page transitions and the theme fade
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(prefix + name + ".png"));
        };
        const auto dismissSnackBars = [&] {
            QMetaObject::invokeMethod(window->findChild<QObject*>("snackBars"), "dismiss");
        };

        QTRY_COMPARE(router.location(), "/auth/login");
        QTRY_VERIFY(container.authNotifierProvider().currentState().status == AuthStatus::unauthenticated);
        auto* login = find<LoginScreenController>(window);
        QVERIFY(login);
        login->login("lucia@lumora.test", "secret-pass", true);
        QTRY_COMPARE(router.location(), "/");

        router.selectBranch(2);
        QTRY_VERIFY(findShown<SubscriptionController>(window->contentItem()));
        auto* account = findShown<SubscriptionController>(window->contentItem());
        // The card's state is awaited and not just the controller, which exists before its data
        // has come.
        QTRY_COMPARE(int(account->cardState()), int(SubscriptionController::Subscription));
        shoot("20_account_active");
        account->refresh();
        // Before the refresh the card already shows a subscription, an active one. Asking for an
        // inactive one in the same state can be met only by the new reply.
        QTRY_VERIFY(!account->active() && account->cardState() == SubscriptionController::Subscription);
        shoot("21_account_overdue");
        account->refresh();
        QTRY_COMPARE(int(account->cardState()), int(SubscriptionController::NoSubscription));
        shoot("22_account_no_subscription");

        QVERIFY(router.push("/account/plans"));
        QTRY_VERIFY(findShown<PlansController>(window->contentItem()) && findShown<PlansController>(window->contentItem())->state() == PlansController::Data);
        shoot("23_plans");
        router.pop();
        // The old page stays in the tree until its transition ends. Without this wait the next
        // search could find its controller, still holding the good list, and use it for the new
        // visit.
        QTRY_VERIFY(!findShown<PlansController>(window->contentItem()));
        QVERIFY(router.push("/account/plans")); // built anew: fetched again, and the backend is down
        // Each retry looks the controller up anew, as the page and its controller are rebuilt for
        // this visit.
        QTRY_VERIFY(findShown<PlansController>(window->contentItem()) && findShown<PlansController>(window->contentItem())->state() == PlansController::Error);
        shoot("24_plans_error");
        router.pop();

        QVERIFY(router.push("/account/manual-payment"));
        QTRY_VERIFY(findShown<ManualPaymentController>(window->contentItem()));
        auto* payment = findShown<ManualPaymentController>(window->contentItem());
        // The lines come from the status reply, so their number shows that it has been read in
        // full before the picture is taken.
        QTRY_COMPARE(payment->statusLines().size(), 5);
        shoot("25_manual_payment_status");
        QObject* dialog = findShownNamed(window->contentItem(), "paymentStatusDialog");
        QVERIFY(dialog);
        // Nobody opened this dialog: the page shows it by itself when a payment is already under
        // way. It has to be closed before the payment methods can be seen.
        QVERIFY(dialog->property("visible").toBool());
        QMetaObject::invokeMethod(dialog, "close");
        payment->selectMethod("crypto_manual");
        shoot("26_manual_payment_methods");
        payment->requestPayment();
        // The instructions exist only after the backend has answered the request, and they carry
        // the reference code that the picture should show.
        QTRY_VERIFY(payment->hasInstructions());
        shoot("27_manual_payment_instructions");
        router.pop();

        // The code travels as the last part of the route, in lower case, and the page takes it
        // into its field without submitting it.
        QVERIFY(router.push("/redeem/vorer-7k2m-9qxp-4tza"));
        QTRY_VERIFY(findShown<RedeemController>(window->contentItem()));
        auto* redeem = findShown<RedeemController>(window->contentItem());
        shoot("28_redeem_link");
        // The second argument equals the length of the text in each call: 8 for this unfinished
        // code and 20 for the full ones below.
        redeem->edit("VORER-12", 8);
        redeem->submit();
        shoot("29_redeem_incomplete");
        redeem->edit("VORER-USED-0000-0001", 20);
        redeem->submit();
        // One request in all means that the unfinished code never left the app and that only the
        // second submission did.
        QTRY_COMPARE(server.requestsTo("/v1/vouchers/redeem").size(), 1);
        // The request being counted says nothing about its answer, so the picture waits until the
        // controller has stopped loading.
        QTRY_VERIFY(!redeem->loading());
        shoot("30_redeem_refused");
        dismissSnackBars();
        redeem->edit("VORER-7K2M-9QXP-4TZA", 20);
        redeem->submit();
        // The second submission takes the queued success, so this flag cannot turn true because of
        // the refused one.
        QTRY_VERIFY(redeem->redeemed());
        shoot("31_redeem_success");

        window->close();
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
    }

    // The management screens of an administrator, against the demo backend's clients.
    void managementScreens_data() { everyScreen_data(); }
    // Runs against a backend in a process of its own, not queued replies, so the clients shown are
    // whatever that backend holds and changes made here are answered by it.
    void managementScreens()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);

        DevBackendProcess backend;
        // If the process does not come up, the test stops here with the backend's own error text,
        // before any window is made.
        QVERIFY2(backend.start(), qPrintable(backend.errorText()));
        qputenv("LUMORA_API_BASE", backend.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", backend.caPath().toUtf8());

        QTemporaryDir storeDir;
        auto stores = std::make_shared<KeyValueStore>();
        stores->init(storeDir.path());
        stores->openStore("settings", KeyValueStore::ValueType::string);
        stores->writeString("settings", "theme_mode", mode);
        if (language != "es")
            stores->writeString("settings", "locale", language);
        PlatformServices platform;
        // The backend runs outside this process and does not follow the virtual clock, so the
        // clock starts at the present time and the dates on both sides agree.
        platform.clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        platform.packageInfo = std::make_shared<FixedPackageInfo>();
        platform.urlOpener = std::make_shared<FakeUrlOpener>();
        ServiceContainer container(std::move(platform));
        LumoraVpnApp app(container);
        QVERIFY(app.mount());
        auto* window = qobject_cast<QQuickWindow*>(app.engine().rootObjects().value(0));
        QVERIFY(window);
        window->resize(windowSize());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppRouter& router = container.appRouterProvider();
        const QString prefix = screenshotDir() + "/" + sizeTag() + language + "_" + mode + "_";
        const auto shoot = [&](const QString& name) {
            QTest::qWait(450);
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(prefix + name + ".png"));
        };
        const auto dismissSnackBars = [&] {
            QMetaObject::invokeMethod(window->findChild<QObject*>("snackBars"), "dismiss");
        };
        // Calls a QML function on the item of that name and returns its result. It takes no
        // argument, one or exactly three, since the last branch reads three. An invalid value
        // comes back when the item is not found.
        const auto call = [&](const char* objectName, const char* function, QVariantList args = {}) {
            QObject* item = findItem<QQuickItem>(window->contentItem(), QString::fromLatin1(objectName));
            QVariant result;
            if (!item)
                return result;
            if (args.isEmpty())
                QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result));
            else if (args.size() == 1)
                QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]));
            else
                QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                          Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]));
            return result;
        };
        // The QML functions return the popup they opened, wrapped in a QVariant. A call that found
        // no item gives null here and fails the check. The pause lets the sheet slide away before
        // the next one opens.
        const auto closeSheet = [&](const QVariant& sheet) {
            QObject* popup = sheet.value<QObject*>();
            QVERIFY(popup);
            QMetaObject::invokeMethod(popup, "close");
            QTest::qWait(400);
        };

        QTRY_COMPARE(router.location(), "/auth/login");
        auto* login = find<LoginScreenController>(window);
        QVERIFY(login);
        login->login("admin@lumoravpn.com", "demo1234", true);
        QTRY_COMPARE(router.location(), "/");
        QTRY_COMPARE(router.branchRoots().size(), 5);
        router.selectBranch(4);
        QTRY_VERIFY(findItem<ManagementScreenController>(window->contentItem()));
        auto* overview = findItem<ManagementScreenController>(window->contentItem());
        // The list has to be loaded first: both the search and the opening of the first client
        // below work on it.
        QTRY_COMPARE(overview->status(), AsyncValue::Data);
        QVERIFY(overview->showsScope());
        shoot("20_management_admin");

        overview->setSearchText("ana");
        shoot("21_management_search");
        // The trailing space is part of the input, as it might be typed. The text matches no
        // client, so the empty result is shown.
        overview->setSearchText("zzz ");
        shoot("22_management_no_results");
        // The search must be cleared before the next step, which takes the first entry of the
        // client list and would find none.
        overview->setSearchText("");

        overview->openClient(overview->clients().value(0).toMap().value("id").toString());
        QTRY_VERIFY(findItem<ClientDetailController>(window->contentItem()));
        auto* detail = findItem<ClientDetailController>(window->contentItem());
        QTRY_VERIFY(detail->loaded());
        shoot("23_client_detail");
        // The returned sheet is kept so that exactly this popup can be closed after its picture.
        QVariant sheet = call("clientDetailScreen", "openActions", {true});
        shoot("24_client_actions");
        closeSheet(sheet);
        // The sheet is opened from an existing client with only the plan's name, so the picture
        // shows sharing without an access code.
        sheet = call("clientDetailScreen", "openShare", {detail->client().value("planNameValue")});
        shoot("25_share_no_code");
        closeSheet(sheet);
        router.pop();

        sheet = call("managementScreen", "openCreate");
        QTRY_VERIFY(findItem<CreateClientController>(window->contentItem()));
        auto* create = findItem<CreateClientController>(window->contentItem());
        create->setProperty("name", "Lía Montero");
        shoot("26_create_client");
        create->submit();
        // Creating the client needs an answer from the backend. The sheet for sharing may be there
        // before its code, so both are awaited.
        QTRY_VERIFY(findItem<ShareAccessController>(window->contentItem()) && findItem<ShareAccessController>(window->contentItem())->hasCode());
        shoot("27_share_with_code");
        // Copying leaves a message on the screen, which is the point of the next picture and is
        // then dismissed.
        findItem<ShareAccessController>(window->contentItem())->copyCode();
        shoot("28_code_copied");
        dismissSnackBars();

        window->close();
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
    }

    void connectScreenStates_data() { everyScreen_data(); }
    // Every state of the connect screen, the protocol selector and the settings screen.
    void connectScreenStates()
    {
        // Signs in once and then sets the connection models by hand, so each state can be held
        // still for its picture with no tunnel to wait for.
        QFETCH(QString, language);
        QFETCH(QString, mode);

        FakeHttpsServer server;
        server.enqueue("GET", "/v1/app/version", FakeReply::json(200, noUpdate));
        server.enqueue("POST", "/v1/auth/login", FakeReply::json(200, connectUser));
        qputenv("LUMORA_API_BASE", server.baseUrl().toString().toUtf8());
        qputenv("LUMORA_API_CA", TestCertificates::testCaFile().toUtf8());

        QTemporaryDir storeDir;
        auto stores = std::make_shared<KeyValueStore>();
        stores->init(storeDir.path());
        stores->openStore("settings", KeyValueStore::ValueType::string);
        // A store has one value type, fixed when it is opened, so on/off settings need a store
        // apart from the text ones.
        stores->openStore("settings_flags", KeyValueStore::ValueType::boolean);
        stores->openStore("config_cache", KeyValueStore::ValueType::string);
        stores->writeString("settings", "theme_mode", mode);
        // Two entries in one comma-separated string, so the settings screen has a list of apps to
        // show.
        stores->writeString("settings", "splitTunnelApps", "com.bank.app,org.tv.stream");
        if (language != "es")
            stores->writeString("settings", "locale", language);
        PlatformServices platform;
        platform.clock = std::make_shared<VirtualClock>();
        platform.keyValueStore = stores;
        platform.secureStorage = std::make_shared<InMemorySecureStorage>();
        platform.packageInfo = std::make_shared<FixedPackageInfo>();
        platform.urlOpener = std::make_shared<FakeUrlOpener>();
        platform.simulateTunnel = true;
        ServiceContainer container(std::move(platform));
        LumoraVpnApp app(container);
        QVERIFY(app.mount());
        auto* window = qobject_cast<QQuickWindow*>(app.engine().rootObjects().value(0));
        QVERIFY(window);
        window->resize(windowSize());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        AppRouter& router = container.appRouterProvider();
        // The extra part keeps these numbers, which start at 01 again, from overwriting pictures
        // of the sign-in flow.
        const QString prefix = screenshotDir() + "/" + sizeTag() + language + "_" + mode + "_connect_";
        const auto shoot = [&](const QString& name) {
            QTest::qWait(450);
            QVERIFY(window->grabWindow().save(prefix + name + ".png"));
        };
        QTRY_VERIFY(container.authNotifierProvider().currentState().status == AuthStatus::unauthenticated);
        // The sign-in goes straight to the notifier, as its screen is pictured elsewhere.
        // waitFor() returns when the coroutine has ended.
        QCoro::waitFor(container.authNotifierProvider().login("leo@lumora.test", "secret-pass", true));
        QTRY_COMPARE(router.location(), "/");

        // Designated initialisers must follow the order in which the struct declares its fields,
        // so the priority comes before the endpoint and the transport last, unlike in the
        // parameter list.
        const auto profile = [](const char* protocol, const char* transport, int priority, const char* endpoint) {
            return ConnectionProfile{.protocol = protocol, .priority = priority, .endpoint = endpoint, .transport = transport};
        };
        // The list is in order of priority, 1 to 3. Later steps use it by index: 0 is the
        // preferred connection and 1 the first fallback.
        const QList<ConnectionProfile> profiles{profile("wireguard", "udp", 1, "198.51.100.7:51820"),
                                                profile("amneziawg", "amneziawg", 2, "198.51.100.7:51821"),
                                                profile("websocket", "xray", 3, "cdn.lumora.test:443")};
        ConnectionStateModel& state = container.currentConnectionStateProvider();
        TransportStateModel& transport = container.transportStateProvider();
        // The states that name a server are copied from this one, so they differ only in the
        // fields given to copyWith().
        const ConnectionState base{.serverName = "Madrid 1", .serverCountry = "ES"};
        struct Shot { const char* name; ConnectionState state; };
        // The pictures follow a connection from start to end. The connected one has round figures
        // to read on screen: 1,572,864 bytes are 1.5 MiB, 245,760 are 240 KiB and 3725 seconds are
        // 1 hour, 2 minutes and 5 seconds.
        const Shot shots[] = {
            {"01_disconnected", ConnectionState{}},
            {"02_connecting", ConnectionState{.status = TunnelStatus::connecting}},
            {"03_negotiating", base.copyWith({.status = TunnelStatus::negotiating,
                                             .negotiationMessage = "Probando WireGuard (prioridad 1)..."})},
            {"04_connected", base.copyWith({.status = TunnelStatus::connected,
                                           .stats = ByteStats{1'572'864, 245'760, std::chrono::seconds(3725)},
                                           .protocol = VpnProtocol::wireguard, .availableProfiles = profiles})},
            {"05_reconnecting", base.copyWith({.status = TunnelStatus::reconnecting, .protocol = VpnProtocol::wireguard,
                                              .availableProfiles = profiles})},
            {"06_disconnecting", base.copyWith({.status = TunnelStatus::disconnecting})},
            {"07_failed", ConnectionState{.status = TunnelStatus::failed}},
        };
        // The button and the server card hold still from one state to the next.
        const auto placeOf = [&](const char* name) {
            // Scene coordinates make the places comparable whatever the items' parents are. An
            // item that is missing gives (-1, -1), which cannot equal a place found on screen
            // before.
            QQuickItem* item = findNamedItem(window->contentItem(), name);
            return item ? item->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
        };
        // Empty until the first state has been drawn; that state then sets the places for all the
        // others.
        std::optional<std::pair<QPointF, QPointF>> places;
        for (const Shot& shot : shots) {
            state.show(shot.state);
            // A transport is in use only while connected. Every other state shows none, but still
            // passes on its list of available profiles, which may be empty.
            transport.show(shot.state.status == TunnelStatus::connected ? std::optional(profiles[0]) : std::nullopt,
                           shot.state.availableProfiles);
            transport.setMonitoring(shot.state.status == TunnelStatus::connected);
            transport.showHealth(TransportHealthStatus{.isHealthy = true, .latencyMs = 42, .packetLoss = 0});
            shoot(shot.name);
            // The places are read after the picture, whose pause has let any movement come to
            // rest.
            const std::pair now{placeOf("connectButton"), placeOf("serverSelector")};
            if (!places)
                places = now;
            // The comparison has no tolerance: a shift of one pixel between states fails. The
            // message prints the vertical positions, now and at first, to show which item moved.
            QVERIFY2(now == *places, qPrintable(QString("%1: button at %2, server card at %3 (first: %4, %5)")
                                                    .arg(shot.name).arg(now.first.y()).arg(now.second.y())
                                                    .arg(places->first.y()).arg(places->second.y())));
        }

        // Connected over a pinned fallback, with the chain open.
        state.show(base.copyWith({.status = TunnelStatus::connected,
                                  .stats = ByteStats{1'073'741'824, 52'428'800, std::chrono::seconds(59)},
                                  .protocol = VpnProtocol::amneziaWg, .availableProfiles = profiles,
                                  .pinnedProtocol = VpnProtocol::amneziaWg}));
        // The profile at index 1 has priority 2, so the screen shows a connection that is not on
        // the preferred transport.
        transport.show(profiles[1], profiles);
        transport.showHealth(TransportHealthStatus{.isHealthy = true, .latencyMs = 120, .packetLoss = 2});
        QObject* chain = findNamedItem(window->contentItem(), "transportChain");
        QVERIFY(chain);
        // The chain is opened by setting its property, so the picture does not depend on where it
        // would have to be clicked.
        chain->setProperty("expanded", true);
        shoot("08_connected_chain");

        QObject* badge = findNamedItem(window->contentItem(), "protocolBadge");
        QVERIFY(badge);
        // Invoking the signal by name runs the badge's handlers as a click would, without needing
        // its position on screen.
        QMetaObject::invokeMethod(badge, "clicked");
        shoot("09_protocol_selector");
        QMetaObject::invokeMethod(window, "showSnackBar",
                                  Q_ARG(QVariant, "Conectado vía AmneziaWG. Recuerda: WireGuard es el más rápido. Protocolo fijado."),
                                  Q_ARG(QVariant, false));
        // The protocol selector was left open, so any drawer is closed here. The class is private
        // to Qt Quick Controls, hence the test by class name and the call by method name.
        for (QObject* popup : window->findChildren<QObject*>()) {
            if (popup->inherits("QQuickDrawer"))
                QMetaObject::invokeMethod(popup, "close");
        }
        shoot("10_switch_success");
        QMetaObject::invokeMethod(window->findChild<QObject*>("snackBars"), "dismiss");

        router.selectBranch(3);
        // The route confirms that the fourth tab, index 3, is the settings page before its entries
        // are searched.
        QTRY_COMPARE(router.location(), "/settings");
        QQuickItem* languages = findNamedItem(window->contentItem(), "languageSelector");
        QVERIFY(languages);
        QMetaObject::invokeMethod(languages, "clicked"); // the choices open, the one in use checked
        shoot("11_settings");
        // A second click folds the choices away again, so they are not in the pictures that
        // follow.
        QMetaObject::invokeMethod(languages, "clicked");
        // "Export logs" opens a file dialog that the installed modules provide.
        QQuickItem* exportEntry = findNamedItem(window->contentItem(), "exportLogsEntry");
        QVERIFY(exportEntry);
        // The entry is an item but the dialog is not, so the two need different searches.
        QObject* exportDialog = findShownNamed(window->contentItem(), "exportLogsDialog");
        QVERIFY(exportDialog);
        QMetaObject::invokeMethod(exportEntry, "clicked");
        // The dialog comes from an installed module, so a wait that runs out here can mean that
        // the module did not load.
        QTRY_VERIFY(exportDialog->property("visible").toBool());
        shoot("11_export_logs");
        // Rejecting closes the dialog without choosing a file, so no logs are written.
        QMetaObject::invokeMethod(exportDialog, "reject");
        QTRY_VERIFY(!exportDialog->property("visible").toBool());
        QQuickItem* logout = findNamedItem(window->contentItem(), "logoutEntry");
        QVERIFY(logout);
        QMetaObject::invokeMethod(logout, "clicked");
        shoot("12_logout_confirm");
        // Escape closes the confirmation, so the session is still there when the window closes.
        QTest::keyClick(window, Qt::Key_Escape);

        window->close();
        qunsetenv("LUMORA_API_BASE");
        qunsetenv("LUMORA_API_CA");
    }
};

// Renders under Xvfb when it is installed (offscreen drops Material elevation), else offscreen.
static int runScreenshotsTests(int argc, char** argv)
{
    QProcess xvfb;
    // Being set is enough to choose offscreen rendering, even with an empty value.
    if (!QStandardPaths::findExecutable("Xvfb").isEmpty() && !qEnvironmentVariableIsSet("LUMORA_SCREENSHOTS_OFFSCREEN")) {
        // With -displayfd, Xvfb picks a free display itself and writes its number to the given
        // descriptor, here standard output. Runs side by side do not compete for a number.
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
        // The number is written once the server accepts connections, so the first output also says
        // that it is ready. If it fails to come in time, the environment stays as it was.
        if (xvfb.waitForStarted(5000) && xvfb.waitForReadyRead(10000)) {
            // The output is a line such as "99" with its line break; trimmed and given a colon, it
            // becomes the display name ":99".
            const QByteArray display = xvfb.readLine().trimmed();
            qputenv("DISPLAY", ":" + display);
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    // The platform plugin is chosen when the application object is built, so both variables have
    // to be set before this line.
    QApplication application(argc, argv);
    TestScreenshots test;
    // qExec() returns the number of failed tests, 0 when all pass, and that number becomes the
    // result of the program.
    const int failures = QTest::qExec(&test, argc, argv);
    xvfb.terminate();
    // The wait gives the display server up to five seconds to end before its process object is
    // destroyed.
    xvfb.waitForFinished(5000);
    return failures;
}
LUMORA_TEST_ENTRY(runScreenshotsTests)

#include "tst_screenshots.moc"
