/*
 * start() brings up the X server first, takes the display number it reports, then starts the tray
 * host on that display. The environment of the test process itself changes along the way and stays
 * changed after the object is gone. A step that fails leaves a reason and returns false; processes
 * already started are left to the destructor.
 */
#include "tray_desktop.h"

#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace lumora::test {

bool TrayDesktop::start()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (xvfb.isEmpty() || trayer.isEmpty()) {
        _skipReason = QStringLiteral("needs Xvfb and trayer (Debian packages xvfb and trayer)");
        return false;
    }
    // Even a crashed test must not leave a server and a tray host behind.
    for (QProcess* process : {&_x, &_tray})
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The server writes its display number once it accepts clients.
    _x.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    if (!_x.waitForStarted(10000) || !_x.waitForReadyRead(15000)) {
        _skipReason = QStringLiteral("Xvfb did not start");
        return false;
    }
    // The server picks a free display itself, so parallel tests do not collide: a reply of 99 and
    // a newline becomes :99.
    const QByteArray display = ':' + _x.readLine().trimmed();
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(display));
    _tray.setProcessEnvironment(env);
    _tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--transparent", "false"});
    if (!_tray.waitForStarted(10000)) {
        _skipReason = QStringLiteral("trayer did not start");
        return false;
    }
    return true;
}

TrayDesktop::~TrayDesktop()
{
    // The tray host is a client of the server, so it goes first. Each gets 5 s to obey terminate
    // before kill.
    for (QProcess* process : {&_tray, &_x}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(5000);
    }
}

} // namespace lumora::test
