/*
 * Follows one shared usage value and derives the screen's texts, numbers and colour from it.
 * `setUsage` observes the source and each change runs `follow`, which copies the data into `_dto`
 * or empties it; the getters read only that copy. Each `observe` is paired with one `release`, on
 * a change of source or in the destructor.
 */
#include "features/bandwidth/presentation/bandwidth_controller.h"

#include "core/di/service_container.h"
#include "core/utils/app_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumora {

BandwidthController::~BandwidthController()
{
    // Letting go of the source may empty it; a screen going away tells its view nothing more.
    blockSignals(true);
    if (_usage)
        _usage->release();
}

void BandwidthController::setServices(QObject* services)
{
    // Anything but a service container, null included, leaves the current source and router in
    // place.
    auto* container = qobject_cast<ServiceContainer*>(services);
    if (!container)
        return;
    setRouter(&container->appRouterProvider());
    setUsage(&container->bandwidthUsageProvider());
}

void BandwidthController::setUsage(AsyncValue* usage)
{
    // Setting the same source again must not observe it twice, as it is released only once.
    if (usage == _usage)
        return;
    if (_usage) {
        // Disconnected before the release, so a change caused by letting go does not reach this
        // screen.
        disconnect(_usage, nullptr, this, nullptr);
        _usage->release();
    }
    _usage = usage;
    if (_usage) {
        // Connected before observing, so a change raised by `observe` itself is not missed.
        connect(_usage, &AsyncValue::changed, this, &BandwidthController::follow);
        _usage->observe();
    }
    // Picks up a value the source already holds, or clears the old one when the source is null.
    follow();
}

void BandwidthController::follow()
{
    if (_usage && _usage->status() == AsyncValue::Data)
        _dto = _usage->value().value<BandwidthUsageDto>();
    else
        _dto.reset();
    emit changed();
}

int BandwidthController::throttleMbps() const
{
    if (!_dto || !_dto->currentBandwidthMbps)
        return -1;
    // The lower bound keeps -1 free for "not said": a reported -5 becomes 0. The upper bound keeps
    // a 64-bit value within int.
    return int(std::clamp<qint64>(*_dto->currentBandwidthMbps, 0, std::numeric_limits<int>::max()));
}

double BandwidthController::clampedPercent(double percentageUsed)
{
    // NaN fails every comparison, so `clamp` would let it through.
    if (std::isnan(percentageUsed))
        return 0;
    return std::clamp(percentageUsed, 0.0, 100.0);
}

double BandwidthController::percent() const
{
    return _dto ? clampedPercent(_dto->percentageUsed) : 0;
}

QString BandwidthController::percentText() const
{
    return AppFormat::decimal(percent(), 0) + u'%';
}

QColor BandwidthController::meterColorFor(double percent)
{
    // Each bound belongs to the next band: 49.9 is still the first colour, 50 the second, 75 the
    // third, and 90 and above the last.
    if (percent < 50)
        return QColor(0x4C, 0xAF, 0x50);
    if (percent < 75)
        return QColor(0xFF, 0xC1, 0x07);
    if (percent < 90)
        return QColor(0xFF, 0x57, 0x22);
    return QColor(0xE5, 0x39, 0x35);
}

QString BandwidthController::usageLine() const
{
    if (!_dto)
        return {};
    // Spanish in both languages, as the product shows it.
    const QString used = formatDataGb(_dto->gbUsed);
    // With a cap the line reads "used de cap", otherwise "used usados".
    if (const auto cap = formatCap(_dto->dataCapGb, _dto->dataCapMb))
        return used + QStringLiteral(" de ") + *cap;
    return used + QStringLiteral(" usados");
}

QString BandwidthController::dataUsed() const
{
    return _dto ? AppFormat::decimal(_dto->gbUsed, 1) + QStringLiteral(" GB") : QString();
}

QString BandwidthController::dataLimit() const
{
    return _dto && _dto->dataCapGb ? QString::number(*_dto->dataCapGb) + QStringLiteral(" GB") : QString();
}

QString BandwidthController::currentSpeed() const
{
    return _dto && _dto->currentBandwidthMbps ? AppFormat::bandwidth(*_dto->currentBandwidthMbps) : QString();
}

QString BandwidthController::projectedUsage() const
{
    return _dto && _dto->projectedUsageGb ? AppFormat::decimal(*_dto->projectedUsageGb, 1) + QStringLiteral(" GB")
                                          : QString();
}

void BandwidthController::retry()
{
    // Only marks the value as stale; the new state arrives through `follow`.
    if (_usage)
        _usage->invalidate();
}

void BandwidthController::upgrade()
{
    if (_router)
        _router->push(QStringLiteral("/account/plans"));
}

} // namespace lumora
