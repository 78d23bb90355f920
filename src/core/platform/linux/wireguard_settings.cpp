/*
 * Turns the engine's configuration text into checked settings and refuses the whole text at the
 * first thing that is off. The small checks at the top each judge one kind of value: key, address,
 * range, host name, number or comma-separated list. parse() first matches the lines against a
 * fixed table of prefixes, then passes each value to its check. splitEndpoint() and endpoint()
 * convert between "host:port" and the stored host and port, and isEndpoint() compares in the
 * parsed form.
 */
#include "core/platform/linux/wireguard_settings.h"

#include <QByteArray>
#include <QRegularExpression>

#include <arpa/inet.h>

namespace lumora {

namespace {
// `why` names a field, a line number or a line count, never the refused value, so a private key
// does not end up in the error.
AppError invalid(const QString& why)
{
    return AppError{QStringLiteral("INVALID_CONFIG"), QStringLiteral("Configuración WireGuard rechazada: %1.").arg(why), {}};
}

// Splitting on line feeds leaves a carriage return in its line, so text with CRLF line ends is
// refused here. The two Unicode separators belong to categories of their own and need their own
// test.
bool hasControlCharacter(const QString& value)
{
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

// 32 bytes make 43 base64 characters and one "=". The decoding confirms the length in bytes.
bool isKey(const QString& value)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9+/]{43}=$"));
    return shape.match(value).hasMatch()
        && QByteArray::fromBase64(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).size() == 32;
}

// A plain IPv4 or IPv6 address: no scope id, no blanks, nothing a command could read otherwise.
bool isAddress(const QString& value)
{
    unsigned char raw[16];
    // toLatin1() cannot keep characters outside Latin-1; comparing the text converted back refuses
    // them. 45 characters is the longest written form of an IPv6 address.
    const QByteArray text = value.toLatin1();
    if (value.size() > 45 || QString::fromLatin1(text) != value)
        return false;
    // inet_pton() takes IPv4 only as four decimal parts, so a short form such as "10.1" fails.
    return ::inet_pton(value.contains(QLatin1Char(':')) ? AF_INET6 : AF_INET, text.constData(), raw) == 1;
}

bool isRange(const QString& value)
{
    // The first slash splits, so a second one lands in the prefix and fails the digit check.
    const int slash = value.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return isAddress(value);
    const QString address = value.left(slash);
    const QString prefix = value.mid(slash + 1);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!isAddress(address) || !digits.match(prefix).hasMatch())
        return false;
    const int max = address.contains(QLatin1Char(':')) ? 128 : 32;
    return prefix.toInt() <= max;
}

// Up to 253 characters in all and 1 to 63 per label (1 + 61 + 1). A label starts and ends with a
// letter or digit, so a name cannot begin with "-" and pass for an option.
bool isHostName(const QString& value)
{
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.match(value).hasMatch();
}

std::optional<int> number(const QString& value, int max)
{
    // Digits only, so signs and blanks fail, and five of them cannot overflow an int: "65536"
    // converts and is then refused by a `max` of 65535.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(value).hasMatch() || value.toInt() > max)
        return std::nullopt;
    return value.toInt();
}

// "a, b, c" with every item passing `valid`; the items come back trimmed.
std::optional<QStringList> list(const QString& value, bool (*valid)(const QString&))
{
    // An empty value splits into one empty item, which fails the check, so a returned list has at
    // least one item. "a,,b" fails the same way.
    QStringList items;
    for (const QString& part : value.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (!valid(item))
            return std::nullopt;
        items << item;
    }
    return items;
}
} // namespace

bool isIpv6Range(const QString& range) { return range.contains(QLatin1Char(':')); }

bool isDefaultRange(const QString& range) { return range.endsWith(QLatin1String("/0")); }

