#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace lumora {

// Where ApiClient connects and which root it trusts.
struct ApiClientConfig {
    // The backend's origin; the client appends "/v1".
    QUrl baseUrl;
    // A PEM file that replaces the built-in pinned root; none keeps the built-in one.
    std::optional<QString> caFile;

    static QUrl productionBaseUrl();
    // The production settings, with the development overrides LUMORA_API_BASE (an https origin)
    // and LUMORA_API_CA (a PEM file) applied and recorded in the start-up log. The package build
    // has no overrides: always the production settings.
    static ApiClientConfig fromEnvironment();
};

} // namespace lumora
