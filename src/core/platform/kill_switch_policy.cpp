/*
 * Turns the servers a block lets through from their text form into checked values and back.
 * KillSwitchPolicy::parse hands each text to KillSwitchEndpoint::parse and stops at the first
 * failure, so a caller gets a whole policy or an error, not a shortened list. Addresses are stored
 * in canonical form, which lets plain equality find two spellings of one server.
 */
#include "core/platform/kill_switch_policy.h"

#include <arpa/inet.h>

namespace lumora {

namespace {
AppError invalidEndpoint(const QString& why)
{
    return AppError{QStringLiteral("INVALID_ENDPOINT"), why, {}};
}

// The canonical text of a literal address; empty when the text is not one.
QString canonicalAddress(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    unsigned char binary[16];
    char out[INET6_ADDRSTRLEN];
    // Parsing to binary and printing again gives one spelling per address: "2001:DB8:0:0:0:0:0:1"
    // comes back as "2001:db8::1". The 16 bytes of binary hold either family.
    for (const int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, bytes.constData(), binary) == 1 && inet_ntop(family, binary, out, sizeof out))
            return QString::fromLatin1(out);
    }
    return {};
}
} // namespace

QString KillSwitchEndpoint::toText() const
{
    return QStringLiteral("%1 %2 %3")
        .arg(protocol == Protocol::udp ? QStringLiteral("udp") : QStringLiteral("tcp"), address)
        .arg(port);
}

Result<KillSwitchEndpoint> KillSwitchEndpoint::parse(const QString& text)
{
    // Two spaces in a row give an extra empty field, so such a text fails the count.
    const QStringList fields = text.split(QLatin1Char(' '));
    if (fields.size() != 3)
        return Failure{invalidEndpoint(QStringLiteral("Un servidor es un protocolo, una dirección y un puerto."))};
    KillSwitchEndpoint endpoint;
    if (fields[0] == QLatin1String("udp"))
        endpoint.protocol = Protocol::udp;
    else if (fields[0] == QLatin1String("tcp"))
        endpoint.protocol = Protocol::tcp;
    else
        return Failure{invalidEndpoint(QStringLiteral("Protocolo desconocido."))};
    endpoint.address = canonicalAddress(fields[1]);
    if (endpoint.address.isEmpty())
        return Failure{invalidEndpoint(QStringLiteral("No es una dirección IP."))};
    const QString& port = fields[2];
    // The cap of five characters keeps toUInt from overflowing, and the digit check refuses signs
    // that toUInt would accept, as in "+80".
    bool number = port.size() <= 5 && !port.isEmpty();
    for (const QChar c : port)
        number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // A text that is not a number becomes 0 and fails the range check below, as 99999 does.
    const uint value = number ? port.toUInt() : 0;
    if (value < 1 || value > 65535)
        return Failure{invalidEndpoint(QStringLiteral("No es un puerto."))};
    endpoint.port = quint16(value);
    return Success(endpoint);
}

QStringList KillSwitchPolicy::endpointTexts() const
{
    QStringList texts;
    for (const KillSwitchEndpoint& endpoint : endpoints)
        texts << endpoint.toText();
    return texts;
}

Result<KillSwitchPolicy> KillSwitchPolicy::parse(const QStringList& endpointTexts, bool allowLocalNetwork)
{
    // Counted before duplicates are dropped, so 65 copies of one server fail.
    if (endpointTexts.size() > maxEndpoints)
        return Failure{invalidEndpoint(QStringLiteral("Demasiados servidores."))};
    KillSwitchPolicy policy{.allowLocalNetwork = allowLocalNetwork};
    for (const QString& text : endpointTexts) {
        const Result<KillSwitchEndpoint> endpoint = KillSwitchEndpoint::parse(text);
        if (endpoint.isFailure())
            return Failure{endpoint.error()};
        if (!policy.endpoints.contains(endpoint.data()))
            policy.endpoints << endpoint.data();
    }
    return Success(policy);
}

} // namespace lumora
