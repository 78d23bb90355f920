/*
 * Checks the fields of a WireGuard configuration and supplies defaults for the optional ones.
 * rejectReason returns the message of the first check that fails, or nothing when all pass. It
 * judges the DNS and allowed ranges as the two default helpers return them and leaves the
 * configuration itself unchanged, so code that uses those fields has to apply the same helpers to
 * get the values that were checked.
 */
#include "core/tunnel/wg_config_safety.h"

#include "core/platform/linux/wireguard_settings.h"

#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace lumora::wg_config_safety {

QString allowedIpsWithIpv6(const QString& ranges)
{
    QString out = ranges.trimmed();
    if (out.isEmpty())
        out = QStringLiteral("0.0.0.0/0");
    if (!out.contains(QLatin1String("::/0")))
        out += QLatin1String(", ::/0");
    return out;
}

QString dnsWithFallback(const QString& dns)
{
    const QString out = dns.trimmed();
    return out.isEmpty() ? QStringLiteral("1.1.1.1") : out;
}

namespace {
bool hasControlCharacter(const QString& value)
{
    // Line feed and carriage return fall under Other_Control. The Unicode line and paragraph
    // separators have categories of their own, so they are named here.
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

bool isKey(const QString& value)
{
    // A key of 32 bytes encodes to 44 base64 characters: 43 from the alphabet and one "=" of
    // padding.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9+/]{43}=$"));
    if (!shape.match(value).hasMatch())
        return false;
    return QByteArray::fromBase64(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).size() == 32;
}

bool isAddress(const QString& value) { return !QHostAddress(value.trimmed()).isNull(); }

// An address with an optional prefix length ("10.0.0.2", "10.0.0.2/32", "fd00::2/128").
bool isRange(const QString& value)
{
    const QString v = value.trimmed();
    const int slash = v.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return isAddress(v);
    const QHostAddress address(v.left(slash));
    if (address.isNull())
        return false;
    bool ok = false;
    const int prefix = v.mid(slash + 1).toInt(&ok);
    const int max = address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
    return ok && prefix >= 0 && prefix <= max;
}

bool isList(const QString& value, bool (*item)(const QString&))
{
    const QStringList parts = value.split(QLatin1Char(','));
    for (const QString& part : parts) {
        if (!item(part))
            return false;
    }
    return !parts.isEmpty();
}

bool isHost(const QString& value)
{
    if (isAddress(value))
        return true;
    // The lookahead caps the whole name at 253 characters. Each label has 1 to 63 (1 + 61 + 1) and
    // must begin and end with a letter or digit.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.match(value).hasMatch();
}

// "host:port", with IPv6 hosts in brackets.
bool isEndpoint(const QString& value)
{
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString host = value.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const int port = value.mid(colon + 1).toInt(&ok);
    return ok && port >= 1 && port <= 65535 && isHost(host);
}

bool isKeepalive(const QString& value)
{
    bool ok = false;
    const int seconds = value.toInt(&ok);
    return ok && seconds >= 0 && seconds <= 65535;
}
} // namespace

std::optional<QString> rejectReason(const TunnelConfig& config)
{
    // Control characters are looked for before the shape checks, because isAddress and isRange
    // trim their input and would accept a line break at either end.
    const QString values[] = {config.serverAddress, config.serverPublicKey, config.privateKey,
                              config.tunnelIp,      config.dns,             config.allowedIps};
    for (const QString& value : values) {
        if (hasControlCharacter(value))
            return QStringLiteral("La configuración WireGuard contiene caracteres de control.");
    }
    // This also refuses the empty text that stands for no stored key.
    if (!isKey(config.privateKey))
        return QStringLiteral("La clave privada WireGuard no es válida.");
    if (!isKey(config.serverPublicKey))
        return QStringLiteral("La clave pública del servidor no es válida.");
    if (!isHost(config.serverAddress))
        return QStringLiteral("La dirección del servidor no es válida.");
    if (config.serverPort < 1 || config.serverPort > 65535)
        return QStringLiteral("El puerto del servidor no es válido.");
    if (!isList(config.tunnelIp, isRange))
        return QStringLiteral("La dirección del túnel no es válida.");
    if (!isList(dnsWithFallback(config.dns), isAddress))
        return QStringLiteral("El servidor DNS no es válido.");
    if (!isList(allowedIpsWithIpv6(config.allowedIps), isRange))
        return QStringLiteral("Los rangos permitidos no son válidos.");
    if (config.persistentKeepalive < 0 || config.persistentKeepalive > 65535)
        return QStringLiteral("El intervalo de keepalive no es válido.");
    return std::nullopt;
}

// Only whether the parser accepts the text matters; the parsed settings are dropped.
bool isKnownConfigText(const QString& text) { return WireGuardSettings::parse(text).isSuccess(); }

} // namespace lumora::wg_config_safety
