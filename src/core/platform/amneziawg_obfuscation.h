#pragma once

#include "core/utils/result.h"

#include <QList>
#include <QMetaType>
#include <QtGlobal>

#include <optional>

namespace lumora {

// The nine values that make a WireGuard tunnel look like nothing in particular on the wire:
// junk datagrams before each initiation, random prefixes on the two handshake messages and
// message types of the server's choosing. All defaults means plain WireGuard.
struct AmneziaWgObfuscation {
    // The longest handshake datagram stays within the smallest MTU IPv6 guarantees.
    static constexpr int largestDatagram = 1280;
    static constexpr int initiationSize = 148;
    static constexpr int responseSize = 92;

    qint64 junkPacketCount = 4;
    qint64 junkPacketMinSize = 40;
    qint64 junkPacketMaxSize = 70;
    qint64 initPacketJunkSize = 0;
    qint64 responsePacketJunkSize = 0;
    qint64 initPacketMagicHeader = 1;
    qint64 responsePacketMagicHeader = 2;
    qint64 underloadPacketMagicHeader = 3;
    qint64 transportPacketMagicHeader = 4;

    bool isDefault() const { return *this == AmneziaWgObfuscation{}; }
    // Success, or "INVALID_OBFUSCATION" naming the value that is out of bounds.
    Result<void> check() const;

    // jc, jmin, jmax, s1, s2, h1–h4: the form the tunnel service receives.
    QList<uint> toList() const;
    // Nothing unless there are exactly nine values.
    static std::optional<AmneziaWgObfuscation> fromList(const QList<uint>& values);

    bool operator==(const AmneziaWgObfuscation&) const = default;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::AmneziaWgObfuscation)
