// Start-up in this process with the desktop integration running: closing the window while nobody
// is signed in ends the program, even though the integration keeps closes from closing it.
#include "app/application.h"
#include "app/startup.h"
#include "core/platform/desktop/xdg_launch_at_login.h"
#include "fake_desktop_notifier.h"
#include "fake_tray_icon.h"
#include "in_memory_secure_storage.h"
#include "test_program.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

static int runStartupCloseTests(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing may leave the machine: the backend is a closed loopback port.
    qputenv("LUMORA_API_BASE", "https://127.0.0.1:9");
    lumora::Application app(argc, argv);
    auto tray = std::make_shared<lumora::test::FakeTrayIcon>();
    lumora::Startup startup(app, {.secureStorage = std::make_shared<lumora::test::InMemorySecureStorage>(),
                                  .trayIcon = tray,
                                  .desktopNotifier = std::make_shared<lumora::test::FakeDesktopNotifier>(),
                                  .launchAtLogin = std::make_shared<lumora::XdgLaunchAtLogin>(dir.path() + "/autostart")});

    bool closeRefused = false;
    QTimer::singleShot(0, &app, [&] {
        QWindow* window = QGuiApplication::topLevelWindows().value(0);
        if (window)
            closeRefused = !window->close(); // the integration takes the request and ends the program
    });
    // Bounded: a program that does not end fails the test.
    QTimer::singleShot(20000, &app, [&] { app.exit(3); });
    const int exitCode = startup.run();

    QFile log(dir.path() + "/lumora_startup.log");
    log.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(log.readAll());
    bool ok = true;
    auto check = [&](bool condition, const char* what) {
        if (!condition) {
            fprintf(stderr, "FAIL: %s\n%s\n", what, qPrintable(text));
            ok = false;
        }
    };
    check(text.contains("  desktop integration OK\n"), "the desktop integration started");
    check(closeRefused, "the close request went to the integration");
    check(exitCode == 0, "closing while signed out ends the program");
    check(tray->destroyed, "the tray icon went with the window");
    if (ok)
        printf("PASS: closing while signed out ends the program\n");
    return ok ? 0 : 1;
}
LUMORA_TEST_ENTRY(runStartupCloseTests)
