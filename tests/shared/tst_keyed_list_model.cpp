// Rows that keep their identity: an update changes, moves, inserts or removes only what differs,
// so a view's delegates (with their focus and transitions) survive a refresh.
#include "shared/keyed_list_model.h"
#include "test_program.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

using namespace lumora;

namespace {
// The default value of 0 makes two rows with the same id equal, so a refresh built by rows() can
// differ only in which ids it has and in their order.
QVariantMap row(const QString& id, int value = 0) { return {{"id", id}, {"value", value}}; }

QVariantList rows(const QStringList& ids)
{
    QVariantList list;
    for (const QString& id : ids)
        list << row(id);
    return list;
}

// Reads the ids through data(), as a view would, instead of through rows(). The role Qt::UserRole
// + 1 returns the whole row as a map.
QStringList idsOf(const KeyedListModel& model)
{
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids << model.data(model.index(i), Qt::UserRole + 1).toMap().value("id").toString();
    return ids;
}
} // namespace

class TestKeyedListModel : public QObject {
    Q_OBJECT
private slots:
    // The three numbers are counts of signals. Two new rows next to each other count as 2, so the
    // model must report each row by itself and not as one range.
    void updates_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::newRow("same list") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << 0 << 0 << 0;
        QTest::newRow("first list") << QStringList{} << QStringList{"a", "b"} << 2 << 0 << 0;
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{} << 0 << 2 << 0;
        QTest::newRow("one removed in the middle") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 0 << 1 << 0;
        QTest::newRow("one added in the middle") << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << 1 << 0 << 0;
        // Moving c once is enough; moving a and then b behind it would give the same order with 2
        // moves and fail here.
        QTest::newRow("last moved to the top") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"} << 0 << 0 << 1;
        // Two moves do it: a b c becomes c a b, then c b a.
        QTest::newRow("reversed") << QStringList{"a", "b", "c"} << QStringList{"c", "b", "a"} << 0 << 0 << 2;
        // With no id in common, no row may be reused for another id: 2 removals and 2 insertions.
        QTest::newRow("all replaced") << QStringList{"a", "b"} << QStringList{"x", "y"} << 2 << 2 << 0;
        // The a already there serves one of the two, so only one row is inserted.
        QTest::newRow("a key twice") << QStringList{"a", "b"} << QStringList{"a", "a", "b"} << 1 << 0 << 0;
        // One a is left over and removed, which leaves a b; a single move then gives b a.
        QTest::newRow("a key twice before") << QStringList{"a", "a", "b"} << QStringList{"b", "a"} << 0 << 1 << 1;
    }

    void updates()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        KeyedListModel model("id");
        // Attached before the first show() so that it checks the model's signals and indexes
        // during both updates and reports a violation as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.show(rows(before));
        QCOMPARE(idsOf(model), before);

        // Rows that stay must be the very same rows afterwards, wherever they went.
        QList<QPersistentModelIndex> kept;
        // Indexing before[i] relies on the comparison above having passed. Ids that occur twice
        // are left out, since either of the two rows may be the one that stays.
        for (int i = 0; i < model.rowCount(); ++i) {
            if (after.contains(before[i]) && before.count(before[i]) == 1)
                kept << QPersistentModelIndex(model.index(i));
        }
        // The spies start after the first show(), so only the signals of the update are counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.show(rows(after));

        QCOMPARE(idsOf(model), after);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(insertions.count(), inserted);
        QCOMPARE(removals.count(), removed);
        QCOMPARE(moves.count(), moved);
        QCOMPARE(changes.count(), 0); // same values: nothing to redraw
        // A persistent index follows its row through moves and turns invalid once the row is
        // removed, so removing a row and inserting it again would fail here.
        for (const QPersistentModelIndex& index : std::as_const(kept))
            QVERIFY(index.isValid());
    }

    void aChangedRowChangesInPlace()
    {
        KeyedListModel model("id");
        model.show({row("a", 1), row("b", 1)});
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.show({row("a", 1), row("b", 2)});
        QCOMPARE(changes.count(), 1);
        // The first argument of dataChanged is the top left index; row 1 is b, the only row whose
        // value differs.
        QCOMPARE(changes.first().first().value<QModelIndex>().row(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model.rows().value(1).toMap().value("value").toInt(), 2);
    }

    // What a screen sees: the delegate of a row that only changed is the same item, reading the
    // new value; a plain list would have made a new one.
    void viewsKeepTheirDelegates()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            ListView {
                width: 100; height: 200
                delegate: Item {
                    required property var modelData
                    width: 100; height: 20
                    property int value: modelData.value
                }
            })", {});
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        KeyedListModel model("id");
        model.show({row("a", 1), row("b", 1)});
        view->setProperty("model", QVariant::fromValue(&model));
        // The view sits in no window, so nothing triggers a layout by itself; forceLayout creates
        // the delegates now.
        QVERIFY(QMetaObject::invokeMethod(view.get(), "forceLayout"));
        QQuickItem* first = nullptr;
        // Row 1 starts at 20 of the 200 pixels of height, so its delegate exists. itemAtIndex
        // gives null for a row without one.
        QVERIFY(QMetaObject::invokeMethod(view.get(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 1)));
        QVERIFY(first);
        QCOMPARE(first->property("value").toInt(), 1);

        model.show({row("a", 1), row("b", 7)});
        QVERIFY(QMetaObject::invokeMethod(view.get(), "forceLayout"));
        QQuickItem* after = nullptr;
        QVERIFY(QMetaObject::invokeMethod(view.get(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, after), Q_ARG(int, 1)));
        // The same pointer means the same item; the value below shows that its modelData binding
        // was evaluated again.
        QCOMPARE(after, first);
        QCOMPARE(after->property("value").toInt(), 7);
    }
};

LUMORA_TEST_MAIN(TestKeyedListModel)
#include "tst_keyed_list_model.moc"
