#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// A list for views whose rows keep their identity across updates. Each row is a map with a key
// field; showing a new list changes a row with the same key in place (its delegate stays, with
// its focus and transitions), and inserts, moves or removes only what differs. Delegates read the
// row as `modelData`, as they would from a plain list.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by screen controllers")
public:
    explicit KeyedListModel(QString key, QObject* parent = nullptr);

    void show(const QVariantList& rows);
    const QVariantList& rows() const { return _rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVariant keyOf(const QVariant& row) const;

    QString _key;
    QVariantList _rows;
};

} // namespace lumora
