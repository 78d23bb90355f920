/*
 * Runs one keychain job per call and suspends the coroutine until the job reports that it has
 * finished. The outcome is then read from the job itself, so each job has to outlive its await.
 */
#include "core/platform/keychain_secure_storage.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace lumora {

namespace {
AppError keychainError(const QKeychain::Job& job)
{
    return AppError{QStringLiteral("SECURE_STORAGE_ERROR"), job.errorString(), {}};
}

template <typename Job>
void prepare(Job& job)
{
    // The jobs are locals of the coroutines and are destroyed with them; with auto-delete on, the
    // library would delete them a second time.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
}
} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : _service(std::move(service)) {}

QCoro::Task<Result<std::optional<QString>>> KeychainSecureStorage::read(QString key)
{
    QKeychain::ReadPasswordJob job(_service);
    prepare(job);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    // An absent entry is a normal answer, kept apart from a locked or unreachable keychain, which
    // is a failure.
    if (job.error() == QKeychain::EntryNotFound)
        co_return Success<std::optional<QString>>(std::nullopt);
    if (job.error() != QKeychain::NoError)
        co_return Failure{keychainError(job)};
    co_return Success<std::optional<QString>>(job.textData());
}

QCoro::Task<Result<void>> KeychainSecureStorage::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(_service);
    prepare(job);
    job.setKey(key);
    job.setTextData(value);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError)
        co_return Failure{keychainError(job)};
    co_return Success();
}

QCoro::Task<Result<void>> KeychainSecureStorage::remove(QString key)
{
    QKeychain::DeletePasswordJob job(_service);
    prepare(job);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    // Removing an entry that does not exist counts as done, so a repeated removal succeeds.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        co_return Failure{keychainError(job)};
    co_return Success();
}

} // namespace lumora
