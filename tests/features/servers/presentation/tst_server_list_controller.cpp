// The server list's rules without rendering: grouping, flags, load colours, the states of the
// list and the pick for the next connect.
#include "features/servers/presentation/server_list_controller.h"
#include "test_program.h"

#include "virtual_clock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace lumora;
using namespace lumora::test;
using namespace std::chrono_literals;

namespace {
// The country code is just the first two letters in capitals, so "Spain" gives "SP" and not a real
// code. Tests that look at flags or codes set countryCode themselves.
ServerDto server(const QString& id, const QString& countryName, const QString& status = "online", double load = 10)
{
    return ServerDto{id, "Server " + id, countryName.left(2).toUpper(), countryName, "City " + id, load, status,
                     false, {}, std::nullopt};
}

// A registry entry whose build answers the next scripted outcome 100 ms (virtual) later.
struct Entry {
    // Declared before value, whose build function uses clock, builds and outcomes through this;
    // members are destroyed in reverse order, so these three outlive it. For the same reason an
    // Entry must stay where it was created.
    VirtualClock clock;
    int builds = 0;
    QList<Result<QList<ServerDto>>> outcomes;
    AsyncValue value{[this]() -> QCoro::Task<Result<QVariant>> {
                         // The first build takes the first outcome, the second the next, and a
                         // build past the end gets an empty list. The counter goes up before the
                         // sleep, so builds counts fetches that have started, not those that have
                         // finished.
                         const auto outcome = outcomes.value(builds++, Success(QList<ServerDto>{}));
                         co_await clock.sleep(100ms);
                         co_return outcome.map([](const QList<ServerDto>& list) { return QVariant::fromValue(list); });
                     },
                     AsyncValue::Lifetime::autoDispose};
};

// Writes the groups as one line, such as "Spain:1,3 | Germany:2", so that a comparison covers the
// order of countries and of the servers inside them.
QString shape(const QList<ServerGroup>& groups)
{
    QStringList parts;
    for (const ServerGroup& group : groups) {
        QStringList ids;
        for (const ServerDto& s : group.servers)
            ids << s.id;
        parts << group.countryName + ":" + ids.join(",");
    }
    return parts.join(" | ");
}
} // namespace

// Most of these tests follow one pattern: script the outcomes, attach the controller, which starts
// the fetch, then advance the virtual clock by the 100 ms a build takes. Until that step the list
// is still loading.
class TestServerListController : public QObject {
    Q_OBJECT
private slots:
    void groupsByFirstAppearance_data()
    {
        QTest::addColumn<QList<ServerDto>>("servers");
        QTest::addColumn<QString>("groups");
        QTest::newRow("empty") << QList<ServerDto>{} << "";
        QTest::newRow("same country split by another")
            << QList<ServerDto>{server("1", "Spain"), server("2", "Germany"), server("3", "Spain")}
            << "Spain:1,3 | Germany:2";
        // Brazil comes second because its first server does, and that server counts even though it
        // is offline. Server 5 joins the Mexico group opened by server 1.
        QTest::newRow("no sorting by name, offline kept")
            << QList<ServerDto>{server("1", "Mexico"), server("2", "Brazil", "offline"), server("3", "Argentina"),
                                server("4", "Brazil"), server("5", "Mexico", "maintenance")}
            << "Mexico:1,5 | Brazil:2,4 | Argentina:3";
    }
    void groupsByFirstAppearance()
    {
        QFETCH(QList<ServerDto>, servers);
        QTEST(shape(ServerListController::groupByCountry(servers)), "groups");
    }

    void flags_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("flag");
        // A flag is two regional indicator symbols, one per letter, counted from U+1F1E6 for A. U
        // is 20 letters on, giving U+1F1FA, and S is 18 on, giving U+1F1F8.
        QTest::newRow("us") << "us" << QString::fromUtf8("\U0001F1FA\U0001F1F8");
        QTest::newRow("ES") << "ES" << QString::fromUtf8("\U0001F1EA\U0001F1F8");
        // A code that is not two letters long gives an empty string, so no half flag or stray
        // symbol is shown.
        QTest::newRow("three letters") << "USA" << QString();
        QTest::newRow("one letter") << "U" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void flags()
    {
        QFETCH(QString, code);
        QTEST(ServerListController::flagEmoji(code), "flag");
    }

