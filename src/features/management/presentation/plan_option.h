#pragma once

#include <QList>
#include <QString>

namespace lumora {

// One choice of the creation sheet: the text shown, and the plan slug and monthly cap sent.
struct PlanOption {
    qint64 capGb = 0;
    QString label;
    QString slug;

    // The fixed choices, in the order shown.
    static const QList<PlanOption>& all();
    bool operator==(const PlanOption&) const = default;
};

} // namespace lumora
