// Start-up in this process with a window manager that fails: the root view still comes up and the
// failure is logged.
#include "app/application.h"
#include "app/startup.h"
#include "core/platform/window_manager.h"
#include "test_program.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {
// Fails at initialization and counts the calls that would change the window. The const queries
// return empty values and are not counted, so calls staying at 0 means that no changing step
// followed the failure.
class FailingWindowManager final : public lumora::WindowManager {
public:
    lumora::Result<void> ensureInitialized() override
    {
        // The log check below expects this code and text joined as "WINDOW_UNAVAILABLE: no window
        // manager here".
        return lumora::Failure{lumora::AppError{"WINDOW_UNAVAILABLE", "no window manager here", {}}};
    }
    void setTitle(const QString&) override { ++calls; }
    void setMinimumSize(QSize) override { ++calls; }
    void setSize(QSize) override { ++calls; }
    QSize size() const override { return {}; }
    QRect screenGeometry() const override { return {}; }
    void move(QPoint) override { ++calls; }
    void show() override { ++calls; }
    void focus() override { ++calls; }
    void setListener(lumora::WindowListener*) override { ++calls; }
    void setPreventClose(bool) override { ++calls; }
    bool isVisible() const override { return false; }
    bool isFocused() const override { return false; }
    void restore() override { ++calls; }
    void hide() override { ++calls; }
    void destroy() override { ++calls; }
    int calls = 0;
};
} // namespace

static int runStartupWindowTests(int argc, char** argv)
{
    QTemporaryDir dir;
    // The environment must be complete before Application is constructed, since Qt picks its
    // platform plugin then.
    qputenv("TMPDIR", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    lumora::Application app(argc, argv);
    // The test keeps its own reference so that it can read the counter after the run.
    auto windows = std::make_shared<FailingWindowManager>();
    lumora::Startup startup(app, {.windowManager = windows});

    bool rootViewMounted = false;
    // Queued now but fired only once the event loop turns inside run(). It records whether a
    // top-level window exists and then quits, which lets run() return. The captured locals must
    // therefore outlive that call.
    QTimer::singleShot(0, &app, [&] {
        rootViewMounted = !QGuiApplication::topLevelWindows().isEmpty();
        app.quit();
    });
    const int exitCode = startup.run();

    QFile log(dir.path() + "/lumora_startup.log");
    log.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(log.readAll());
    bool ok = true;
    // Records a failure without returning, so one run reports all failed conditions, each with the
    // full log text.
    auto check = [&](bool condition, const char* what) {
        if (!condition) {
            fprintf(stderr, "FAIL: %s\n%s\n", what, qPrintable(text));
            ok = false;
        }
    };
    check(exitCode == 0, "the program ends normally");
    check(rootViewMounted, "the root view is mounted");
    // The two leading spaces and the newline tie the match to the complete message of a record, so
    // a longer message containing these words does not pass.
    check(text.contains("  runApp returned\n"), "runApp returned is logged");
    check(text.contains("  desktop integration FAILED: AppError(WINDOW_UNAVAILABLE: no window manager here)\n"),
          "the failure record is logged");
    check(!text.contains("desktop integration OK"), "the block stops at the failure");
    // Complements the log check: a window step could run without leaving a record, but it would
    // raise the counter.
    check(windows->calls == 0, "no window step runs after the failure");
    if (ok)
        printf("PASS: failing window manager\n");
    return ok ? 0 : 1;
}
LUMORA_TEST_ENTRY(runStartupWindowTests)
