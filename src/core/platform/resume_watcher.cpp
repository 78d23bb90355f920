#include "core/platform/resume_watcher.h"

#include <QDBusConnectionInterface>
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
} // namespace

ResumeWatcher::ResumeWatcher(QDBusConnection systemBus, Clock& clock, Monotonic monotonic, QObject* parent)
    : QObject(parent), _bus(std::move(systemBus)), _clock(clock), _monotonic(std::move(monotonic))
{
    if (!_monotonic)
        _monotonic = steadyMilliseconds;
    const QString service = QString::fromLatin1(logindService);
    _logind = _bus.isConnected() && _bus.interface() && _bus.interface()->isServiceRegistered(service).value()
        && _bus.connect(service, logindPath, logindManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
    if (!_logind) {
        qCInfo(lcResume) << "logind is not on the system bus; sleep is told by the clocks";
        watchClocks();
    }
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
    emit resumed();
}

void ResumeWatcher::watchClocks()
{
    _lastWall = _clock.now();
    _lastMonotonic = _monotonic();
    _jumpTimer = ScopedTimer(_clock, jumpCheckInterval, true, [this] { compareClocks(); });
}

void ResumeWatcher::compareClocks()
{
    const QDateTime wall = _clock.now();
    const qint64 steady = _monotonic();
    const qint64 wallPassed = _lastWall.msecsTo(wall);
    const qint64 steadyPassed = steady - _lastMonotonic;
    _lastWall = wall;
    _lastMonotonic = steady;
    if (wallPassed - steadyPassed > jumpTolerance.count()) {
        qCInfo(lcResume) << "the wall clock moved" << wallPassed - steadyPassed << "ms past the monotonic one: a sleep";
        emit resumed();
    }
}

} // namespace lumora
