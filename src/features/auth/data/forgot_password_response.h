#pragma once

#include "core/utils/json_reader.h"

#include <QString>

namespace lumora {

// Answer of a password-recovery request.
struct ForgotPasswordResponse {
    QString message;

    // Throws JsonDecodeError when "message" is missing or not a string.
    static ForgotPasswordResponse fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const ForgotPasswordResponse&) const = default;
};

} // namespace lumora
