#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace lumora {

// An immutable failure description. Messages are shown to users unchanged.
struct AppError {
    QString code;
    QString message;
    std::optional<nlohmann::json> details;

    QString toString() const { return QStringLiteral("AppError(%1: %2)").arg(code, message); }
    bool operator==(const AppError&) const = default;
};

} // namespace lumora
