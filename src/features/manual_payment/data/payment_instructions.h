#pragma once

#include "core/utils/json_reader.h"

#include <QString>

#include <optional>

namespace lumora {

// How to pay a manual payment request.
struct PaymentInstructions {
    std::optional<QString> bankName;
    std::optional<QString> accountNumber;
    std::optional<QString> routingNumber; // carried, not shown
    std::optional<QString> reference;     // carried, not shown
    double amount = 0;
    QString currency; // currency code as sent

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static PaymentInstructions fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const PaymentInstructions&) const = default;
};

size_t qHash(const PaymentInstructions& instructions, size_t seed = 0);

} // namespace lumora
