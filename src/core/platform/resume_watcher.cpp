/*
 * Turns two independent signs of a wake-up into the one resumed() signal. The constructor
 * subscribes to the D-Bus signal and starts a repeating timer; the signal lands in
 * onPrepareForSleep(), each tick in compareClocks(), which measures how far the wall clock outran
 * the monotonic one since the previous tick. The two paths share _logindWokeAt, so a jump found
 * shortly after a D-Bus wake-up is not announced again.
 */
#include "core/platform/resume_watcher.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>

namespace lumora {

Q_LOGGING_CATEGORY(lcResume, "lumora.resume")

namespace {
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

qint64 steadyMilliseconds()
{
    // CLOCK_MONOTONIC: it does not count the time the machine sleeps.
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

qint64 wallMilliseconds() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

ResumeWatcher::ResumeWatcher(QDBusConnection systemBus, Clock& clock, Milliseconds monotonic, Milliseconds wall,
                             QObject* parent)
    : QObject(parent), _bus(std::move(systemBus)), _monotonic(std::move(monotonic)), _wall(std::move(wall))
{
    if (!_monotonic)
        _monotonic = steadyMilliseconds;
    if (!_wall)
        _wall = wallMilliseconds;
    // Subscribed whether or not logind runs now: no call waits on the bus.
    _logind = _bus.isConnected()
        && _bus.connect(QString::fromLatin1(logindService), logindPath, logindManager, QStringLiteral("PrepareForSleep"),
                        this, SLOT(onPrepareForSleep(bool)));
    // Both baselines are read before the timer starts, so the first check measures from
    // construction and not from zero.
    _lastWall = _wall();
    _lastMonotonic = _monotonic();
    _jumpTimer = ScopedTimer(clock, jumpCheckInterval, true, [this] { compareClocks(); });
}

ResumeWatcher::~ResumeWatcher()
{
    if (_logind)
        _bus.disconnect(QString::fromLatin1(logindService), logindPath, logindManager, QStringLiteral("PrepareForSleep"),
                        this, SLOT(onPrepareForSleep(bool)));
}

void ResumeWatcher::onPrepareForSleep(bool sleeping)
{
    if (sleeping)
        return;
    qCInfo(lcResume) << "the machine woke up";
    _logindWokeAt = _monotonic();
    emit resumed();
}

void ResumeWatcher::compareClocks()
{
    const qint64 wall = _wall();
    const qint64 steady = _monotonic();
    // If the wall clock gains 65,000 ms and the monotonic one 5,000, the jump is 60,000 and passes
    // the 3,000 limit. A wall clock set back gives a negative number, which is ignored.
    const qint64 jumped = (wall - _lastWall) - (steady - _lastMonotonic);
    // Moved on before the returns below, so a jump counts in one check only and small drifts do
    // not add up.
    _lastWall = wall;
    _lastMonotonic = steady;
    if (jumped <= jumpTolerance.count())
        return;
    if (_logindWokeAt && steady - *_logindWokeAt < logindCovers.count())
        return;
    qCInfo(lcResume) << "the wall clock moved" << jumped << "ms past the monotonic one: a sleep";
    emit resumed();
}

} // namespace lumora
