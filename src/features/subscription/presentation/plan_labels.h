#pragma once

#include "features/subscription/data/plan_dto.h"

#include <QCoreApplication>
#include <QStringList>

namespace lumora {

// The texts a plan shows on the Account tab and on its plan card.
class PlanLabels {
    Q_DECLARE_TR_FUNCTIONS(PlanLabels)
public:
    PlanLabels() = delete;

    // "{n} device" for 1 or less, else "{n} devices".
    static QString devices(qint64 count);
    // "{n} max".
    static QString maxDevices(qint64 count);
    // "{n} Mbps", or "Unlimited" without a limit.
    static QString speed(const std::optional<qint64>& limitMbps);
    // "{n} Mbps", or "Unlimited speed" without a limit.
    static QString speedLine(const std::optional<qint64>& limitMbps);
    // "{cap}/mo" (the MB cap wins over the GB cap), or "Unlimited data".
    static QString dataCap(const PlanDto& plan);
    // "$9.99 /mo".
    static QString monthlyPrice(double price);
    // The check-marked lines of a plan card, in order: devices, speed, data, then validity, kill
    // switch and split tunnel where they apply.
    static QStringList featureLines(const PlanDto& plan);
};

} // namespace lumora
