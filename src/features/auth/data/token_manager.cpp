/*
 * Keeps the session as four text entries in SecureStorage and reads them back on demand. The user
 * is stored as JSON text and the remember-me choice as "true" or "false". Reads pass store
 * failures on and report an absent entry as an empty optional, except that a missing choice
 * becomes true and hasValidSession folds both cases into false.
 */
#include "features/auth/data/token_manager.h"

#include "core/network/access_token_claims.h"
#include "core/platform/secure_storage.h"

namespace lumora {

namespace {
// Entry names in the secure store. Renaming one orphans what is already saved, and a new one must
// also join the list in clearAll or it survives sign-out.
const QString accessTokenKey = QStringLiteral("access_token");
const QString refreshTokenKey = QStringLiteral("refresh_token");
const QString currentUserKey = QStringLiteral("current_user");
const QString rememberMeKey = QStringLiteral("remember_me");
} // namespace

TokenManager::TokenManager(SecureStorage& storage, Clock& clock) : _storage(storage), _clock(clock) {}

QCoro::Task<Result<void>> TokenManager::saveTokens(QString accessToken, QString refreshToken)
{
    // If the access token is refused, the refresh token is not attempted and its stored value
    // stays as it was.
    const auto written = co_await _storage.write(accessTokenKey, accessToken);
    if (written.isFailure())
        co_return written;
    co_return co_await _storage.write(refreshTokenKey, refreshToken);
}

QCoro::Task<Result<std::optional<QString>>> TokenManager::getAccessToken()
{
    co_return co_await _storage.read(accessTokenKey);
}

QCoro::Task<Result<std::optional<QString>>> TokenManager::getRefreshToken()
{
    co_return co_await _storage.read(refreshTokenKey);
}

QCoro::Task<Result<void>> TokenManager::saveUser(UserDto user)
{
    co_return co_await _storage.write(currentUserKey, QString::fromStdString(user.toJson().dump()));
}

QCoro::Task<Result<std::optional<UserDto>>> TokenManager::getUser()
{
    const auto stored = co_await _storage.read(currentUserKey);
    if (stored.isFailure())
        co_return Failure{stored.error()};
    if (!stored.data())
        co_return Success(std::optional<UserDto>());
    // An unreadable record counts as no user, so the session check always finishes.
    try {
        // A named local, because the parser reads through iterators and the bytes must outlive it.
        // Both malformed JSON and a missing required key throw, and end in the handler below.
        const QByteArray text = stored.data()->toUtf8();
        co_return Success(std::optional<UserDto>(UserDto::fromJson(Json::parse(text.begin(), text.end()))));
    } catch (const std::exception&) {
        co_return Success(std::optional<UserDto>());
    }
}

QCoro::Task<Result<void>> TokenManager::setRememberMe(bool rememberMe)
{
    co_return co_await _storage.write(rememberMeKey, rememberMe ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<Result<bool>> TokenManager::getRememberMe()
{
    const auto stored = co_await _storage.read(rememberMeKey);
    if (stored.isFailure())
        co_return Failure{stored.error()};
    // An empty optional compares unequal to the text, so an entry that was never written gives
    // true.
    co_return Success(stored.data() != QStringLiteral("false"));
}

QCoro::Task<bool> TokenManager::hasValidSession()
{
    const auto token = co_await _storage.read(accessTokenKey);
    if (token.isFailure() || !token.data())
        co_return false;
    const auto expiry = AccessTokenClaims::expiry(*token.data());
    // The comparison is strict: at 12:00:00 a token expiring at 12:00:30 is refused and one
    // expiring at 12:00:31 is accepted. A token without a readable expiry is refused too.
    co_return expiry && *expiry > _clock.now().addSecs(expiryMargin.count());
}

QCoro::Task<Result<void>> TokenManager::clearAll()
{
    // Every entry is tried: one refused delete must not leave the others behind.
    Result<void> outcome = Success();
    for (const QString& key : {accessTokenKey, refreshTokenKey, currentUserKey, rememberMeKey}) {
        const auto removed = co_await _storage.remove(key);
        if (removed.isFailure() && outcome.isSuccess())
            outcome = removed;
    }
    co_return outcome;
}

} // namespace lumora
