/*
 * Maps device listing, registration and removal to requests on an ApiClient, and returns the
 * client's results as they come. DeviceDto::fromJson is passed as the decoder where devices are
 * expected back.
 */
#include "features/devices/data/device_repository_impl.h"

#include "core/network/api_client.h"
#include "core/utils/path_segment.h"

namespace lumora {

// Only a reference is kept, so the client must outlive this object and its running tasks.
DeviceRepositoryImpl::DeviceRepositoryImpl(ApiClient& api) : _api(api) {}

QCoro::Task<Result<QList<DeviceDto>>> DeviceRepositoryImpl::getDevices()
{
    co_return co_await _api.getList<DeviceDto>(QStringLiteral("/devices"), &DeviceDto::fromJson);
}

QCoro::Task<Result<DeviceDto>> DeviceRepositoryImpl::registerDevice(QString name, QString platform, QString publicKey)
{
    OrderedJson body = OrderedJson::object();
    body["name"] = name.toStdString();
    body["platform"] = platform.toStdString();
    body["public_key"] = publicKey.toStdString();
    co_return co_await _api.post<DeviceDto>(QStringLiteral("/devices"), std::move(body), &DeviceDto::fromJson);
}

QCoro::Task<Result<void>> DeviceRepositoryImpl::removeDevice(QString deviceId)
{
    // The id is the backend's; it must not be able to change the path's shape.
    co_return co_await _api.del(QStringLiteral("/devices/") + pathSegment(deviceId));
}

} // namespace lumora
