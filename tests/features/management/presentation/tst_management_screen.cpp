// The management overview: title and scope by role, totals, search, the usage bar, the status
// chip, the last-activity text and the end of the create-client flow.
#include "core/di/async_value.h"
#include "core/di/string_state.h"
#include "core/router/app_router.h"
#include "core/utils/app_format.h"
#include "features/management/data/create_voucher_result_dto.h"
#include "features/management/presentation/client_status_chip.h"
#include "features/management/presentation/client_usage_bar_model.h"
#include "features/management/presentation/format_last_active.h"
#include "features/management/presentation/management_screen_controller.h"
#include "test_program.h"

#include "features/auth/presentation/auth_notifier.h"
#include "features/auth/presentation/login_screen_controller.h"

#include "../management_fixture.h"
#include "mounted_app.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace lumora;
using namespace lumora::test;

// Lets lastActive_data() use an optional string as a table column: QTest stores and fetches table
// cells by their meta type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Key by key, as typed (QTest::keyClicks only takes widgets).
void typeKeys(QWindow* window, const char* text)
{
    // Stops at the terminating zero. Each key is one char, so the text must be plain ASCII: a
    // letter such as í would go out as two separate bytes. The keys go to the window, which hands
    // them to the item that holds the focus, so callers focus a field first.
    for (const char* key = text; *key; ++key)
        QTest::keyClick(window, *key);
}

// Id and name are the same text and the other members keep their defaults, which is enough for
// tests that only filter by name.
ManagedClientDto named(const QString& name) { return ManagedClientDto{.id = name, .displayName = name}; }

// For typed clients, as filter() returns them. The order is kept, so comparing the result also
// checks the order.
QStringList namesOf(const QList<ManagedClientDto>& clients)
{
    QStringList names;
    for (const ManagedClientDto& c : clients)
        names << c.displayName;
    return names;
}

// For the property maps that the controller's clients() hands to the view. A map without
// "displayName" gives an empty string, which then shows up in the comparison.
QStringList namesOf(const QVariantList& views)
{
    QStringList names;
    for (const QVariant& v : views)
        names << v.toMap().value("displayName").toString();
    return names;
}

// The mounted program signed in as an administrator, on the management tab.
bool openManagement(MountedApp& app)
{
    // Queued before mounting, so the answer is already there when login() sends its request.
    // Callers queue the overview reply themselves before they call this function.
    app.server.enqueue("POST", "/v1/auth/login",
                       FakeReply::json(200, R"({"data":{"access_token":"a","refresh_token":"r","token_type":"Bearer",)"
                                            R"("expires_in":3600,"user":{"id":"u1","email":"m@lumora.test","role":"admin"}}})"));
    if (!app.mount())
        return false;
    AppRouter& router = app.container->appRouterProvider();
    // Both conditions are needed: the session must have settled as signed out, and the login
    // controller must exist, because the next statement uses it without a null check.
    if (!QTest::qWaitFor([&] {
            return app.container->authNotifierProvider().currentState().status == AuthStatus::unauthenticated
                   && app.window()->findChild<LoginScreenController*>();
        }, 10000))
        return false;
    app.window()->findChild<LoginScreenController*>()->login("m@lumora.test", "secret-pass", true);
    // The order matters: the login has to land on "/" before the move to the management tab, and
    // the search field has to be visible before a test looks items up. The first step that fails
    // or runs past its ten seconds ends the chain with false.
    return QTest::qWaitFor([&] { return router.location() == "/"; }, 10000) && router.go("/manage")
           && QTest::qWaitFor([&] { return app.item("clientSearch") && app.item("clientSearch")->isVisible(); }, 10000);
}

