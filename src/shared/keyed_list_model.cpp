/*
 * Edits the held rows into the given list by removals, moves, inserts and in-place changes,
 * announcing each to the views. Keys decide which old row carries on as which new one. Once
 * position i is done, rows 0 to i match the target, so later searches start below them.
 */
#include "shared/keyed_list_model.h"

namespace lumora {

namespace {
constexpr int rowRole = Qt::UserRole + 1;
}

KeyedListModel::KeyedListModel(QString key, QObject* parent) : QAbstractListModel(parent), _key(std::move(key)) {}

QVariant KeyedListModel::keyOf(const QVariant& row) const { return row.toMap().value(_key); }

void KeyedListModel::show(const QVariantList& next)
{
    QList<QVariant> wanted;
    for (const QVariant& row : next)
        wanted.append(keyOf(row));
    // 1. Rows whose key is gone.
    for (qsizetype i = _rows.size() - 1; i >= 0; --i) {
        // Going from the last row up, a removal leaves the indices still to be visited unchanged.
        if (wanted.contains(keyOf(_rows[i])))
            continue;
        beginRemoveRows({}, int(i), int(i));
        _rows.removeAt(i);
        endRemoveRows();
    }
    // 2. Position by position: the same key changes in place, a key further down moves up, a new
    // key is inserted.
    for (qsizetype i = 0; i < next.size(); ++i) {
        // Old keys A, B, C shown as C, A: B is already gone, C is found at 1 and moves to 0, and A
        // then matches at 1.
        qsizetype found = -1;
        for (qsizetype j = i; j < _rows.size() && found < 0; ++j) {
            if (keyOf(_rows[j]) == wanted[i])
                found = j;
        }
        if (found < 0) {
            beginInsertRows({}, int(i), int(i));
            _rows.insert(i, next[i]);
            endInsertRows();
            continue;
        }
        if (found != i) {
            beginMoveRows({}, int(found), int(found), {}, int(i));
            _rows.move(found, i);
            endMoveRows();
        }
        if (_rows[i] != next[i]) {
            _rows[i] = next[i];
            emit dataChanged(index(int(i)), index(int(i)), {rowRole});
        }
    }
    // 3. What is left below (a key that appeared twice).
    if (_rows.size() > next.size()) {
        // Old A, A shown as a single A ends here: both passed the first step, and row 1 is cut.
        beginRemoveRows({}, int(next.size()), int(_rows.size() - 1));
        _rows.resize(next.size());
        endRemoveRows();
    }
}

int KeyedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant KeyedListModel::data(const QModelIndex& index, int role) const
{
    if (role != rowRole || !index.isValid() || index.row() >= _rows.size())
        return {};
    return _rows[index.row()];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const { return {{rowRole, "modelData"}}; }

} // namespace lumora
