#include "core/platform/linux/route_watcher.h"

#include <QLoggingCategory>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lumora {

Q_LOGGING_CATEGORY(lcRoutes, "lumora.routes")

RouteWatcher::RouteWatcher(Clock& clock, QString tunnelInterface, QObject* parent)
    : QObject(parent), _clock(clock), _tunnelInterface(std::move(tunnelInterface))
{
    _socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (_socket < 0) {
        qCInfo(lcRoutes) << "no routing notifications:" << std::strerror(errno);
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        qCInfo(lcRoutes) << "no routing notifications:" << std::strerror(errno);
        ::close(_socket);
        _socket = -1;
        return;
    }
    _notifier = std::make_unique<QSocketNotifier>(_socket, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &RouteWatcher::readMessages);
}

RouteWatcher::~RouteWatcher()
{
    _notifier.reset();
    if (_socket >= 0)
        ::close(_socket);
}

void RouteWatcher::readMessages()
{
    bool change = false;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(_socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        change = isPathChange(QByteArray(buffer, int(got)), _tunnelInterface) || change;
    }
    if (!change)
        return;
    _settle = ScopedTimer(_clock, settleDelay, false, [this] {
        _settle.cancel();
        qCInfo(lcRoutes) << "the network path changed";
        emit changed();
    });
}

bool RouteWatcher::isPathChange(const QByteArray& messages, const QString& tunnelInterface)
{
    const auto* header = reinterpret_cast<const nlmsghdr*>(messages.constData());
    int left = int(messages.size());
    for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_type == RTM_NEWROUTE || header->nlmsg_type == RTM_DELROUTE) {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                continue;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
            // The default route of the main table; the tunnel's own table and narrower routes say nothing.
            if (route->rtm_dst_len == 0 && route->rtm_table == RT_TABLE_MAIN)
                return true;
        } else if (header->nlmsg_type == RTM_NEWADDR || header->nlmsg_type == RTM_DELADDR) {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
                continue;
            const auto* address = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
            char name[IF_NAMESIZE] = {};
            // An interface already gone has no name: it was not the tunnel's if the tunnel still runs.
            const bool named = ::if_indextoname(address->ifa_index, name) != nullptr;
            // Loopback and link-local addresses lead nowhere beyond the link.
            if (address->ifa_scope == RT_SCOPE_HOST || address->ifa_scope == RT_SCOPE_LINK
                || (named && QString::fromLocal8Bit(name) == tunnelInterface))
                continue;
            return true;
        }
    }
    return false;
}

} // namespace lumora
