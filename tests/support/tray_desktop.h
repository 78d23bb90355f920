#pragma once

#include <QProcess>
#include <QString>

namespace lumora::test {

// An X server (Xvfb) with a tray host (trayer) of the caller's own, for checks of what a desktop
// shows; both end with this object. start() points DISPLAY and QT_QPA_PLATFORM at it, so call it
// before the Qt application is created.
class TrayDesktop {
public:
    TrayDesktop() = default;
    ~TrayDesktop();
    TrayDesktop(const TrayDesktop&) = delete;
    TrayDesktop& operator=(const TrayDesktop&) = delete;

    // False, with `skipReason()` set, where Xvfb or trayer is missing or does not start.
    bool start();
    QString skipReason() const { return _skipReason; }

private:
    QProcess _x;
    QProcess _tray;
    QString _skipReason;
};

} // namespace lumora::test
