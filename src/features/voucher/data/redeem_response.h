#pragma once

#include "core/utils/json_reader.h"

#include <QString>

namespace lumora {

// What a redeemed voucher activated.
struct RedeemResponse {
    bool redeemed = false; // carried; the screen does not test it
    QString planName;
    qint64 durationDays = 0;
    QString activeUntil; // shown as received

    // Throws JsonDecodeError when a required key is missing or a value is mistyped.
    static RedeemResponse fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const RedeemResponse&) const = default;
};

size_t qHash(const RedeemResponse& response, size_t seed = 0);

} // namespace lumora
