#pragma once

#include "core/di/async_value.h"
#include "core/router/app_router.h"
#include "features/bandwidth/data/bandwidth_usage_dto.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumora {

// The data-usage screen: the meter, the banners and the details of the period's usage. The
// registry entry reloads it every 60 s while this screen observes it.
class BandwidthController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The registry; sets the usage and the router from it.
    Q_PROPERTY(QObject* registry WRITE setServices)
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(bool throttled READ throttled NOTIFY changed)
    // The reduced speed in Mbps, -1 when the backend did not say.
    Q_PROPERTY(int throttleMbps READ throttleMbps NOTIFY changed)
    Q_PROPERTY(bool noUsage READ noUsage NOTIFY changed)
    // The meter: percentage clamped to 0–100, its text, colour and the line below the gauge.
    Q_PROPERTY(double percent READ percent NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QColor meterColor READ meterColor NOTIFY changed)
    Q_PROPERTY(QString usageLine READ usageLine NOTIFY changed)
    Q_PROPERTY(bool willHitCap READ willHitCap NOTIFY changed)
    // Details card values; empty where the row is not shown (speed: empty means unlimited).
    Q_PROPERTY(QString period READ period NOTIFY changed)
    Q_PROPERTY(QString dataUsed READ dataUsed NOTIFY changed)
    Q_PROPERTY(QString dataLimit READ dataLimit NOTIFY changed)
    Q_PROPERTY(QString currentSpeed READ currentSpeed NOTIFY changed)
    Q_PROPERTY(QString daysRemaining READ daysRemaining NOTIFY changed)
    Q_PROPERTY(QString projectedUsage READ projectedUsage NOTIFY changed)
public:
    explicit BandwidthController(QObject* parent = nullptr) : QObject(parent) {}
    ~BandwidthController() override;

    void setServices(QObject* services);
    // Observes `usage` (a BandwidthUsageDto) for as long as this screen lives.
    void setUsage(AsyncValue* usage);
    void setRouter(AppRouter* router) { _router = router; }

    int status() const { return _usage ? _usage->shownStatus() : AsyncValue::Loading; }
    const std::optional<BandwidthUsageDto>& usage() const { return _dto; }
    bool throttled() const { return _dto && _dto->isThrottled; }
    int throttleMbps() const;
    bool noUsage() const { return _dto && _dto->bytesUsed == 0; }
    double percent() const;
    QString percentText() const;
    QColor meterColor() const { return meterColorFor(percent()); }
    QString usageLine() const;
    bool willHitCap() const { return _dto && _dto->willHitCap; }
    QString period() const { return _dto ? _dto->period : QString(); }
    QString dataUsed() const;
    QString dataLimit() const;
    QString currentSpeed() const;
    QString daysRemaining() const { return _dto ? QString::number(_dto->daysRemaining) : QString(); }
    QString projectedUsage() const;

    static double clampedPercent(double percentageUsed);
    static QColor meterColorFor(double percent);

    // The error panel's retry.
    Q_INVOKABLE void retry();
    // The throttle banner's button: the plans, on top of this screen.
    Q_INVOKABLE void upgrade();

signals:
    void changed();

private:
    void follow();

    QPointer<AsyncValue> _usage;
    QPointer<AppRouter> _router;
    std::optional<BandwidthUsageDto> _dto;
};

} // namespace lumora
