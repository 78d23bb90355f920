/*
 * Checks the fields of a profile one after another and builds the settings only when all have
 * passed. The first field that fails ends the check with an INVALID_CONFIG error naming it. Host
 * names go through isHost, which hands anything shaped like a number or an IPv6 address to
 * isAddress.
 */
#include "core/platform/linux/vless_settings.h"

#include <QRegularExpression>

#include <arpa/inet.h>

namespace lumora {

namespace {
AppError refused(const QString& field)
{
    return AppError{QStringLiteral("INVALID_CONFIG"),
                    QStringLiteral("El campo «%1» del perfil VLESS no es válido.").arg(field), {}};
}

bool isUuid(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(text).hasMatch();
}

// URL path characters without quotes, backslashes, spaces or controls.
bool isPath(const QString& text)
{
    static const QRegularExpression path(QStringLiteral("^/[A-Za-z0-9._~!$&()*+,;=:@%/?-]{0,254}$"));
    return path.match(text).hasMatch();
}

bool isFingerprint(const QString& text)
{
    // The empty entry lets an unset fingerprint through. The comparison is case-sensitive, so
    // "Chrome" is refused.
    static const QStringList known{QString(),           QStringLiteral("chrome"),  QStringLiteral("firefox"),
                                   QStringLiteral("safari"), QStringLiteral("ios"), QStringLiteral("android"),
                                   QStringLiteral("edge"),   QStringLiteral("360"), QStringLiteral("qq"),
                                   QStringLiteral("random"), QStringLiteral("randomized")};
    return known.contains(text);
}
} // namespace

bool VlessSettings::isAddress(const QString& text)
{
    // The longest text form of an IPv6 address has 45 characters, hence the bound below. Sixteen
    // bytes hold either family's binary form, which is thrown away: only the verdict counts.
    const QByteArray bytes = text.toLatin1();
    unsigned char buffer[16];
    return text.size() < 46 && (::inet_pton(AF_INET, bytes.constData(), buffer) == 1
                                || ::inet_pton(AF_INET6, bytes.constData(), buffer) == 1);
}

bool VlessSettings::isHost(const QString& text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    // No name contains a colon, so this can only be IPv6. "example.com:443" also lands here and is
    // refused.
    if (text.contains(QLatin1Char(':')))
        return isAddress(text);
    // Four numbers is an address, in its own form only (never "0x7f.1"), not a name.
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    if (dotted.match(text).hasMatch())
        return isAddress(text);
    // One to 63 characters, 1 + 61 + 1, with no hyphen at either end. An empty label doesn't
    // match, so "a..b" and "example.com." are refused.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QStringList labels = text.split(QLatin1Char('.'));
    // A name never ends in a number: "0x7f.1" or "1.2.3" would be read as an address by some.
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    // Only the last label matters here: "1.example.com" passes, "example.1" doesn't.
    if (number.match(labels.last()).hasMatch())
        return false;
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

Result<VlessSettings> VlessSettings::check(const QString& server, uint port, const QString& id, const QString& sni,
                                           const QString& host, const QString& path, const QString& fingerprint)
{
    if (!isHost(server))
        return Failure{refused(QStringLiteral("server"))};
    // Tested while still a uint, because narrowing first would turn 65537 into port 1.
    if (port < 1 || port > 65535)
        return Failure{refused(QStringLiteral("port"))};
    if (!isUuid(id))
        return Failure{refused(QStringLiteral("id"))};
    // Empty is a valid choice for this field and for the host below, but not for the server.
    if (!sni.isEmpty() && !isHost(sni))
        return Failure{refused(QStringLiteral("sni"))};
    if (!host.isEmpty() && !isHost(host))
        return Failure{refused(QStringLiteral("host"))};
    // An empty path fails, since the leading slash is required; the longest accepted has 255
    // characters.
    if (!isPath(path))
        return Failure{refused(QStringLiteral("path"))};
    if (!isFingerprint(fingerprint))
        return Failure{refused(QStringLiteral("fingerprint"))};
    // Lower case makes settings that differ only in the UUID's letter case compare equal.
    return Success(VlessSettings{server, quint16(port), id.toLower(), sni, host, path, fingerprint});
}

} // namespace lumora
