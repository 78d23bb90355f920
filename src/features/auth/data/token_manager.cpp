#include "features/auth/data/token_manager.h"

#include "core/platform/secure_storage.h"

#include <QStringDecoder>

#include <limits>

namespace lumora {

namespace {
const QString accessTokenKey = QStringLiteral("access_token");
const QString refreshTokenKey = QStringLiteral("refresh_token");
const QString currentUserKey = QStringLiteral("current_user");
const QString rememberMeKey = QStringLiteral("remember_me");

// QDateTime's range ends long before int64 milliseconds do.
constexpr qint64 maxExpirySeconds = 253402300799; // 9999-12-31T23:59:59Z
} // namespace

TokenManager::TokenManager(SecureStorage& storage, Clock& clock) : _storage(storage), _clock(clock) {}

QCoro::Task<Result<void>> TokenManager::saveTokens(QString accessToken, QString refreshToken)
{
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
    co_return Success(stored.data() != QStringLiteral("false"));
}

QCoro::Task<bool> TokenManager::hasValidSession()
{
    const auto token = co_await _storage.read(accessTokenKey);
    if (token.isFailure() || !token.data())
        co_return false;
    const auto expiry = accessTokenExpiry(*token.data());
    co_return expiry && *expiry > _clock.now().addSecs(expiryMargin.count());
}

QCoro::Task<Result<void>> TokenManager::clearAll()
{
    for (const QString& key : {accessTokenKey, refreshTokenKey, currentUserKey, rememberMeKey}) {
        const auto removed = co_await _storage.remove(key);
        if (removed.isFailure())
            co_return removed;
    }
    co_return Success();
}

std::optional<QDateTime> TokenManager::accessTokenExpiry(const QString& accessToken)
{
    const QStringList parts = accessToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray claims = parts[1].toLatin1();
    // The compact form leaves the padding out.
    claims.append(QByteArray((4 - claims.size() % 4) % 4, '='));
    const auto decoded = QByteArray::fromBase64Encoding(
        claims, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    const std::string json = text.toStdString();
    const Json parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    const auto exp = parsed.find("exp");
    if (exp == parsed.end() || !exp->is_number_integer())
        return std::nullopt;
    if (exp->is_number_unsigned() ? exp->get<quint64>() > quint64(maxExpirySeconds)
                                  : (exp->get<qint64>() > maxExpirySeconds || exp->get<qint64>() < -maxExpirySeconds))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(exp->get<qint64>() * 1000, Qt::UTC);
}

} // namespace lumora