// "host:port"; an IPv6 host with or without brackets, as the engine writes what it is given.
std::optional<std::pair<QString, int>> WireGuardSettings::splitEndpoint(const QString& text)
{
    // The last colon separates the port: "fd00::1:51820" gives host "fd00::1" and port 51820. A
    // colon in first place means an empty host.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    const auto port = number(text.mid(colon + 1), 65535);
    const bool ipv6 = host.contains(QLatin1Char(':'));
    // Brackets are accepted around an IPv6 address only, so "[example.com]:51820" is refused.
    const bool hostOk = ipv6 ? isAddress(host) : !bracketed && (isAddress(host) || isHostName(host));
    if (!port || *port < 1 || !hostOk)
        return std::nullopt;
    return std::pair{host, *port};
}

// "[fd00::1]:51820" and "fd00::1:51820" are equal here, but hosts compare as text, so another
// spelling of the same address does not match. Text that cannot be split matches nothing.
bool WireGuardSettings::isEndpoint(const QString& text) const
{
    return splitEndpoint(text) == std::pair{endpointHost, endpointPort};
}

QString WireGuardSettings::endpoint() const
{
    const QString host = endpointHost.contains(QLatin1Char(':')) ? u'[' + endpointHost + u']' : endpointHost;
    return host + u':' + QString::number(endpointPort);
}

Result<WireGuardSettings> WireGuardSettings::parse(const QString& text)
{
    if (!text.endsWith(QLatin1Char('\n')))
        return Failure{invalid(QStringLiteral("falta el salto de línea final"))};
    // The final line feed leaves an empty last item, which is dropped before the lines are
    // counted.
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast();
    // Order matters: the position in this table is the line's position in the text and the index
    // into `values` below.
    const char* const keys[] = {"[Interface]", "PrivateKey = ", "Address = ", "DNS = ", "", "[Peer]",
                                "PublicKey = ", "Endpoint = ", "AllowedIPs = ", "PersistentKeepalive = "};
    if (lines.size() != 10)
        return Failure{invalid(QStringLiteral("se esperaban 10 líneas y hay %1").arg(lines.size()))};
    QStringList values;
    for (int i = 0; i < 10; ++i) {
        const QString key = QString::fromLatin1(keys[i]);
        // Headings and the blank line must match in full; the other lines need only start with
        // their key.
        const bool bare = !key.endsWith(QLatin1String(" = "));
        if (hasControlCharacter(lines[i]) || !lines[i].startsWith(key) || (bare && lines[i] != key))
            return Failure{invalid(QStringLiteral("línea %1 desconocida").arg(i + 1))};
        // Bare lines add an empty string, which keeps the indexes aligned: values[6] is the text
        // after "PublicKey = ".
        values << lines[i].mid(key.size());
    }

    WireGuardSettings s;
    s.privateKey = values[1];
    if (!isKey(s.privateKey))
        return Failure{invalid(QStringLiteral("clave privada"))};
    const auto addresses = list(values[2], isRange);
    if (!addresses)
        return Failure{invalid(QStringLiteral("dirección del túnel"))};
    s.addresses = *addresses;
    const auto dns = list(values[3], isAddress);
    if (!dns)
        return Failure{invalid(QStringLiteral("servidor DNS"))};
    s.dnsServers = *dns;
    s.peerPublicKey = values[6];
    if (!isKey(s.peerPublicKey))
        return Failure{invalid(QStringLiteral("clave pública del servidor"))};

    const auto endpoint = splitEndpoint(values[7]);
    if (!endpoint)
        return Failure{invalid(QStringLiteral("punto de conexión"))};
    s.endpointHost = endpoint->first;
    s.endpointPort = endpoint->second;

    const auto allowed = list(values[8], isRange);
    if (!allowed)
        return Failure{invalid(QStringLiteral("rangos permitidos"))};
    s.allowedIps = *allowed;
    // Zero passes here, unlike for a port, since WireGuard takes it as keepalive off.
    const auto keepalive = number(values[9], 65535);
    if (!keepalive)
        return Failure{invalid(QStringLiteral("keepalive"))};
    s.persistentKeepalive = *keepalive;
    return Success(std::move(s));
}

} // namespace lumora
