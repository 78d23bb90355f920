#pragma once

#include "core/utils/clock.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

namespace lumora {

// Tells when the machine wakes from sleep: logind's PrepareForSleep(false) on the system bus,
// or, where logind says nothing, the wall clock jumping ahead of the monotonic one (which stands
// still while the machine sleeps).
class ResumeWatcher final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* logindService = "org.freedesktop.login1";
    static constexpr milliseconds jumpCheckInterval{5000};
    // More than this between the two clocks over one check is a sleep.
    static constexpr milliseconds jumpTolerance{3000};
    // A jump this soon after logind's own word is that same wake-up.
    static constexpr milliseconds logindCovers{30'000};

    // Milliseconds of a clock: the wall clock's since the epoch, or a monotonic one that stands
    // still while the machine sleeps. Both real by default; `clock` only paces the checks.
    using Milliseconds = std::function<qint64()>;

    ResumeWatcher(QDBusConnection systemBus, Clock& clock, Milliseconds monotonic = {}, Milliseconds wall = {},
                  QObject* parent = nullptr);
    ~ResumeWatcher() override;

    // Whether logind's signal is subscribed to (a system bus is there).
    bool followsLogind() const { return _logind; }

signals:
    void resumed();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void compareClocks();

    QDBusConnection _bus;
    Milliseconds _monotonic;
    Milliseconds _wall;
    bool _logind = false;
    std::optional<qint64> _logindWokeAt;
    qint64 _lastWall = 0;
    qint64 _lastMonotonic = 0;
    ScopedTimer _jumpTimer;
};

} // namespace lumora
