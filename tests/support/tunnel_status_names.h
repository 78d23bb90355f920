#pragma once

#include "core/tunnel/tunnel_status.h"

#include <QSignalSpy>
#include <QStringList>

#include <initializer_list>

namespace lumora::test {

// The statuses a spy on `statusChanged` saw, by name, so failures print readable lists.
inline QStringList statusesOf(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << tunnelStatusName(args.at(0).value<TunnelStatus>());
    return out;
}

inline QStringList names(std::initializer_list<TunnelStatus> statuses)
{
    QStringList out;
    for (TunnelStatus s : statuses)
        out << tunnelStatusName(s);
    return out;
}

} // namespace lumora::test
