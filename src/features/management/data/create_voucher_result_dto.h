#pragma once

#include "core/utils/json_reader.h"

#include <QMetaType>
#include <QString>

namespace lumora {

// The reply to creating a client: the new client and the voucher code that gives it access.
struct CreateVoucherResultDto {
    QString clientId;
    QString displayName;
    QString code;
    QString planName;
    qint64 durationDays = 0;

    // Throws JsonDecodeError when a key is missing or a value is mistyped (every key is required).
    static CreateVoucherResultDto fromJson(const Json& json);
    OrderedJson toJson() const;
    QString toString() const;

    bool operator==(const CreateVoucherResultDto&) const = default;
};

size_t qHash(const CreateVoucherResultDto& result, size_t seed = 0);

} // namespace lumora

Q_DECLARE_METATYPE(lumora::CreateVoucherResultDto)
