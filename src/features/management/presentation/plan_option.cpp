/*
 * Holds the plan list, built once on first use; CreateClientController stores a position in it, so
 * reordering changes which plan its initial index 1 preselects, now the 30 GB one.
 */
#include "features/management/presentation/plan_option.h"

namespace lumora {

const QList<PlanOption>& PlanOption::all()
{
    // Slugs repeat, so only the slug and cap together identify a choice.
    static const QList<PlanOption> options{
        {20, QStringLiteral("Básico — 20 GB"), QStringLiteral("basic")},
        {30, QStringLiteral("Estándar — 30 GB"), QStringLiteral("basic")},
        {50, QStringLiteral("Premium — 50 GB"), QStringLiteral("premium")},
        {100, QStringLiteral("Premium+ — 100 GB"), QStringLiteral("premium")},
        {800, QStringLiteral("Ilimitado — 800 GB"), QStringLiteral("unlimited")},
    };
    return options;
}

} // namespace lumora