    void loadColours_data()
    {
        QTest::addColumn<double>("load");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        const QColor green("#4CAF50"), amber("#FFC107"), red("#E53935");
        QTest::newRow("0") << 0.0 << "0%" << green;
        QTest::newRow("49.6 reads 50 but stays green") << 49.6 << "50%" << green;
        QTest::newRow("50") << 50.0 << "50%" << amber;
        // Text and colour come from different values: the text is rounded, the colour uses the
        // exact load. 79.9 reads "80%" but stays amber, as the limits of 50 and 80 apply to the
        // number before rounding.
        QTest::newRow("79.9") << 79.9 << "80%" << amber;
        QTest::newRow("80") << 80.0 << "80%" << red;
        QTest::newRow("100") << 100.0 << "100%" << red;
    }
    void loadColours()
    {
        QFETCH(double, load);
        Entry entry;
        entry.outcomes = {Success(QList<ServerDto>{server("1", "Spain", "online", load)})};
        ServerListController screen;
        screen.setServerList(&entry.value);
        entry.clock.advance(100ms);
        // value(0) gives an empty variant when a group or card is missing, so a broken list shows
        // up as a failed comparison and not as an index out of range.
        const QVariantMap card = screen.groups().value(0).toMap()["servers"].toList().value(0).toMap();
        QTEST(card["load"].toString(), "text");
        QTEST(card["loadColor"].value<QColor>(), "colour");
    }

    void cardShowsWhatTheRecordSays()
    {
        Entry entry;
        ServerDto premium = server("1", "United States");
        // The helper would have made "UN" of "United States". The lower case also checks that the
        // card's flag does not depend on the spelling of the code.
        premium.countryCode = "us";
        premium.isPremium = true;
        premium.latencyEstimateMs = 42;
        // The capital O must still count as offline. This record has no latency estimate either,
        // so its card is expected to show an empty text and not "0ms".
        ServerDto offline = server("2", "United States", "Offline");
        entry.outcomes = {Success(QList<ServerDto>{premium, offline})};
        ServerListController screen;
        screen.setServerList(&entry.value);
        entry.clock.advance(100ms);
        const QVariantList cards = screen.groups().value(0).toMap()["servers"].toList();
        QCOMPARE(cards.size(), 2);
        const QVariantMap first = cards[0].toMap(), second = cards[1].toMap();
        QCOMPARE(first["flag"].toString(), QString::fromUtf8("\U0001F1FA\U0001F1F8"));
        QCOMPARE(first["premium"].toBool(), true);
        QCOMPARE(first["latency"].toString(), "42ms");
        QCOMPARE(first["online"].toBool(), true);
        QCOMPARE(second["premium"].toBool(), false);
        QCOMPARE(second["latency"].toString(), QString());
        QCOMPARE(second["online"].toBool(), false);
    }

    void listStates()
    {
        Entry entry;
        const AppError offline{"NETWORK_ERROR", "Sin conexión a internet", {}};
        // One outcome per fetch: the first load fails, the retry finds no servers and the last
        // refresh finds one.
        entry.outcomes = {Failure{offline}, Success(QList<ServerDto>{}), Success(QList<ServerDto>{server("1", "Spain")})};
        ServerListController screen;
        screen.setServerList(&entry.value);
        // Attaching the list is enough to start the fetch; no call to refresh is needed.
        QCOMPARE(screen.status(), int(AsyncValue::Loading));
        entry.clock.advance(100ms);
        QCOMPARE(screen.status(), int(AsyncValue::Error));
        QCOMPARE(screen.errorMessage(), offline.message);

        screen.refresh(); // the error view's retry
        QCOMPARE(screen.status(), int(AsyncValue::Loading));
        entry.clock.advance(100ms);
        QCOMPARE(screen.status(), int(AsyncValue::Data));
        // An empty list is a successful result: the status is Data and only empty() tells it
        // apart.
        QVERIFY(screen.empty());

        screen.refresh(); // the title bar's refresh
        // A refresh goes back to Loading even though the previous fetch had succeeded.
        QCOMPARE(screen.status(), int(AsyncValue::Loading));
        entry.clock.advance(100ms);
        QCOMPARE(screen.status(), int(AsyncValue::Data));
        QVERIFY(!screen.empty());
        // One build for attaching and one for each of the two refreshes; a state change must not
        // cause a further fetch.
        QCOMPARE(entry.builds, 3);
    }

