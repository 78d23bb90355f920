/*
 * Takes the middle segment of a token, restores its Base64 padding, decodes it strictly and reads
 * the expiry from the JSON inside. Each stage returns none on failure instead of throwing, so
 * callers handle a single kind of absence.
 */
#include "core/network/access_token_claims.h"

#include "core/utils/json_reader.h"

#include <QStringDecoder>

namespace lumora {

namespace {
// QDateTime's range ends long before int64 milliseconds do.
constexpr qint64 maxExpirySeconds = 253402300799; // 9999-12-31T23:59:59Z
} // namespace

std::optional<QDateTime> AccessTokenClaims::expiry(const QString& accessToken)
{
    const QStringList parts = accessToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // The padding brings the length to a multiple of 4: 42 characters get two "=", while 44 get
    // none because of the outer modulo.
    QByteArray claims = parts[1].toLatin1();
    // The compact form leaves the padding out.
    claims.append(QByteArray((4 - claims.size() % 4) % 4, '='));
    // Without the abort option Qt would skip invalid characters and decode the rest.
    const auto decoded = QByteArray::fromBase64Encoding(
        claims, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    const std::string json = text.toStdString();
    // The false turns exceptions off; bad JSON comes back as a discarded value.
    const Json parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    const auto exp = parsed.find("exp");
    if (exp == parsed.end() || !exp->is_number_integer())
        return std::nullopt;
    // Unsigned values are compared as unsigned: one above the int64 maximum would turn negative if
    // read as signed. The bound also keeps the multiplication by 1000 below from overflowing.
    const bool inRange = exp->is_number_unsigned()
        ? exp->get<quint64>() <= quint64(maxExpirySeconds)
        : exp->get<qint64>() >= -maxExpirySeconds && exp->get<qint64>() <= maxExpirySeconds;
    if (!inRange)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(exp->get<qint64>() * 1000, Qt::UTC);
}

} // namespace lumora
