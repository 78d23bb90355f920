#include "core/di/async_value.h"


#include <exception>

namespace lumora {

AsyncValue::AsyncValue(Build build, Lifetime lifetime, QObject* parent)
    : QObject(parent), _build(std::move(build)), _lifetime(lifetime)
{
}

AsyncValue::~AsyncValue() = default;

// Starts no timer itself: build() arms it, so a call made after the first build takes effect from
// the next one.
void AsyncValue::rebuildEvery(Clock& clock, milliseconds interval)
{
    _clock = &clock;
    _interval = interval;
}

void AsyncValue::observe()
{
    ++_observers;
    if (!_built)
        build();
}

void AsyncValue::release()
{
    if (_observers == 0)
        return;
    if (--_observers == 0 && _lifetime == Lifetime::autoDispose)
        dispose();
}

void AsyncValue::invalidate()
{
    // A kept-alive entry lives on without observers (the daily update check must keep running).
    if (_observers > 0 || (_lifetime == Lifetime::keepAlive && _built))
        build();
    else
        dispose();
}

void AsyncValue::build()
{
    _built = true;
    _building = true;
    // A newer build or a disposal supersedes the one under way.
    _tasks.cancel();
    if (_clock)
        _timer = ScopedTimer(*_clock, _interval, false, [this] { invalidate(); });
    emit changed();
    _tasks.start(run(_build));
}

QCoro::Task<Result<QVariant>> AsyncValue::guardedBuild(Build build)
{
    try {
        co_return co_await build();
    } catch (const std::exception& e) {
        co_return Failure{AppError{QStringLiteral("INTERNAL_ERROR"), QString::fromUtf8(e.what()), {}}};
    } catch (...) {
        co_return Failure{AppError{QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Error desconocido"), {}}};
    }
}

QCoro::Task<> AsyncValue::run(Build build)
{
    const std::optional<Result<QVariant>> outcome = co_await _tasks.guard(guardedBuild(std::move(build)));
    if (outcome)
        settle(*outcome);
}

void AsyncValue::settle(Result<QVariant> outcome)
{
    _building = false;
    if (outcome.isSuccess()) {
        _status = Data;
        _value = outcome.data();
        _error.reset();
    } else {
        _status = Error;
        _value = QVariant();
        _error = outcome.error();
    }
    emit changed();
}

void AsyncValue::dispose()
{
    _tasks.cancel();
    _timer.cancel();
    const bool hadOutcome = _built;
    _built = false;
    _building = false;
    _status = Loading;
    _value = QVariant();
    _error.reset();
    if (hadOutcome)
        emit changed();
}

AsyncValueObserver::~AsyncValueObserver()
{
    if (_source)
        _source->release();
}

void AsyncValueObserver::setSource(AsyncValue* source)
{
    if (source == _source)
        return;
    if (_source)
        _source->release();
    _source = source;
    if (_source)
        _source->observe();
    emit sourceChanged();
}

} // namespace lumora