    void leavingTheScreenDropsTheList()
    {
        Entry entry;
        entry.outcomes = {Success(QList<ServerDto>{server("1", "Spain")}), Success(QList<ServerDto>{server("2", "Peru")})};
        {
            // The inner scope is the screen's lifetime: leaving it destroys the controller, which
            // has to stop observing the list.
            ServerListController screen;
            screen.setServerList(&entry.value);
            entry.clock.advance(100ms);
        }
        QCOMPARE(entry.value.observers(), 0);
        // The entry is autoDispose, so losing its last observer discards the data and the next
        // screen cannot show the old list.
        QCOMPARE(entry.value.status(), AsyncValue::Loading);
        ServerListController again;
        again.setServerList(&entry.value);
        QCOMPARE(entry.builds, 2); // fetched anew
        entry.clock.advance(100ms);
        QCOMPARE(again.serverGroups().value(0).countryName, "Peru");
    }

    // A refresh changes only the servers that differ: each country's servers are rows of a model
    // that stays as long as the country is listed, so its cards (focus, transitions) stay too.
    void serversKeepTheirRows()
    {
        Entry entry;
        // Four fetches in a row: the start, server 1's load going from 10 to 90, server 1 leaving
        // while server 4 joins Peru, and Spain disappearing.
        entry.outcomes = {
            Success(QList<ServerDto>{server("1", "Spain"), server("2", "Spain"), server("3", "Peru")}),
            Success(QList<ServerDto>{server("1", "Spain", "online", 90), server("2", "Spain"), server("3", "Peru")}),
            Success(QList<ServerDto>{server("2", "Spain"), server("3", "Peru"), server("4", "Peru")}),
            Success(QList<ServerDto>{server("3", "Peru"), server("4", "Peru")}),
        };
        ServerListController screen;
        screen.setServerList(&entry.value);
        entry.clock.advance(100ms);
        KeyedListModel* groups = screen.groupsRows();
        // Looks the model up again through the group's row at each call, so comparing it with the
        // pointer kept below shows whether the model was replaced.
        const auto serversOf = [&](int group) {
            return groups->rows().value(group).toMap().value("servers").value<KeyedListModel*>();
        };
        const auto ids = [](KeyedListModel* model) {
            QStringList out;
            for (const QVariant& row : model->rows())
                out << row.toMap().value("id").toString();
            return out;
        };
        // QPointer turns null when its object is deleted, which is how the end of the test sees
        // that Spain's model is gone and Peru's is not.
        QPointer<KeyedListModel> spain = serversOf(0), peru = serversOf(1);
        QVERIFY(spain && peru && spain != peru);
        QCOMPARE(ids(spain), QStringList({"1", "2"}));
        // The testers check with every change that the models announce it correctly, for example
        // that the row count matches the rows reported as inserted or removed.
        QAbstractItemModelTester spainTester(spain, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester peruTester(peru, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Follows server 2 itself, not row 1. When server 1 is removed it must move to row 0; a
        // model reset would make it invalid.
        const QPersistentModelIndex second(spain->index(1));
        QSignalSpy groupChanges(groups, &QAbstractItemModel::dataChanged);
        QSignalSpy groupResets(groups, &QAbstractItemModel::modelReset);
        QSignalSpy spainChanges(spain.data(), &QAbstractItemModel::dataChanged);
        QSignalSpy spainResets(spain.data(), &QAbstractItemModel::modelReset);
        QSignalSpy peruChanges(peru.data(), &QAbstractItemModel::dataChanged);

        // One server's load changed: that one row, nothing else.
        screen.refresh();
        entry.clock.advance(100ms);
        QCOMPARE(serversOf(0), spain.data());
        QCOMPARE(spainChanges.count(), 1);
        QCOMPARE(spainChanges.first().first().value<QModelIndex>().row(), 0);
        QCOMPARE(spain->rows().value(0).toMap().value("load").toString(), "90%");
        QCOMPARE(peruChanges.count(), 0);
        // The country's row holds the same model as before, so a change inside that model must not
        // be reported for the row as well.
        QCOMPARE(groupChanges.count(), 0);

        // One server gone, one added: the same models, the other rows untouched.
        QSignalSpy spainRemovals(spain.data(), &QAbstractItemModel::rowsRemoved);
        // Created after the first refresh, so these two count only what the second one does.
        QSignalSpy peruInsertions(peru.data(), &QAbstractItemModel::rowsInserted);
        screen.refresh();
        entry.clock.advance(100ms);
        QCOMPARE(serversOf(0), spain.data());
        QCOMPARE(serversOf(1), peru.data());
        QCOMPARE(ids(spain), QStringList({"2"}));
        QCOMPARE(ids(peru), QStringList({"3", "4"}));
        QCOMPARE(spainRemovals.count(), 1);
        QCOMPARE(peruInsertions.count(), 1);
        QVERIFY(second.isValid());
        QCOMPARE(second.row(), 0);
        // Counts cannot be negative, so a sum of zero means that neither model was reset.
        QCOMPARE(spainResets.count() + groupResets.count(), 0);
        QCOMPARE(groupChanges.count(), 0);

        // A country no longer listed: its row goes, and its servers' model after it.
        screen.refresh();
        entry.clock.advance(100ms);
        QCOMPARE(groups->rowCount(), 1);
        // With Spain's row gone Peru moves up from row 1 to row 0 and keeps its model.
        QCOMPARE(serversOf(0), peru.data());
        // The model is deleted through a deferred delete, which needs the event loop. Nothing here
        // returns to one, so the pending deletion is carried out by hand; without this step spain
        // would still be set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!spain);
        QVERIFY(peru);
    }

    void pickSetsServerAndCountry_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("picked");
        QTest::newRow("online") << "online" << true;
        QTest::newRow("online in capitals") << "ONLINE" << true;
        QTest::newRow("offline does nothing") << "offline" << false;
    }
    void pickSetsServerAndCountry()
    {
        QFETCH(QString, status);
        QFETCH(bool, picked);
        Entry entry;
        ServerDto madrid = server("srv-es-1", "España", status);
        madrid.name = "Madrid 1";
        madrid.countryCode = "ES";
        entry.outcomes = {Success(QList<ServerDto>{madrid})};
        // Declared before the screen, which is given pointers to both, so they are still there
        // when it is destroyed.
        StringState serverId, country;
        ServerListController screen;
        screen.setSelection(&serverId, &country);
        screen.setServerList(&entry.value);
        entry.clock.advance(100ms);
        // Attached before select, because the message is expected during the call and is counted
        // without waiting.
        QSignalSpy messages(&screen, &ServerListController::picked);

        screen.select("srv-es-1");
        // Both values start empty, so for the offline server the empty string means that nothing
        // was written.
        QCOMPARE(serverId.value(), picked ? "srv-es-1" : "");
        // The country is stored as its code, "ES", not as the name that the list shows.
        QCOMPARE(country.value(), picked ? "ES" : "");
        QCOMPARE(messages.size(), picked ? 1 : 0);
        if (picked)
            QCOMPARE(messages.first().first().toString(), "Server: Madrid 1");
    }
};

LUMORA_TEST_GUILESS_MAIN(TestServerListController)
#include "tst_server_list_controller.moc"
