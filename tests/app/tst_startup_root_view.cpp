// Start-up in this process with a root view that cannot be created (it imports a QML module that
// is not installed): the program logs it and ends with a failure instead of running on without
// a window while holding the link socket.
#include "app/application.h"
#include "app/startup.h"
#include "core/platform/deep_link_channel.h"
#include "test_program.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

static int runStartupRootViewTests(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    QDir(dir.path()).mkpath("runtime");
    QFile::setPermissions(dir.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (dir.path() + "/runtime").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QFile view(dir.path() + "/Main.qml");
    view.open(QIODevice::WriteOnly);
    view.write("import QtQuick\nimport Lumora.NotInstalled\nWindow { visible: true }\n");
    view.close();

    lumora::Application app(argc, argv);
    lumora::Startup startup(app, {}, QUrl::fromLocalFile(view.fileName()));
    // Bounds a start-up that would otherwise run its event loop for ever.
    bool hung = false;
    QTimer::singleShot(20000, &app, [&] {
        hung = true;
        app.exit(0);
    });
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
    check(!hung, "the program ends by itself");
    check(exitCode != 0, "the exit status reports the failure");
    check(text.contains("  root view FAILED: the root view could not be loaded\n"), "the failure is logged");
    check(!text.contains("runApp returned"), "nothing runs after the failed view");
    check(!QFile::exists(lumora::DeepLinkChannel::socketPath()), "the link socket was never opened");
    if (ok)
        printf("PASS: root view that cannot be created\n");
    return ok ? 0 : 1;
}
LUMORA_TEST_ENTRY(runStartupRootViewTests)
