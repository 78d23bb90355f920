#pragma once

#include "core/utils/json_reader.h"

#include <QString>

namespace lumora {

// Answer of a registration; nobody is signed in by it.
struct RegisterResponse {
    QString userId;
    QString email;
    bool emailVerified = false;
    QString message;

    // Throws JsonDecodeError when a key is missing or mistyped; all four are required.
    static RegisterResponse fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const RegisterResponse&) const = default;
};

} // namespace lumora
