/*
 * Feeds Connectivity's signals from three sources: the resume watcher and the route watcher are
 * passed straight on, while both of QNetworkInformation's change signals lead to report, which
 * condenses them into one word. Nothing is reported at construction, only on a later change.
 */
#include "core/platform/network_information_connectivity.h"

#include "core/platform/linux/linux_wireguard_tunnel.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

namespace lumora {

Q_LOGGING_CATEGORY(lcConnectivity, "lumora.connectivity")

NetworkInformationConnectivity::NetworkInformationConnectivity(Clock& clock, QObject* parent)
    : Connectivity(parent), _resume(QDBusConnection::systemBus(), clock),
      _routes(clock, LinuxWireGuardTunnel::Options{}.interfaceName)
{
    // Connected before any backend is tried, so wake-ups and path changes still arrive when the
    // constructor returns early.
    connect(&_resume, &ResumeWatcher::resumed, this, &Connectivity::resumed);
    connect(&_routes, &RouteWatcher::changed, this, &Connectivity::pathChanged);
    // The default backend needs NetworkManager on the system bus; glib watches the routes.
    if (!QNetworkInformation::loadDefaultBackend() && !QNetworkInformation::loadBackendByName(QStringLiteral("glib"))) {
        qCInfo(lcConnectivity) << "No connectivity backend available; the network is treated as reachable";
        return;
    }
    // The instance is null until a backend has loaded, so it is fetched only here.
    QNetworkInformation* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationConnectivity::report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkInformationConnectivity::report);
}

void NetworkInformationConnectivity::report()
{
    // The current state is read afresh, whichever signal came, so a change of both can emit the
    // same word twice.
    QNetworkInformation* info = QNetworkInformation::instance();
    // Only a definite disconnection counts as "none"; unknown or local reachability goes on to the
    // medium.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        emit changed({QStringLiteral("none")});
        return;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: emit changed({QStringLiteral("wifi")}); break;
    case QNetworkInformation::TransportMedium::Ethernet: emit changed({QStringLiteral("ethernet")}); break;
    case QNetworkInformation::TransportMedium::Cellular: emit changed({QStringLiteral("mobile")}); break;
    // An unknown medium still counts as a network.
    default: emit changed({QStringLiteral("other")}); break;
    }
}

} // namespace lumora
