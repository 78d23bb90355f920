#pragma once

#include "features/connection/domain/connection_repository.h"

namespace lumora {

class ApiClient;
class SecureKeyStorage;

// The connection endpoints over ApiClient. A success reply that does not fit its record is an
// "INTERNAL_ERROR" failure, like every unreadable reply.
class ConnectionRepositoryImpl final : public ConnectionRepository {
public:
    ConnectionRepositoryImpl(ApiClient& api, SecureKeyStorage& keys);

    QCoro::Task<Result<ConnectionConfig>> connect(QString profileName, QString deviceId,
                                                  std::optional<QString> preferredCountry,
                                                  std::optional<QString> preferredServerId,
                                                  QString publicKey) override;
    QCoro::Task<Result<MultiProfileConnectResponse>> connectMultiProfile(QString profileName, QString deviceId,
                                                                         std::optional<QString> preferredCountry,
                                                                         std::optional<QString> preferredServerId,
                                                                         QString publicKey) override;
    QCoro::Task<Result<DisconnectResult>> disconnect(QString connectionId, QString deviceId) override;
    QCoro::Task<Result<ConnectionStatus>> getStatus() override;

    // The body of both connect calls; preferences are left out when not given, never null.
    static OrderedJson connectBody(const QString& profileName, const QString& deviceId,
                                   const std::optional<QString>& preferredCountry,
                                   const std::optional<QString>& preferredServerId, const QString& publicKey);

private:
    ApiClient& _api;
    SecureKeyStorage& _keys;
};

} // namespace lumora
