/*
 * Eases a value between 0 and 1 on a shared timer. setRunning() and a change of the motion
 * preference both end in follow(), which joins the pulse to PulseTick or takes it off and returns
 * its value to 0. The tick hands one elapsed time to the pulses it holds; step() turns it into a
 * value and setValue() signals the change. The tick keeps raw pointers, so a pulse leaves it on
 * destruction.
 */
#include "shared/paced_pulse.h"

#include "core/platform/desktop/reduced_motion.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace lumora {

namespace {
// The one tick every running pulse steps on; it runs only while some pulse does.
class PulseTick {
public:
    static PulseTick& instance()
    {
        static PulseTick tick;
        return tick;
    }

    void add(PacedPulse* pulse)
    {
        if (std::find(_pulses.begin(), _pulses.end(), pulse) != _pulses.end())
            return;
        _pulses.push_back(pulse);
        if (!_timer.isActive()) {
            _timer.start();
            // The clock starts once and keeps counting while the timer is stopped, so a pulse that
            // joins later still falls into the common phase.
            if (!_since.isValid())
                _since.start();
        }
        pulse->step(_since.elapsed());
    }

    void remove(PacedPulse* pulse)
    {
        std::erase(_pulses, pulse);
        if (_pulses.empty())
            _timer.stop();
    }

private:
    PulseTick()
    {
        _timer.setInterval(1000 / PacedPulse::stepsPerSecond);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _since.elapsed();
            for (PacedPulse* pulse : std::vector(_pulses)) // a step may stop a pulse
                pulse->step(now);
        });
    }

    QTimer _timer;
    QElapsedTimer _since; // one origin, so pulses of one duration move in phase
    std::vector<PacedPulse*> _pulses;
};

qreal easeInOutQuad(qreal t)
{
    return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
}
} // namespace

PacedPulse::PacedPulse(QObject* parent) : QObject(parent) {}

PacedPulse::~PacedPulse()
{
    PulseTick::instance().remove(this);
}

void PacedPulse::setRunning(bool running)
{
    if (_running == running)
        return;
    _running = running;
    if (running && !_reducedMotion)
        _reducedMotion = &ReducedMotion::desktop();
    if (running && !_preferenceChange)
        _preferenceChange = connect(_reducedMotion, &ReducedMotion::changed, this, &PacedPulse::follow);
    follow();
    emit runningChanged();
}

void PacedPulse::follow()
{
    if (_running && !_reducedMotion->preferred()) {
        PulseTick::instance().add(this);
    } else {
        PulseTick::instance().remove(this);
        setValue(0);
    }
}

void PacedPulse::setDuration(int duration)
{
    duration = std::max(duration, 1);
    if (_duration == duration)
        return;
    _duration = duration;
    emit durationChanged();
}

void PacedPulse::setWindow(QWindow* window)
{
    if (_window == window)
        return;
    _window = window;
    emit windowChanged();
}

qreal PacedPulse::valueAt(qint64 elapsedMs, int duration)
{
    // With a duration of 2000, 7500 ms leaves 3500 of the 4000 ms cycle, position 1.75; folded
    // back that is 0.25, eased to 0.125.
    const qreal position = qreal(elapsedMs % (2 * qint64(duration))) / duration; // 0 … 2
    return easeInOutQuad(position <= 1 ? position : 2 - position);
}

void PacedPulse::step(qint64 elapsedMs)
{
    // A covered window is not repainted; changing what it shows would only queue frames.
    if (_window && !_window->isExposed())
        return;
    setValue(valueAt(elapsedMs, _duration));
}

void PacedPulse::setValue(qreal value)
{
    // qFuzzyCompare is relative and unsuitable near 0, where a pulse rests, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(_value + 1, value + 1))
        return;
    _value = value;
    emit valueChanged();
}

} // namespace lumora
