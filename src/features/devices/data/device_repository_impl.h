#pragma once

#include "features/devices/domain/device_repository.h"

namespace lumora {

class ApiClient;

// DeviceRepository over ApiClient; keeps no state and adds no errors of its own.
class DeviceRepositoryImpl final : public DeviceRepository {
public:
    explicit DeviceRepositoryImpl(ApiClient& api);

    QCoro::Task<Result<QList<DeviceDto>>> getDevices() override;
    QCoro::Task<Result<DeviceDto>> registerDevice(QString name, QString platform, QString publicKey) override;
    QCoro::Task<Result<void>> removeDevice(QString deviceId) override;

private:
    ApiClient& _api;
};

} // namespace lumora
