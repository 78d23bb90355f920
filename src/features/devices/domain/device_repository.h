/*
 * Declares the interface for listing, registering and removing devices; each call is a coroutine
 * yielding a Result.
 */
#pragma once

#include "core/utils/result.h"
#include "features/devices/data/device_dto.h"

#include <QCoroTask>
#include <QList>

namespace lumora {

// The account's registered devices on the backend.
class DeviceRepository {
public:
    virtual ~DeviceRepository() = default;

    virtual QCoro::Task<Result<QList<DeviceDto>>> getDevices() = 0;
    // Strings passed by value stay alive in a suspended coroutine.
    virtual QCoro::Task<Result<DeviceDto>> registerDevice(QString name, QString platform, QString publicKey) = 0;
    virtual QCoro::Task<Result<void>> removeDevice(QString deviceId) = 0;
};

} // namespace lumora