// Presses the shown control a screen reader announces as `name`, through its press action.
bool pressNamed(QQuickItem* root, const QString& name)
{
    // Breadth first from the root, so of several controls with the same name the one nearest the
    // root is pressed.
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        // Children are queued before the checks below, so a parent that does not match never hides
        // a match deeper down. Children of a hidden item are queued too, but they count as not
        // visible themselves and are skipped in turn.
        pending << next->childItems();
        if (!next->isVisible())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(next);
        // A plain label can carry the same name as a button. Without an action interface it cannot
        // be pressed, so the walk goes on to the next item.
        if (!accessible || accessible->text(QAccessible::Name) != name || !accessible->actionInterface())
            continue;
        // True means that the press was sent, not that it had an effect; callers wait for the
        // result themselves.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
    return false;
}

// The four colours the usage bar can take, used as expected values in usageBar_data().
const QColor red(0xE5, 0x39, 0x35), deepOrange(0xFF, 0x57, 0x22), amber(0xFF, 0xC1, 0x07), green(0x4C, 0xAF, 0x50);
} // namespace

// The tests work at three levels. Pure functions are checked from tables; the controller runs
// against a ManagementFixture with queued server replies; and what depends on focus, accessibility
// or item geometry runs in a MountedApp brought to the tab by openManagement(). In the last two,
// replies are queued before the screen starts loading, and the QTRY checks wait for them to
// arrive.
class TestManagementScreen : public QObject {
    Q_OBJECT
private slots:
    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        const QStringList everyone{"Ana María", "Carlos", "Juliana", "Lía"};
        // The match may lie anywhere in the name: "Juliana" is found by its last three letters.
        QTest::newRow("ana") << "ana" << QStringList{"Ana María", "Juliana"};
        QTest::newRow("capitals") << "ANA" << QStringList{"Ana María", "Juliana"};
        // A search of blanks only counts as no search, unlike the next row but one, where blanks
        // around real letters are kept.
        QTest::newRow("blanks list everyone") << "   " << everyone;
        QTest::newRow("empty lists everyone") << "" << everyone;
        // The leading blank is part of what is looked for, and no name has a blank followed by
        // "ana".
        QTest::newRow("not trimmed for matching") << " ana" << QStringList{};
        QTest::newRow("inner blank matches") << "ana m" << QStringList{"Ana María"};
        // Case is ignored beyond ASCII too: Í has to match í.
        QTest::newRow("accented letter") << "LÍA" << QStringList{"Lía"};
        QTest::newRow("nobody") << "zz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        // The list is in the order in which the table names the results, so a filter that
        // reordered clients would fail as well.
        const QList<ManagedClientDto> clients{named("Ana María"), named("Carlos"), named("Juliana"), named("Lía")};
        QCOMPARE(namesOf(ManagementScreenController::filter(clients, search)), found);
    }

    void emptyText_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("text");
        QTest::newRow("no search") << "" << "Aún no tienes clientes.";
        QTest::newRow("blanks") << "  " << "Aún no tienes clientes.";
        // The blanks stay inside the quotes, while a search of blanks only, in the row above,
        // gives the text for an empty list.
        QTest::newRow("search as typed") << " zz " << "Sin resultados para \" zz \".";
    }
    void emptyText()
    {
        QFETCH(QString, search);
        QTEST(ManagementScreenController::emptyTextFor(search), "text");
    }

    void usageBar_data()
    {
        QTest::addColumn<double>("percentage");
        QTest::addColumn<int>("cap"); // -1: none
        QTest::addColumn<bool>("throttled");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("lineColoured");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("label");

        // The rows step across the colour limits: green below 50, amber from 50, deep orange from
        // 80 and red from 100. Each limit belongs to the higher colour, hence the pairs 49.9 and
        // 50, 79.9 and 80.
        QTest::newRow("49.9 green") << 49.9 << 30 << false << green << 0.499 << "1.00 GB / 30 GB" << false << false << "";
        QTest::newRow("50 amber") << 50.0 << 30 << false << amber << 0.5 << "1.00 GB / 30 GB" << false << false << "";
        // The bar is already amber here but the text line stays uncoloured; colour, warning and
        // label reach the line only from 80.
        QTest::newRow("79.9 amber, grey line") << 79.9 << 30 << false << amber << 0.799 << "1.00 GB / 30 GB" << false
                                               << false << "";
        QTest::newRow("80 with a cap") << 80.0 << 30 << false << deepOrange << 0.8 << "1.00 GB / 30 GB" << true << true
                                       << "(>80% usado)";
        QTest::newRow("100 red") << 100.0 << 30 << false << red << 1.0 << "1.00 GB / 30 GB" << true << true
                                 << "(>80% usado)";
        // The fraction stops at 1.0 where 130 percent would give 1.3, so the bar cannot grow past
        // its track.
        QTest::newRow("130 fills the bar") << 130.0 << 30 << false << red << 1.0 << "1.00 GB / 30 GB" << true << true
                                           << "(>80% usado)";
        // Throttling turns the bar red and colours the line at any usage, but the length still
        // follows the percentage and there is no warning below 80.
        QTest::newRow("throttled at 10") << 10.0 << 30 << true << red << 0.1 << "1.00 GB / 30 GB" << true << false << "";
        // Above 80 the throttled label takes the place of the percentage label; the two are not
        // shown together.
        QTest::newRow("throttled at 90") << 90.0 << 30 << true << red << 0.9 << "1.00 GB / 30 GB" << true << true
                                         << "(limitado)";
        // Without a cap there is nothing to fill, so the fraction is 0 even at 85 percent. The
        // colour still follows the percentage, while the line, the warning and the label stay off.
        QTest::newRow("no cap") << 85.0 << -1 << false << deepOrange << 0.0 << "1.00 GB / Sin límite" << false << false
                                << "";
        QTest::newRow("negative clamps to empty") << -5.0 << 30 << false << green << 0.0 << "1.00 GB / 30 GB" << false
                                                  << false << "";
    }
    void usageBar()
    {
        QFETCH(double, percentage);
        QFETCH(int, cap);
        QFETCH(bool, throttled);
        QFETCH(double, fraction);
        // 1073741824 bytes are 1024 × 1024 × 1024, the same amount as gbUsed = 1, so the line
        // starts with "1.00 GB" in every row. Only the cap, the percentage and the throttling
        // vary; a cap of -1 in the table becomes an absent one.
        const ClientUsageDto usage{.bytesUsed = 1073741824,
                                   .gbUsed = 1,
                                   .dataCapGb = cap < 0 ? std::nullopt : std::optional<qint64>(cap),
                                   .percentageUsed = percentage,
                                   .isThrottled = throttled};
        const ClientUsageBarModel bar = ClientUsageBarModel::of(usage);
        QTEST(bar.color, "color");
        // Compared with a tolerance, because a percentage such as 49.9 divided by 100 need not be
        // the same double as the literal 0.499.
        QVERIFY2(qAbs(bar.fraction - fraction) < 1e-9, qPrintable(QString::number(bar.fraction)));
        QTEST(bar.line, "line");
        QTEST(bar.lineColoured, "lineColoured");
        QTEST(bar.warning, "warning");
        QTEST(bar.label, "label");
    }

    void statusChip_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("active") << "active" << "Activo" << QColor(0x00, 0xC8, 0x53);
        QTest::newRow("expired") << "expired" << "Expirado" << QColor(0x9E, 0x9E, 0x9E);
        QTest::newRow("suspended") << "suspended" << "Suspendido" << QColor(0xFF, 0x98, 0x00);
        // Only the exact lower-case words are translated. Anything else, even with a different
        // capital or an extra blank, is shown as received in the same grey as an expired client.
        QTest::newRow("capital A is not recognised") << "Active" << "Active" << QColor(0x9E, 0x9E, 0x9E);
        QTest::newRow("other value as received") << "pending" << "pending" << QColor(0x9E, 0x9E, 0x9E);
        QTest::newRow("padded value as received") << " active" << " active" << QColor(0x9E, 0x9E, 0x9E);
    }
    void statusChip()
    {
        QFETCH(QString, status);
        const ClientStatusChip chip = ClientStatusChip::of(status);
        QTEST(chip.text, "text");
        QTEST(chip.color, "color");
    }

    void lastActive_data()
    {
        QTest::addColumn<std::optional<QString>>("timestamp");
        QTest::addColumn<QDateTime>("expected"); // invalid: "—"
        QTest::newRow("absent") << std::optional<QString>() << QDateTime();
        QTest::newRow("unparsable") << std::optional<QString>("ayer") << QDateTime();
        // Has the shape of a timestamp but month 13 and day 40, so it must end as the dash and not
        // roll over into a later date.
        QTest::newRow("impossible date") << std::optional<QString>("2026-13-40T10:00:00Z") << QDateTime();
        QTest::newRow("UTC") << std::optional<QString>("2026-12-01T10:05:00Z")
                             << QDateTime(QDate(2026, 12, 1), QTime(10, 5), Qt::UTC);
        // 10:05 at two hours ahead of UTC is 08:05 UTC; the expected time carries the 250
        // milliseconds as well.
        QTest::newRow("offset and milliseconds") << std::optional<QString>("2026-12-01T10:05:00.250+02:00")
                                                 << QDateTime(QDate(2026, 12, 1), QTime(8, 5, 0, 250), Qt::UTC);
    }
    void lastActive()
    {
        QFETCH(std::optional<QString>, timestamp);
        QFETCH(QDateTime, expected);
        const QString text = formatLastActive(timestamp);
        // The expected text is built in the local time zone with the same formatter, so the test
        // passes wherever it runs. It checks the parsing and the conversion, not the layout of the
        // date.
        QCOMPARE(text, expected.isValid() ? AppFormat::dateTime(expected.toLocalTime()) : QString("—"));
        QVERIFY(!text.isEmpty());
    }

    void titleAndScopeByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("showsScope");
        QTest::newRow("seller") << "seller" << "Mis clientes" << false;
        QTest::newRow("admin") << "admin" << "Gestión" << true;
    }
    // Both roles receive the same three clients, so a difference in title or scope can only come
    // from the role.
    void titleAndScopeByRole()
    {
        QFETCH(QString, role);
        ManagementFixture f(role);
        // The reply must be queued before setServices(), which is what sets the load going.
        f.server.enqueue("GET", "/v1/management/overview",
                         FakeReply::json(200, overviewJson({clientJson("c1", "Ana María"), clientJson("c2", "Juliana"),
                                                            clientJson("c3", "Carlos")})));
        ManagementScreenController screen;
        screen.setServices(f.container.get());
        QTRY_COMPARE(screen.status(), AsyncValue::Data);
        QTEST(screen.title(), "title");
        QTEST(screen.showsScope(), "showsScope");
        // The label is filled in for both roles; it is showsScope() that keeps it from a seller.
        QCOMPARE(screen.scopeLabel(), QString("Todos los revendedores"));
        QCOMPARE(screen.tiles().size(), 3);
        // Reads tiles() again on each call, so it gives the current values and not a copy taken
        // earlier.
        const auto tile = [&](int i) { return screen.tiles()[i].toMap(); };
        QCOMPARE(tile(0).value("caption").toString() + "=" + tile(0).value("value").toString(), QString("Clientes=3"));
        QCOMPARE(tile(1).value("caption").toString() + "=" + tile(1).value("value").toString(), QString("En línea=1"));
        QCOMPARE(tile(2).value("caption").toString() + "=" + tile(2).value("value").toString(), QString("Consumo=42 GB"));

        // The search text goes to the registry entry and filters the cards.
        screen.setSearchText("ANA");
        QCOMPARE(f.container->managementSearchProvider().value(), QString("ANA"));
        // "ANA" keeps two of the three clients in the order of the reply; "Carlos" drops out.
        QCOMPARE(namesOf(screen.clients()), (QStringList{"Ana María", "Juliana"}));
        screen.setSearchText("xyz");
        QCOMPARE(screen.clients().size(), 0);
        QCOMPARE(screen.emptyText(), QString("Sin resultados para \"xyz\"."));
    }

    void overviewErrorAndRetry()
    {
        ManagementFixture f;
        // Two replies for one path are served in turn. The first has status 200 but lacks most of
        // the overview, so the error comes from decoding the body and not from the transport.
        f.server.enqueue("GET", "/v1/management/overview",
                         QList<FakeReply>{FakeReply::json(200, R"({"data": {"scope_label": "x"}})"),
                                          FakeReply::json(200, overviewJson({}))});
        ManagementScreenController screen;
        screen.setServices(f.container.get());
        QTRY_COMPARE(screen.status(), AsyncValue::Error);
        QVERIFY(!screen.errorMessage().isEmpty());
        screen.refresh();
        // Compared at once, without waiting: refresh() has to leave the error state before it
        // returns, or the user would see no reaction to the tap.
        QCOMPARE(screen.status(), AsyncValue::Loading); // progress, not the old error
        QTRY_COMPARE(screen.status(), AsyncValue::Data);
        QCOMPARE(screen.emptyText(), QString("Aún no tienes clientes."));
    }

    void createFlowOpensTheInvitationWithTheCode()
    {
        ManagementFixture f;
        // The first load is empty and the second holds "Lía", so her appearance at the end proves
        // that the list was fetched again after the creation.
        f.server.enqueue("GET", "/v1/management/overview",
                         QList<FakeReply>{FakeReply::json(200, overviewJson({})),
                                          FakeReply::json(200, overviewJson({clientJson("c9", "Lía")}))});
        ManagementScreenController screen;
        screen.setServices(f.container.get());
        QTRY_COMPARE(screen.status(), AsyncValue::Data);
        // Connected before the first finishCreate(), so a signal from the dismissed case would be
        // counted too.
        QSignalSpy invitation(&screen, &ManagementScreenController::invitationRequested);

        screen.finishCreate(QVariant()); // dismissed: nothing happens
        QCOMPARE(invitation.size(), 0);
        // Still only the first load: dismissing the sheet must not cost another request.
        QCOMPARE(f.server.requestsTo("/v1/management/overview").size(), 1);

        // The result holds id, name, code, plan and a number. The signal passes on plan, code and
        // number in that order, so a swap of the two texts is caught by the checks below.
        screen.finishCreate(QVariant::fromValue(CreateVoucherResultDto{"c9", "Lía", "LUM-AB12", "Premium", 30}));
        // Checked without waiting: the invitation opens from the result itself and does not depend
        // on the reload.
        QCOMPARE(invitation.size(), 1);
        QCOMPARE(invitation[0][0].toString(), QString("Premium"));
        QCOMPARE(invitation[0][1].toString(), QString("LUM-AB12"));
        QCOMPARE(invitation[0][2].toLongLong(), qint64(30));
        QTRY_COMPARE(namesOf(screen.clients()), QStringList{"Lía"});
    }

    void cardOpensTheDetailWithTheIdInOneSegment()
    {
        ManagementFixture f("admin");
        f.server.enqueue("GET", "/v1/management/overview", FakeReply::json(200, overviewJson({})));
        ManagementScreenController screen;
        screen.setServices(f.container.get());
        QTRY_COMPARE(screen.status(), AsyncValue::Data);
        AppRouter& router = f.container->appRouterProvider();
        QVERIFY(router.go("/manage"));
        // Unescaped, the slash would start a new path segment and the question mark a query. They
        // must arrive as %2F and %3F, which keeps the id in one piece.
        screen.openClient("a/b?c");
        QCOMPARE(router.location(), QString("/manage/client/a%2Fb%3Fc"));
    }

    // Through real key events, as a user types: filter, select all, delete, type again, twice
    // over; and as a screen reader sets the field's text. The field keeps every edit, keeps the
    // focus, and the list follows it, also after the overview reloads.
    void searchKeepsWhatIsTyped_data()
    {
        QTest::addColumn<bool>("screenReader");
        QTest::newRow("keyboard") << false;
        QTest::newRow("screen reader") << true;
    }
    void searchKeepsWhatIsTyped()
    {
        QFETCH(bool, screenReader);
        MountedApp app;
        const QByteArray overview =
            overviewJson({clientJson("c1", "Arturo"), clientJson("c2", "Marta"), clientJson("c3", "Bea")});
        // One reply for opening the tab and one for the reload at the end of the test.
        app.server.enqueue("GET", "/v1/management/overview",
                           QList<FakeReply>{FakeReply::json(200, overview), FakeReply::json(200, overview)});
        QVERIFY(openManagement(app));
        QQuickItem* field = app.item("clientSearch");
        QQuickItem* list = nullptr;
        // The list may not exist on the first tries, so the lookup is repeated and its count is
        // read only once it is found.
        QTRY_VERIFY((list = app.item("clientList")) && list->property("count").toInt() == 3);
        // The window sends keys to the focused item, so without this line the typed text would go
        // elsewhere.
        field->forceActiveFocus(Qt::TabFocusReason);
        // What a screen reader's "set text" does: the field's own accessible interface.
        const auto setAccessibly = [&](const QString& text) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(app.item("clientSearch"));
            QVERIFY(accessible);
            // Replaces everything from position 0 to the end of the present value. A field without
            // the editable interface gets the text through its value instead.
            if (QAccessibleEditableTextInterface* editable = accessible->editableTextInterface())
                editable->replaceText(0, accessible->text(QAccessible::Value).size(), text);
            else
                accessible->setText(QAccessible::Value, text);
        };
        if (screenReader)
            setAccessibly("AR");
        else
            typeKeys(app.window(), "AR");
        QCOMPARE(field->property("text").toString(), "AR");
        // "AR" is found in "Arturo" and inside "Marta", but not in "Bea".
        QTRY_COMPARE(list->property("count").toInt(), 2); // Arturo, Marta
        // Only for the failure messages: names the item that took the focus.
        const auto focusOwner = [&] {
            QQuickItem* owner = app.window()->activeFocusItem();
            return owner ? QString("%1 %2").arg(owner->metaObject()->className(), owner->objectName()) : QString("none");
        };
        // Compares pointers: a field rebuilt while the list changes could show the right text and
        // still have lost focus and cursor.
        QVERIFY2(app.item("clientSearch") == field, "the search field was made anew");
        QVERIFY2(field->hasActiveFocus(), qPrintable("focus went to " + focusOwner()));
        // The second round starts from a list that has already been filtered down to nothing and
        // restored, a state the first round does not start from.
        for (int round = 0; round < 2; ++round) {
            if (screenReader) {
                setAccessibly("");
            } else {
                // Select all and then delete clears the field in one edit, so the list goes
                // straight back to all three clients.
                QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(app.window(), Qt::Key_Delete);
            }
            QTRY_COMPARE(list->property("count").toInt(), 3);
            // Looked up again, so that the checks see the field now on screen and not a pointer
            // from before the list changed.
            field = app.item("clientSearch");
            QVERIFY2(field->hasActiveFocus(), qPrintable("focus went to " + focusOwner()));
            if (screenReader)
                setAccessibly("xyz");
            else
                typeKeys(app.window(), "xyz");
            field = app.item("clientSearch");
            QCOMPARE(field->property("text").toString(), "xyz");
            // The typed text has to reach the shared search value too, since the list is filtered
            // from there.
            QCOMPARE(app.container->managementSearchProvider().value(), "xyz");
            QTRY_COMPARE(list->property("count").toInt(), 0);
        }
        // A reload redraws the list; the search stays.
        app.container->managementOverviewProvider().invalidate();
        // The count shows only that the request was made. The pause after it gives the reply time
        // to be applied and the list to be redrawn before the search is checked.
        QTRY_COMPARE(app.server.requestsTo("/v1/management/overview").size(), 2);
        QTest::qWait(200);
        QCOMPARE(app.item("clientSearch")->property("text").toString(), "xyz");
        QCOMPARE(list->property("count").toInt(), 0);
    }

    // A card's share and more buttons say which client they act on.
    void cardButtonsNameTheirClient()
    {
        MountedApp app;
        app.server.enqueue("GET", "/v1/management/overview", FakeReply::json(200, overviewJson({clientJson("c1", "Arturo")})));
        QVERIFY(openManagement(app));
        QQuickItem* list = nullptr;
        QTRY_VERIFY((list = app.item("clientList")) && list->property("count").toInt() == 1);
        QStringList spoken;
        QList<QQuickItem*> pending{list};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            // Tested by class name, which covers every kind of button without Qt's private
            // headers.
            if (next->inherits("QQuickAbstractButton")) {
                if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(next))
                    spoken << accessible->text(QAccessible::Name);
            }
            // Goes below buttons and hidden items as well, so buttons nested inside a card are
            // found at any depth.
            pending << next->childItems();
        }
        QVERIFY2(spoken.contains("Compartir acceso de Arturo") && spoken.contains("Más acciones de Arturo"),
                 qPrintable(spoken.join(" | ")));
    }

    // A short drag near the top is no pull; only a drag well past the rest position fetches again.
    void pullIsMeasuredFromTheRestPosition()
    {
        MountedApp app;
        const QByteArray overview = overviewJson({clientJson("c1", "Arturo")});
        app.server.enqueue("GET", "/v1/management/overview",
                           QList<FakeReply>{FakeReply::json(200, overview), FakeReply::json(200, overview)});
        QVERIFY(openManagement(app));
        QQuickItem* list = nullptr;
        QTRY_VERIFY((list = app.item("clientList")) && list->property("count").toInt() == 1);
        // Lets the layout settle first, because the rest position read next is the base for both
        // drags.
        QTest::qWait(100);
        // The rest position need not be 0. If it were -60, the two drags below would end at -90
        // and -160, and only the distances of 30 and 100 would count.
        const qreal rest = list->property("contentY").toReal();
        // Stands in for a finger: places the content where the drag would leave it, then raises
        // the list's signal for the end of the drag.
        const auto dragEndsAt = [&](qreal contentY) {
            list->setProperty("contentY", contentY);
            QMetaObject::invokeMethod(list, "dragEnded");
        };
        dragEndsAt(rest - 30); // a short drag near the top
        QTest::qWait(100);
        // After a pause in which a wrongly started fetch would have shown up, there is still only
        // the request that opened the tab.
        QCOMPARE(app.server.requestsTo("/v1/management/overview").size(), 1);
        dragEndsAt(rest - 100);
        QTRY_COMPARE(app.server.requestsTo("/v1/management/overview").size(), 2);
    }

    // The creation sheet's hint is drawn in its empty field, not in a transparent colour.
    void creationHintIsVisible()
    {
        MountedApp app;
        app.server.enqueue("GET", "/v1/management/overview", FakeReply::json(200, overviewJson({})));
        QVERIFY(openManagement(app));
        QQuickItem* screen = app.item("managementScreen");
        QVERIFY(screen);
        QVariant sheet;
        // openCreate is a QML function called by name; its return value has to be taken as a
        // QVariant for the call to match.
        QVERIFY(QMetaObject::invokeMethod(screen, "openCreate", Q_RETURN_ARG(QVariant, sheet)));
        const auto hinted = [&]() -> QQuickItem* {
            // Starts from the window's root and not from the screen, because a sheet can be placed
            // outside the screen's own items.
            QList<QQuickItem*> pending{app.window()->contentItem()};
            while (!pending.isEmpty()) {
                QQuickItem* next = pending.takeFirst();
                if (next->property("placeholderText").toString() == "Ej. Lía Montero")
                    return next;
                pending << next->childItems();
            }
            return nullptr;
        };
        // The sheet's items appear only after the call, so the search is repeated until the hinted
        // field is there and visible.
        QTRY_VERIFY(hinted() && hinted()->isVisible());
        QVERIFY(hinted()->property("text").toString().isEmpty());
        // An alpha of 0 would leave the hint text set and yet invisible, which the checks above
        // would not notice.
        QVERIFY(hinted()->property("placeholderTextColor").value<QColor>().alpha() > 0);
    }

    // The rename and limit prompts keep their label above the field once it holds text, where
    // the field's own hint is gone.
    void promptsKeepTheirLabel_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QByteArray>("typed");
        // The text is kept as bytes because typeKeys() takes a char pointer.
        QTest::newRow("rename") << "Renombrar" << "Nombre" << QByteArray("o");
        QTest::newRow("data limit") << "Fijar límite de datos" << "GB por mes (vacío = sin límite)" << QByteArray("25");
    }
    void promptsKeepTheirLabel()
    {
        QFETCH(QString, action);
        QFETCH(QString, label);
        QFETCH(QByteArray, typed);
        MountedApp app;
        app.server.enqueue("GET", "/v1/management/overview", FakeReply::json(200, overviewJson({clientJson("c1", "Arturo")})));
        QVERIFY(openManagement(app));
        QQuickItem* list = nullptr;
        QTRY_VERIFY((list = app.item("clientList")) && list->property("count").toInt() == 1);
        QVERIFY(pressNamed(list, "Más acciones de Arturo"));
        // Repeated until the menu entry can be pressed, and it stops at the first success, so the
        // entry is pressed once. The menu is searched from the window's root, as it need not lie
        // inside the list.
        QTRY_VERIFY(pressNamed(app.window()->contentItem(), action));
        QQuickItem* field = nullptr;
        // Typing before the prompt has taken the focus would send the keys to another item.
        QTRY_VERIFY((field = app.window()->activeFocusItem()) && field->objectName() == "promptField");
        typeKeys(app.window(), typed.constData());
        // Only the end is compared, since a prompt may open with text already in it, as when
        // renaming.
        QVERIFY(field->property("text").toString().endsWith(QString::fromLatin1(typed)));
        const qreal fieldTop = field->mapToScene(QPointF(0, 0)).y();
        QStringList seen;
        bool shown = false;
        // The field's own hint may have the same text, so all matching items are examined and one
        // that meets every condition is enough.
        for (QQuickItem* text : app.textItems(label)) {
            const qreal bottom = text->mapToScene(QPointF(0, text->height())).y();
            seen << QString("visible %1, opacity %2, bottom %3").arg(text->isVisible()).arg(text->opacity()).arg(bottom);
            // The label counts only if it is really drawn and its lower edge is at or above the
            // top of the field. A hint inside the field fails the last condition. Both edges are
            // in scene coordinates, so different parents do not matter.
            shown = shown || (text->isVisible() && text->opacity() > 0
                              && text->property("color").value<QColor>().alpha() > 0 && bottom <= fieldTop);
        }
        QVERIFY2(shown, qPrintable(QString("field at %1; %2").arg(fieldTop).arg(seen.join(" | "))));
    }

    void searchTextEndsWithTheScreen()
    {
        ManagementFixture f;
        f.server.enqueue("GET", "/v1/management/overview", FakeReply::json(200, overviewJson({})));
        {
            // The inner block destroys the controller while the container lives on, as when the
            // user leaves the screen.
            ManagementScreenController screen;
            screen.setServices(f.container.get());
            QTRY_COMPARE(screen.status(), AsyncValue::Data);
            screen.setSearchText("ana");
        }
        QCOMPARE(f.container->managementSearchProvider().value(), QString());
        // The destroyed screen must no longer be counted as an observer of the overview.
        QCOMPARE(f.container->managementOverviewProvider().observers(), 0);
    }
};

// The class is defined in a .cpp file, so its generated meta-object code has to be included after
// it.
LUMORA_TEST_MAIN(TestManagementScreen)
#include "tst_management_screen.moc"
