#include "core/platform/amneziawg_obfuscation.h"

#include <set>

namespace lumora {

namespace {
Result<void> refused(const QString& why)
{
    return Failure{AppError{QStringLiteral("INVALID_OBFUSCATION"),
                            QStringLiteral("Parámetros de ofuscación AmneziaWG rechazados: %1.").arg(why), {}}};
}
} // namespace

Result<void> AmneziaWgObfuscation::check() const
{
    if (junkPacketCount < 0 || junkPacketCount > 128)
        return refused(QStringLiteral("jc debe estar entre 0 y 128"));
    if (junkPacketMinSize < 0 || junkPacketMinSize > junkPacketMaxSize || junkPacketMaxSize > largestDatagram)
        return refused(QStringLiteral("se requiere 0 ≤ jmin ≤ jmax ≤ %1").arg(largestDatagram));
    const qint64 largestPrefix = largestDatagram - initiationSize;
    if (initPacketJunkSize < 0 || initPacketJunkSize > largestPrefix || responsePacketJunkSize < 0
        || responsePacketJunkSize > largestPrefix)
        return refused(QStringLiteral("s1 y s2 deben estar entre 0 y %1").arg(largestPrefix));
    // A receiver tells the two handshakes apart by their length alone.
    if (initPacketJunkSize + initiationSize == responsePacketJunkSize + responseSize)
        return refused(QStringLiteral("s1 + 148 no puede ser igual a s2 + 92"));
    const qint64 headers[] = {initPacketMagicHeader, responsePacketMagicHeader, underloadPacketMagicHeader,
                              transportPacketMagicHeader};
    for (const qint64 h : headers) {
        if (h < 0 || h > 0xFFFFFFFFLL)
            return refused(QStringLiteral("h1–h4 deben caber en 32 bits sin signo"));
    }
    if (std::set<qint64>(std::begin(headers), std::end(headers)).size() != 4)
        return refused(QStringLiteral("h1, h2, h3 y h4 deben ser distintos"));
    return Success();
}

QList<uint> AmneziaWgObfuscation::toList() const
{
    return {uint(junkPacketCount),       uint(junkPacketMinSize),         uint(junkPacketMaxSize),
            uint(initPacketJunkSize),    uint(responsePacketJunkSize),    uint(initPacketMagicHeader),
            uint(responsePacketMagicHeader), uint(underloadPacketMagicHeader), uint(transportPacketMagicHeader)};
}

std::optional<AmneziaWgObfuscation> AmneziaWgObfuscation::fromList(const QList<uint>& values)
{
    if (values.size() != 9)
        return std::nullopt;
    return AmneziaWgObfuscation{
        .junkPacketCount = values[0],
        .junkPacketMinSize = values[1],
        .junkPacketMaxSize = values[2],
        .initPacketJunkSize = values[3],
        .responsePacketJunkSize = values[4],
        .initPacketMagicHeader = values[5],
        .responsePacketMagicHeader = values[6],
        .underloadPacketMagicHeader = values[7],
        .transportPacketMagicHeader = values[8],
    };
}

} // namespace lumora
