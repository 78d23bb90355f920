#include "core/di/async_value.h"


#include <exception>

namespace lumora {

AsyncValue::AsyncValue(Build build, Lifetime lifetime, QObject* parent)
    : QObject(parent), _build(std::move(build)), _lifetime(lifetime)
{
}

AsyncValue::~AsyncValue() = default;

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
    const quint64 generation = ++_generation;
    if (_clock)
        _timer = ScopedTimer(*_clock, _interval, false, [this] { invalidate(); });
    emit changed();
    _tasks.start(run(QPointer<AsyncValue>(this), _build, generation));
}

QCoro::Task<> AsyncValue::run(QPointer<AsyncValue> self, Build build, quint64 generation)
{
    Result<QVariant> outcome;
    try {
        outcome = co_await build();
    } catch (const std::exception& e) {
        outcome = Failure{AppError{QStringLiteral("INTERNAL_ERROR"), QString::fromUtf8(e.what()), {}}};
    } catch (...) {
        outcome = Failure{AppError{QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Error desconocido"), {}}};
    }
    if (self)
        self->settle(generation, std::move(outcome));
}

void AsyncValue::settle(quint64 generation, Result<QVariant> outcome)
{
    if (generation != _generation)
        return; // a newer build or a disposal superseded this one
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
    ++_generation;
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
