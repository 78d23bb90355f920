#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace lumora::dev {

// One sub-client of a reseller, as the management endpoints show it.
struct DemoClient {
    QString id;
    QString managerId; // the reseller (seller) who created it
    QString displayName;
    QString status;
    bool isOnline = false;
    QString lastActiveAt; // empty: never
    std::optional<int> peakDevices;
    QString peakDevicesAt;
    qint64 bytesUsed = 0;
    std::optional<int> dataCapGb;
    QString planName; // empty: none
    QString activeUntil;

    QJsonObject toJson() const;
};

// The management data: sellers see the clients they created, administrators see everyone's.
class DemoManagement {
public:
    DemoManagement();

    QJsonObject overview(const QString& managerId, bool admin) const;
    // The client when this manager may see it.
    std::optional<DemoClient> client(const QString& managerId, bool admin, const QString& clientId) const;
    // The voucher result, or none for an unknown plan slug.
    std::optional<QJsonObject> create(const QString& managerId, const QString& name, const QString& planSlug,
                                      int dataCapGb);
    std::optional<DemoClient> rename(const QString& managerId, bool admin, const QString& clientId,
                                     const QString& name);
    std::optional<DemoClient> setDataLimit(const QString& managerId, bool admin, const QString& clientId,
                                           std::optional<int> dataCapGb);
    bool revoke(const QString& managerId, bool admin, const QString& clientId);

private:
    DemoClient* find(const QString& managerId, bool admin, const QString& clientId);

    QList<DemoClient> _clients;
    int _nextId = 1;
};

} // namespace lumora::dev
