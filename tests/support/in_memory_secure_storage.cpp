/*
 * Each operation first yields to the event loop, then checks for the scripted failure, and only
 * then touches the map. A failure set during that wait therefore still applies to a call already
 * under way.
 */
#include "in_memory_secure_storage.h"

#include <QCoroTimer>
#include <QTimer>

namespace lumora::test {

namespace {
QCoro::Task<> nextTurn()
{
    // A zero timeout fires once control is back in the event loop, so callers really suspend.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}
} // namespace

QCoro::Task<Result<std::optional<QString>>> InMemorySecureStorage::read(QString key)
{
    co_await nextTurn();
    if (failWith)
        co_return Failure{*failWith};
    // A missing key is a success without a value, distinct from a stored empty string.
    if (!entries.contains(key))
        co_return Success<std::optional<QString>>(std::nullopt);
    co_return Success<std::optional<QString>>(entries.value(key));
}

QCoro::Task<Result<void>> InMemorySecureStorage::write(QString key, QString value)
{
    co_await nextTurn();
    if (failWith)
        co_return Failure{*failWith};
    entries.insert(key, value);
    co_return Success();
}

QCoro::Task<Result<void>> InMemorySecureStorage::remove(QString key)
{
    co_await nextTurn();
    if (failWith)
        co_return Failure{*failWith};
    if (refusedRemovals.contains(key))
        co_return Failure{AppError{QStringLiteral("SECURE_STORAGE_ERROR"), QStringLiteral("delete refused"), {}}};
    entries.remove(key);
    co_return Success();
}

} // namespace lumora::test
