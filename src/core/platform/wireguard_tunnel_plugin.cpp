#include "core/platform/wireguard_tunnel_plugin.h"

#include <QCoreApplication>

#include <stdexcept>

namespace lumora {

QCoro::Task<> WireGuardTunnelPlugin::startObfuscatedTunnel(QString, QString, AmneziaWgObfuscation)
{
    throw std::runtime_error(
        QCoreApplication::translate("WireGuardTunnelPlugin", "This computer cannot obfuscate the connection.").toStdString());
    co_return;
}

} // namespace lumora
