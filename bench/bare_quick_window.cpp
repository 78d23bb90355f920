// The references for the start-up benchmark: the smallest Qt Quick program with a window of the
// client's size, or with "controls" the same as a Qt Quick Controls window in the client's style
// showing one line of text. Prints "first frame" once its first frame is on screen, then quits.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool controls = argc > 1 && std::strcmp(argv[1], "controls") == 0;
    if (controls)
        QQuickStyle::setStyle("Material");
    QQmlApplicationEngine engine;
    engine.loadData(controls ? "import QtQuick\nimport QtQuick.Controls\n"
                               "ApplicationWindow { width: 420; height: 760; visible: true; Label { text: \"Sign in\" } }"
                             : "import QtQuick\nWindow { width: 420; height: 760; visible: true }");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app] {
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
        app.quit();
    }, Qt::SingleShotConnection);
    return app.exec();
}
