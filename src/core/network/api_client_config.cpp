/*
 * Starts from the production settings and, in builds with development overrides, lets two
 * environment variables replace the origin and the trusted root. An unusable origin is logged and
 * leaves the production one in place.
 */
#include "core/network/api_client_config.h"

#include "app/startup_log.h"
#include "development_overrides.h"

namespace lumora {

QUrl ApiClientConfig::productionBaseUrl() { return QUrl(QStringLiteral("https://api.lumoravpn.com")); }

ApiClientConfig ApiClientConfig::fromEnvironment()
{
    // No CA file means the built-in root.
    ApiClientConfig config{productionBaseUrl(), std::nullopt};
#if LUMORA_DEVELOPMENT_OVERRIDES
    const QString base = qEnvironmentVariable("LUMORA_API_BASE");
    if (!base.isEmpty()) {
        QString trimmed = base;
        while (trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        // Strict mode makes a malformed address invalid instead of letting QUrl repair it.
        const QUrl url(trimmed, QUrl::StrictMode);
        // Only another https origin: an override must not turn TLS off.
        if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) {
            config.baseUrl = url;
            startupLog(QStringLiteral("LUMORA_API_BASE override: ") + config.baseUrl.toString());
        } else {
            startupLog(QStringLiteral("LUMORA_API_BASE ignored (not an https URL): ") + base);
        }
    }

    const QString ca = qEnvironmentVariable("LUMORA_API_CA");
    if (!ca.isEmpty()) {
        // Only the path is stored; the file is read when the TLS configuration is made, and a
        // missing or empty one fails there.
        config.caFile = ca;
        startupLog(QStringLiteral("LUMORA_API_CA override: pinned root read from ") + ca);
    }
#endif
    return config;
}

} // namespace lumora
