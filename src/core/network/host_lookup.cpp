/*
 * Answers a literal address at once and otherwise turns Qt's callback lookup into an awaitable one
 * through a signal on a temporary object.
 */
#include "core/network/host_lookup.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>

namespace lumora {

QCoro::Task<QStringList> HostLookup::addressesOf(QString host)
{
    if (QHostAddress literal; literal.setAddress(host))
        co_return QStringList{literal.toString()};
    HostLookup lookup;
    auto found = qCoro(&lookup, &HostLookup::found);
    // The object lives in the coroutine's frame until the wait ends, so the captured reference
    // stays valid. A failed lookup has no addresses and emits an empty list.
    QHostInfo::lookupHost(host, &lookup, [&lookup](const QHostInfo& info) {
        QStringList addresses;
        for (const QHostAddress& address : info.addresses())
            addresses << address.toString();
        emit lookup.found(addresses);
    });
    co_return co_await std::move(found);
}

} // namespace lumora
