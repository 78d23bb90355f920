/*
 * Builds the list's rows from the profiles and an optional active one, then either resets the
 * model or patches the active flags. rowsFor sorts and marks, show compares the result with the
 * rows already held, and data derives the display values on request.
 */
#include "features/connection/presentation/transport_rows_model.h"

#include "features/connection/presentation/transport_display.h"

#include <algorithm>

namespace lumora {

QList<TransportRowsModel::Row> TransportRowsModel::rowsFor(QList<ConnectionProfile> profiles,
                                                           const std::optional<ConnectionProfile>& active)
{
    // The list is a by-value copy, so the caller's order is untouched. Stable sorting keeps
    // profiles of equal priority in their incoming order.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const ConnectionProfile& a, const ConnectionProfile& b) { return a.priority < b.priority; });
    QList<Row> rows;
    for (const ConnectionProfile& profile : profiles) {
        const bool isActive = active && active->protocol == profile.protocol && active->transport == profile.transport
                              && active->priority == profile.priority;
        rows.append({profile, isActive});
    }
    return rows;
}

void TransportRowsModel::show(const QList<ConnectionProfile>& profiles, const std::optional<ConnectionProfile>& active)
{
    QList<Row> next = rowsFor(profiles, active);
    // The size test comes first because this form of std::equal reads as many elements from _rows
    // as next has. The active flag is left out, so moving the mark does not count as a new chain.
    const bool sameChain = next.size() == _rows.size()
                           && std::equal(next.begin(), next.end(), _rows.begin(),
                                         [](const Row& a, const Row& b) { return a.profile == b.profile; });
    if (!sameChain) {
        beginResetModel();
        _rows = std::move(next);
        endResetModel();
        return;
    }
    // Moving the mark from row 0 to row 2 emits dataChanged for those two rows and skips row 1.
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next[i].active == _rows[i].active)
            continue;
        _rows[i].active = next[i].active;
        emit dataChanged(index(int(i)), index(int(i)), {ActiveRole});
    }
}

int TransportRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant TransportRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row& row = _rows[index.row()];
    switch (role) {
    case PriorityRole:
        return row.profile.priority;
    case FullNameRole:
        return TransportDisplay::fullNameFor(row.profile);
    case ColorRole:
        return TransportDisplay::colorFor(row.profile);
    case SubtitleRole:
        return row.profile.transport.toUpper() + QStringLiteral(" / ") + row.profile.endpoint;
    case ActiveRole:
        return row.active;
    default:
        return {};
    }
}

QHash<int, QByteArray> TransportRowsModel::roleNames() const
{
    return {{PriorityRole, "priority"}, {FullNameRole, "fullName"}, {ColorRole, "color"},
            {SubtitleRole, "subtitle"}, {ActiveRole, "active"}};
}

} // namespace lumora
