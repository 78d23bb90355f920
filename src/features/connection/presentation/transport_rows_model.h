#pragma once

#include "features/connection/data/connection_profile.h"

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumora {

// The transport chain's rows in priority order, active one marked. A new state that keeps the
// same chain changes rows in place, so a view's rows keep their identity and animate the change.
class TransportRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the transport state")
public:
    enum Role { PriorityRole = Qt::UserRole + 1, FullNameRole, ColorRole, SubtitleRole, ActiveRole };

    struct Row {
        ConnectionProfile profile;
        bool active = false;
    };
    // Sorted by priority; a row is active when protocol, transport and priority match.
    static QList<Row> rowsFor(QList<ConnectionProfile> profiles, const std::optional<ConnectionProfile>& active);

    using QAbstractListModel::QAbstractListModel;

    void show(const QList<ConnectionProfile>& profiles, const std::optional<ConnectionProfile>& active);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> _rows;
};

} // namespace lumora
