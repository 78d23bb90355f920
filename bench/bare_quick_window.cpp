// The reference for the start-up benchmark: the smallest Qt Quick program with a window of the
// client's size. Prints "first frame" once its first frame is on screen, then quits.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 420; height: 760; visible: true }");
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
