/*
 * Sends the connection calls to the backend and turns the replies into typed results. Both connect
 * calls share one request body and differ in the endpoint and in where the reply is decoded. The
 * single-config reply is decoded here, after the private key has been read from storage; the other
 * replies are decoded by the function handed to ApiClient. Failures are passed on as Result
 * values.
 */
#include "features/connection/data/connection_repository_impl.h"

#include "core/network/api_client.h"
#include "core/platform/secure_key_storage.h"

namespace lumora {

// Both references are kept but not owned, so the client and the key storage must outlive this
// object and its running tasks.
ConnectionRepositoryImpl::ConnectionRepositoryImpl(ApiClient& api, SecureKeyStorage& keys) : _api(api), _keys(keys) {}

OrderedJson ConnectionRepositoryImpl::connectBody(const QString& profileName, const QString& deviceId,
                                                  const std::optional<QString>& preferredCountry,
                                                  const std::optional<QString>& preferredServerId,
                                                  const QString& publicKey)
{
    OrderedJson body = OrderedJson::object();
    body["device_id"] = deviceId.toStdString();
    body["public_key"] = publicKey.toStdString();
    if (preferredCountry)
        body["preferred_country"] = preferredCountry->toStdString();
    if (preferredServerId)
        body["preferred_server_id"] = preferredServerId->toStdString();
    body["connection_profile"] = profileName.toStdString();
    return body;
}

QCoro::Task<Result<ConnectionConfig>> ConnectionRepositoryImpl::connect(QString profileName, QString deviceId,
                                                                        std::optional<QString> preferredCountry,
                                                                        std::optional<QString> preferredServerId,
                                                                        QString publicKey)
{
    OrderedJson body = connectBody(profileName, deviceId, preferredCountry, preferredServerId, publicKey);
    // The decoder passes the JSON through unchanged, because ConnectionConfig::fromJson also needs
    // the private key, which is not known yet.
    const Result<Json> reply =
        co_await _api.post<Json>(QStringLiteral("/connect"), std::move(body), [](const Json& json) { return json; });
    if (reply.isFailure())
        co_return Failure{reply.error()};
    // The key is read only once the backend has accepted the request. A failed read or a missing
    // key becomes an empty string and does not fail the call.
    const Result<std::optional<QString>> key = co_await _keys.read(QStringLiteral("wg_private_key"));
    const QString privateKey = key.isSuccess() ? key.data().value_or(QString()) : QString();
    // This decoding runs outside ApiClient, so an exception from it has to be turned into a
    // failure here or it would escape to whoever awaits the task.
    try {
        co_return Success(ConnectionConfig::fromJson(reply.data(), privateKey));
    } catch (...) {
        co_return Failure{ApiErrorMapper::internalError()};
    }
}

QCoro::Task<Result<MultiProfileConnectResponse>> ConnectionRepositoryImpl::connectMultiProfile(
    QString profileName, QString deviceId, std::optional<QString> preferredCountry,
    std::optional<QString> preferredServerId, QString publicKey)
{
    OrderedJson body = connectBody(profileName, deviceId, preferredCountry, preferredServerId, publicKey);
    // No key is needed to decode this reply, so fromJson can serve directly as the decoder; the
    // key is added later through toTunnelConfig.
    co_return co_await _api.post<MultiProfileConnectResponse>(QStringLiteral("/connect/multi-profile"), std::move(body),
                                                              &MultiProfileConnectResponse::fromJson);
}

QCoro::Task<Result<DisconnectResult>> ConnectionRepositoryImpl::disconnect(QString connectionId, QString deviceId)
{
    OrderedJson body = OrderedJson::object();
    body["device_id"] = deviceId.toStdString();
    body["connection_id"] = connectionId.toStdString();
    co_return co_await _api.post<DisconnectResult>(QStringLiteral("/disconnect"), std::move(body),
                                                   &DisconnectResult::fromJson);
}

QCoro::Task<Result<ConnectionStatus>> ConnectionRepositoryImpl::getStatus()
{
    co_return co_await _api.get<ConnectionStatus>(QStringLiteral("/connection/status"), &ConnectionStatus::fromJson);
}

} // namespace lumora
