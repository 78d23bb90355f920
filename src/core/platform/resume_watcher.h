#pragma once

#include "core/utils/clock.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace lumora {

// Tells when the machine wakes from sleep: logind's PrepareForSleep(false) on the system bus,
// or, where logind is absent, the wall clock jumping ahead of the monotonic one (which stands
// still while the machine sleeps).
class ResumeWatcher final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* logindService = "org.freedesktop.login1";
    static constexpr milliseconds jumpCheckInterval{5000};
    // More than this between the two clocks over one check is a sleep.
    static constexpr milliseconds jumpTolerance{3000};

    // Milliseconds of a clock that stands still while the machine sleeps.
    using Monotonic = std::function<qint64()>;

    ResumeWatcher(QDBusConnection systemBus, Clock& clock, Monotonic monotonic = {}, QObject* parent = nullptr);
    ~ResumeWatcher() override;

    bool followsLogind() const { return _logind; }

signals:
    void resumed();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void watchClocks();
    void compareClocks();

    QDBusConnection _bus;
    Clock& _clock;
    Monotonic _monotonic;
    bool _logind = false;
    ScopedTimer _jumpTimer;
    QDateTime _lastWall;
    qint64 _lastMonotonic = 0;
};

} // namespace lumora
