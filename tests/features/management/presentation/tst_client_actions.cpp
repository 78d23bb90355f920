// The client's detail and its sheets: the actions (rename, limit, revoke), the creation sheet and
// the invitation, run against a scripted HTTPS backend through the real registry.
#include "core/di/async_value.h"
#include "core/platform/clipboard.h"
#include "core/platform/mail_draft_share_sheet.h"
#include "core/router/app_router.h"
#include "features/management/data/create_voucher_result_dto.h"
#include "features/management/data/management_overview_dto.h"
#include "features/management/presentation/client_actions_controller.h"
#include "features/management/presentation/client_detail_controller.h"
#include "features/management/presentation/create_client_controller.h"
#include "features/management/presentation/share_access_controller.h"
#include "test_program.h"

#include "../management_fixture.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

using namespace lumora;
using namespace lumora::test;

namespace {
// The path form of the id "c/1" that record() uses. The slash makes each route in these tests
// depend on the id being encoded.
const QString clientPath = "/v1/management/clients/c%2F1";

// The default of 30 is also the cap in clientJson, so the sheet and the scripted server start from
// the same state; nullopt gives a client without a limit.
ManagedClientDto record(std::optional<qint64> capGb = 30)
{
    return ManagedClientDto{.id = "c/1",
                            .displayName = "Ana María",
                            .status = "active",
                            .usage = ClientUsageDto{.bytesUsed = 1, .dataCapGb = capGb},
                            .planName = "Premium"};
}

QByteArray error(const char* code, const char* message)
{
    return QStringLiteral(R"({"error": {"code": "%1", "message": "%2"}})").arg(code, message).toUtf8();
}

// An actions sheet on screen for the client, with spies on what it asks the view to do.
struct Sheet {
    // Must come before the spies, which connect to it as they are initialised. They are in place
    // before the constructor body runs, so nothing emitted during the setup is missed.
    ClientActionsController actions;
    QSignalSpy closes{&actions, &ClientActionsController::closeRequested};
    QSignalSpy successes{&actions, &ClientActionsController::successMessage};
    QSignalSpy errors{&actions, &ClientActionsController::errorMessage};

    Sheet(ServiceContainer& services, const ManagedClientDto& client = record())
    {
        actions.setServices(&services);
        actions.setClient(QVariant::fromValue(client));
        // The controller reports only while it is shown; without this call the spies would stay
        // empty even after a successful action.
        actions.setShown(true);
    }
    // Gives an empty string when nothing was emitted, so a missing message fails the comparison
    // instead of reading past the end of the spy.
    QString lastSuccess() const { return successes.isEmpty() ? QString() : successes.last()[0].toString(); }
    QString lastError() const { return errors.isEmpty() ? QString() : errors.last()[0].toString(); }
};
} // namespace

// Tests that send requests build their own ManagementFixture, so queued replies and request counts
// never carry over. Counts over all requests include the fixture's sign-in; counts for one path do
// not.
class TestClientActions : public QObject {
    Q_OBJECT
private slots:
    void limitInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("cap"); // -1: no limit
        // Empty text is a valid answer that means "no limit". It has no number, just like a
        // rejected text, so callers must look at valid before they read capGb.
        QTest::newRow("empty gives no limit") << "" << true << qint64(-1);
        QTest::newRow("blanks give no limit") << "  " << true << qint64(-1);
        QTest::newRow("whole number") << "25" << true << qint64(25);
        QTest::newRow("trimmed") << " 25 " << true << qint64(25);
        QTest::newRow("plus sign") << "+7" << true << qint64(7);
        QTest::newRow("zero") << "0" << false << qint64(-1);
        QTest::newRow("negative") << "-3" << false << qint64(-1);
        QTest::newRow("fraction") << "2.5" << false << qint64(-1);
        QTest::newRow("text") << "mucho" << false << qint64(-1);
        // Only plain decimal digits with an optional sign pass. "1e3" and "0x10" are refused and
        // not read as 1000 and 16.
        QTest::newRow("exponent") << "1e3" << false << qint64(-1);
        QTest::newRow("hexadecimal") << "0x10" << false << qint64(-1);
        // Twenty digits are more than a qint64 holds (its maximum is 9223372036854775807), so the
        // text is refused and does not wrap round or get cut to the maximum.
        QTest::newRow("too large") << "99999999999999999999" << false << qint64(-1);
    }
    void limitInput()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, cap);
        const auto input = ClientActionsController::parseLimit(text);
        QCOMPARE(input.valid, valid);
        // A missing cap is turned into -1 for the comparison. No accepted limit can clash with
        // that, since zero and negative numbers are invalid.
        QCOMPARE(input.capGb.value_or(-1), cap);
    }

    // Valid texts send the limit, refresh the overview and the client, close the sheet and
    // confirm; the rest show the rule and send nothing.
    void setLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body"); // empty: no request
        QTest::addColumn<QString>("success");
        QTest::addColumn<QString>("error");
        const QString rule = "Introduce un número válido de GB.";
        QTest::newRow("empty removes the limit") << "" << R"({"dataCapGb":null})" << "Límite actualizado" << "";
        QTest::newRow("40") << " 40" << R"({"dataCapGb":40})" << "Límite actualizado" << "";
        QTest::newRow("zero") << "0" << "" << "" << rule;
        QTest::newRow("negative") << "-5" << "" << "" << rule;
        QTest::newRow("fraction") << "2.5" << "" << "" << rule;
        QTest::newRow("text") << "abc" << "" << "" << rule;
    }
    void setLimit()
    {
        QFETCH(QString, text);
        QFETCH(QString, body);
        ManagementFixture f;
        // Depends on the exact spacing in clientJson. If that text changed, replace would find
        // nothing and the client would keep its 30 GB, which the last two checks would catch.
        const QByteArray unlimited = clientJson("c/1", "Ana María").replace(R"("data_cap_gb": 30)", R"("data_cap_gb": null)");
        f.server.enqueue("GET", "/v1/management/overview",
                         QList<FakeReply>{FakeReply::json(200, overviewJson({clientJson("c/1", "Ana María")})),
                                          FakeReply::json(200, overviewJson({unlimited}))});
        f.server.enqueue("GET", clientPath, QList<FakeReply>{FakeReply::json(200, dataOf(clientJson("c/1", "Ana María"))),
                                                             FakeReply::json(200, dataOf(unlimited))});
        // The reply is the client without a limit in every row, also where 40 is sent. What the
        // reopened sheet shows therefore comes from the server's data and not from the text typed.
        f.server.enqueue("POST", clientPath + "/data-limit", FakeReply::json(200, dataOf(unlimited)));
        AsyncValue& overview = f.container->managementOverviewProvider();
        AsyncValue& detail = f.container->clientDetailProvider("c/1");
        // Both entries are observed and loaded before the action, so the second GET of each,
        // counted below, can only come from the refresh that follows it.
        overview.observe();
        detail.observe();
        QTRY_VERIFY(overview.status() == AsyncValue::Data && detail.status() == AsyncValue::Data);

        Sheet sheet(*f.container);
        QCOMPARE(sheet.actions.limitText(), QString("30"));
        QCOMPARE(sheet.actions.limitSubtitle(), QString("30 GB / mes"));
        sheet.actions.setLimit(text);
        if (body.isEmpty()) {
            // A request that must not happen cannot be waited for, so a wrong one gets 100 ms to
            // arrive before the count is taken.
            QTest::qWait(100);
            QCOMPARE(f.server.requestsTo(clientPath + "/data-limit").size(), 0);
            QCOMPARE(sheet.errors.size(), 1);
            // QTEST compares with the column of that name in the current data row, so the text is
            // not fetched with QFETCH first.
            QTEST(sheet.lastError(), "error");
            QCOMPARE(sheet.closes.size(), 0);
            return;
        }
        QTRY_COMPARE(sheet.successes.size(), 1);
        QTEST(sheet.lastSuccess(), "success");
        // One request to close for one success; the rejected texts above leave the sheet open so
        // that they can be corrected.
        QCOMPARE(sheet.closes.size(), 1);
        QCOMPARE(QString::fromUtf8(f.server.requestsTo(clientPath + "/data-limit")[0].body), body);
        // Two requests: the first load and the refresh after the change.
        QTRY_COMPARE(f.server.requestsTo("/v1/management/overview").size(), 2);
        QTRY_COMPARE(f.server.requestsTo(clientPath).size(), 2);
        // The sheet opened again from the new overview shows the removed limit.
        QTRY_VERIFY(!overview.refreshing());
        // The count above reaches two as soon as the request arrives, before its reply is stored.
        // Without the wait for refreshing to end, this could still read the old client with 30 GB.
        Sheet again(*f.container, overview.value().value<ManagementOverviewDto>().clients[0]);
        QCOMPARE(again.actions.limitSubtitle(), QString("Sin límite"));
        QCOMPARE(again.actions.limitText(), QString());
    }

    void rename()
    {
        ManagementFixture f;
        // The first rename that reaches the server fails and the second succeeds; the attempt with
        // blanks uses up neither reply.
        f.server.enqueue("POST", clientPath + "/rename",
                         QList<FakeReply>{FakeReply::json(400, error("VALIDATION_ERROR", "Nombre no válido.")),
                                          FakeReply::json(200, dataOf(clientJson("c/1", "Ana M")))});
        Sheet sheet(*f.container);

        sheet.actions.rename("   "); // blanks only: nothing at all
        QTest::qWait(100);
        QVERIFY(f.server.requests().size() == 1); // the sign-in only
        QCOMPARE(sheet.errors.size() + sheet.successes.size() + sheet.closes.size(), 0);

        // The spaces around the name are removed before sending, as the body checked at the end
        // shows.
        sheet.actions.rename(" Ana M ");
        QTRY_COMPARE(sheet.errors.size(), 1);
        QCOMPARE(sheet.lastError(), QString("Nombre no válido."));
        QCOMPARE(sheet.closes.size(), 0); // the sheet stays open

        // The same name goes out again after the error, so a failed request must release the sheet
        // for another try.
        sheet.actions.rename(" Ana M ");
        QTRY_COMPARE(sheet.successes.size(), 1);
        QCOMPARE(sheet.lastSuccess(), QString("Cliente renombrado"));
        QCOMPARE(sheet.closes.size(), 1);
        // Index 1 is the second rename; index 0 is the one the server refused.
        QCOMPARE(QString::fromUtf8(f.server.requestsTo(clientPath + "/rename")[1].body), QString(R"({"name":"Ana M"})"));
    }

    // "Guardar" pressed again (Enter twice in the prompt) while the first request runs.
    void secondSaveWhileSavingSendsNothing()
    {
        ManagementFixture f;
        FakeReply slow = FakeReply::json(200, dataOf(clientJson("c/1", "Ana M")));
        // The server keeps this reply back until releaseHeld, which holds the first rename in
        // progress for as long as the test needs.
        slow.held = true;
        f.server.enqueue("POST", clientPath + "/rename", slow);
        // Meant for the last press only. The setLimit made during the rename must never reach the
        // server.
        f.server.enqueue("POST", clientPath + "/data-limit", FakeReply::json(200, dataOf(clientJson("c/1", "Ana M"))));
        Sheet sheet(*f.container);
        sheet.actions.rename("Ana M");
        // Goes on only once the rename has reached the server, so the presses that follow really
        // fall within a running request.
        QTRY_COMPARE(f.server.heldReplies(), 1);
        // One busy state covers all three actions: a running rename blocks a second rename, a
        // limit and a revocation alike.
        sheet.actions.rename("Ana M");
        sheet.actions.setLimit("40");
        sheet.actions.revoke();
        QTest::qWait(100);
        QCOMPARE(f.server.requests().size(), 2); // the sign-in and the one rename
        f.server.releaseHeld();
        QTRY_COMPARE(sheet.successes.size(), 1);
        // Done: the next press goes out again.
        sheet.actions.setLimit("40");
        QTRY_COMPARE(f.server.requestsTo(clientPath + "/data-limit").size(), 1);
    }

    void closedSheetShowsNothingButEntriesRefresh()
    {
        ManagementFixture f;
        // One reply for the first load and one for the refresh after the rename.
        f.server.enqueue("GET", "/v1/management/overview",
                         QList<FakeReply>{FakeReply::json(200, overviewJson({})), FakeReply::json(200, overviewJson({}))});
        FakeReply slow = FakeReply::json(200, dataOf(clientJson("c/1", "Ana M")));
        slow.held = true;
        f.server.enqueue("POST", clientPath + "/rename", slow);
        AsyncValue& overview = f.container->managementOverviewProvider();
        overview.observe();
        QTRY_COMPARE(overview.status(), AsyncValue::Data);

        Sheet sheet(*f.container);
        sheet.actions.rename("Ana M");
        QTRY_COMPARE(f.server.heldReplies(), 1);
        sheet.actions.setShown(false); // dismissed while the request runs
        f.server.releaseHeld();
        // The data has changed on the server, so the overview reloads even though nobody is
        // looking at the sheet. Waiting for this request also ensures that the rename has been
        // answered before the silence is checked.
        QTRY_COMPARE(f.server.requestsTo("/v1/management/overview").size(), 2);
        QCOMPARE(sheet.successes.size() + sheet.closes.size() + sheet.errors.size(), 0);
    }

    // From the app bar a revocation closes the detail screen; from "Gestionar" it stays. The id
    // reaches the screen as the route gives it, decoded once: "%41" stays "%41", not "A".
    void revokeFromTheDetail_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<bool>("fromAppBar");
        QTest::addColumn<bool>("staysOnDetail");
        QTest::newRow("app-bar button") << "c/1" << "c%2F1" << true << false;
        QTest::newRow("Gestionar") << "c/1" << "c%2F1" << false << true;
        // The "%" itself is encoded, so "a%41" travels as "a%2541". Decoding once gives "a%41"
        // back; decoding twice would give "aA", and the requests would go to a different client.
        QTest::newRow("escape-like id, app-bar button") << "a%41" << "a%2541" << true << false;
        QTest::newRow("escape-like id, Gestionar") << "a%41" << "a%2541" << false << true;
    }
    void revokeFromTheDetail()
    {
        QFETCH(QString, id);
        QFETCH(QString, segment);
        QFETCH(bool, fromAppBar);
        QFETCH(bool, staysOnDetail);
        const QString path = "/v1/management/clients/" + segment;
        ManagementFixture f("admin");
        f.server.enqueue("GET", path, FakeReply::json(200, dataOf(clientJson(id, "Ana María"))));
        f.server.enqueue("GET", "/v1/management/overview", FakeReply::json(200, overviewJson({})));
        // The refusal comes first, so one run covers both outcomes with the same controllers and
        // the same route.
        f.server.enqueue("DELETE", path,
                         QList<FakeReply>{FakeReply::json(403, error("FORBIDDEN", "No puedes revocar este cliente.")),
                                          FakeReply::json(204, {})});
        AppRouter& router = f.container->appRouterProvider();
        // The list is opened first and the detail pushed on top of it, which gives the app-bar
        // case a page to return to.
        QVERIFY(router.go("/manage"));
        QVERIFY(router.push("/manage/client/" + segment));

        ClientDetailController detail;
        detail.setServices(f.container.get());
        // What the screen binds: the route's own parameter.
        detail.setClientId(router.branchPages(router.currentBranch()).last().toMap().value("params").toMap().value("id").toString());
        QCOMPARE(detail.clientId(), id);
        // The actions are prepared from the loaded client, so the test must not go on before it is
        // there.
        QTRY_VERIFY(detail.loaded());
        QCOMPARE(detail.client().value("displayName").toString(), QString("Ana María"));

        ClientActionsController actions;
        // Connected before prepareActions, so a message sent at any later point is recorded.
        QSignalSpy successes(&actions, &ClientActionsController::successMessage);
        QSignalSpy errors(&actions, &ClientActionsController::errorMessage);
        // Hands over the client and where the sheet was opened from; the flag later decides
        // whether a revocation also leaves the screen.
        detail.prepareActions(&actions, fromAppBar);
        actions.setShown(true);
        // The name in the question was never set on actions by the test, so it shows that
        // prepareActions passed the client on.
        QCOMPARE(actions.revokeQuestion(),
                 QString("¿Revocar el acceso de Ana María? No podrá conectarse hasta recibir un nuevo código."));

        actions.revoke(); // the server fails first: the message, and the screen stays
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toString(), QString("No puedes revocar este cliente."));
        // The location keeps the encoded segment, so it is compared with segment and not with the
        // id.
        QCOMPARE(router.location(), "/manage/client/" + segment);

        actions.revoke();
        QTRY_COMPARE(successes.size(), 1);
        QCOMPARE(successes[0][0].toString(), QString("Acceso revocado"));
        // By the time the message is seen the navigation has happened too: back to /manage from
        // the app bar, unchanged from "Gestionar".
        QCOMPARE(router.location(), staysOnDetail ? "/manage/client/" + segment : QString("/manage"));
    }

    void detailWithoutIdOrWithUnknownIdShowsTheError()
    {
        ManagementFixture f;
        f.server.enqueue("GET", clientPath,
                         FakeReply::json(404, error("CLIENT_NOT_FOUND", "Cliente no encontrado.")));
        ClientDetailController detail;
        detail.setServices(f.container.get());
        detail.setClientId("c/1");
        // The message comes from the backend's 404 and is shown as it stands.
        QTRY_COMPARE(detail.status(), AsyncValue::Error);
        QCOMPARE(detail.errorMessage(), QString("Cliente no encontrado."));
        detail.retry();
        // Checked with no event loop in between, so retry itself must switch to Loading and not
        // leave that to the reply.
        QCOMPARE(detail.status(), AsyncValue::Loading); // progress, not the old error
        QTRY_COMPARE(detail.status(), AsyncValue::Error);
        detail.setClientId(""); // no id: refused without a request
        QTRY_COMPARE(detail.status(), AsyncValue::Error);
        // An empty id would make the path end in "/clients/"; no request to it means that the id
        // was turned down before anything was sent.
        QCOMPARE(f.server.requestsTo("/v1/management/clients/").size(), 0);
    }

    void createSheet()
    {
        ManagementFixture f;
        // The first answer is both late and a refusal: held back to test the second press, then
        // released to test the error.
        FakeReply slow = FakeReply::json(400, error("VALIDATION_ERROR", "Plan no disponible."));
        slow.held = true;
        f.server.enqueue("POST", "/v1/management/clients",
                         QList<FakeReply>{slow, FakeReply::json(201, dataOf(R"({"client_id": "c9", "display_name": "Lía",
                                              "code": "LUM-AB12-CD34", "plan_name": "Ilimitado", "duration_days": 30})"))});
        CreateClientController sheet;
        sheet.setServices(f.container.get());
        sheet.setShown(true);
        QSignalSpy created(&sheet, &CreateClientController::created);
        QSignalSpy errors(&sheet, &CreateClientController::errorMessage);
        // Each label joins the plan's name and its data cap. The order matters, as select() below
        // takes an index into this list.
        QCOMPARE(sheet.optionLabels(), (QStringList{"Básico — 20 GB", "Estándar — 30 GB", "Premium — 50 GB",
                                                    "Premium+ — 100 GB", "Ilimitado — 800 GB"}));
        // The sheet opens with the second plan, the 30 GB one, already chosen.
        QCOMPARE(sheet.selectedIndex(), 1);

        sheet.setName("  ");
        sheet.submit();
        // Compared without waiting: a blank name is refused inside submit(), before any request,
        // and the sheet does not become busy.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toString(), QString("Introduce un nombre para el cliente."));
        QVERIFY(!sheet.submitting());

        sheet.setName(" Lía ");
        // Index 4 is the last option, "Ilimitado — 800 GB", which is why the body at the end has
        // the slug "unlimited" and a cap of 800.
        sheet.select(4);
        sheet.submit();
        // The busy state is set before submit() returns. Were it set later, a quick second press
        // could create two clients.
        QVERIFY(sheet.submitting());
        sheet.submit(); // blocked while the first one runs
        QTRY_COMPARE(f.server.heldReplies(), 1);
        f.server.releaseHeld();
        // An error ends the submission as well, so the form can be used again.
        QTRY_VERIFY(!sheet.submitting());
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors[1][0].toString(), QString("Plan no disponible."));
        QCOMPARE(created.size(), 0);

        // Neither the name nor the plan is entered again: the sheet keeps both after a failure.
        sheet.submit();
        QTRY_COMPARE(created.size(), 1);
        const auto result = created[0][0].value<CreateVoucherResultDto>();
        QCOMPARE(result.code, QString("LUM-AB12-CD34"));
        const auto posts = f.server.requestsTo("/v1/management/clients");
        // Four calls to submit() gave two requests; the blank name and the press made while busy
        // sent nothing.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(QString::fromUtf8(posts[0].body), QString(R"({"name":"Lía","planSlug":"unlimited","dataCapGb":800})"));
    }

    // The reply is a success, so only the closed sheet can explain why no result is announced.
    void createdAfterTheSheetClosedGivesNoResult()
    {
        ManagementFixture f;
        FakeReply slow = FakeReply::json(201, dataOf(R"({"client_id": "c9", "display_name": "Lía", "code": "X",
                                                         "plan_name": "Básico", "duration_days": 30})"));
        slow.held = true;
        f.server.enqueue("POST", "/v1/management/clients", slow);
        CreateClientController sheet;
        sheet.setServices(f.container.get());
        sheet.setShown(true);
        QSignalSpy created(&sheet, &CreateClientController::created);
        sheet.setName("Lía");
        sheet.submit();
        QTRY_COMPARE(f.server.heldReplies(), 1);
        sheet.setShown(false);
        f.server.releaseHeld();
        // Gives the released reply time to be handled. A signal that must stay away cannot be
        // waited for, and an immediate check would pass without proving anything.
        QTest::qWait(200);
        QCOMPARE(created.size(), 0);
    }

    void invitation_data()
    {
        // The columns are QVariant so that a row can leave a value out: an invalid QVariant()
        // means "not given", which differs from an empty string or a zero.
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QVariant>("plan");
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<QString>("text");
        const QString head = "¡Hola! Ya tienes acceso a LumoraVPN. \U0001F6E1\uFE0F\n"
                             "\n"
                             "1) Descarga la app:\n"
                             "   Android: https://lumoravpn.com/download\n"
                             "   iPhone: https://lumoravpn.com/download\n"
                             "\n";
        // Begins with a line break, so a blank line separates it from whatever step 2 ends with.
        const QString tail = "\nCualquier duda, escríbenos por WhatsApp.\n";
        // Without a code there is nothing to redeem: step 2 asks for a sign-in instead, and the
        // plan is left out although it is given.
        QTest::newRow("no code") << QVariant() << QVariant("Premium") << QVariant()
                                 << head + "2) Inicia sesión con los datos que te compartimos.\n" + tail;
        // The code appears twice, as text to type and inside the link, and the plan and the days
        // share one line with a dot between them.
        QTest::newRow("code, plan and duration")
            << QVariant("LUM-AB12") << QVariant("Premium") << QVariant(30)
            << head + "2) Abre la app y canjea tu código:\n   LUM-AB12\n   Plan: Premium · 30 días\n\n"
                      "   O toca este enlace desde tu teléfono:\n   lumoravpn://redeem/LUM-AB12\n" + tail;
        QTest::newRow("plan without duration")
            << QVariant("LUM-AB12") << QVariant("Básico") << QVariant()
            << head + "2) Abre la app y canjea tu código:\n   LUM-AB12\n   Plan: Básico\n\n"
                      "   O toca este enlace desde tu teléfono:\n   lumoravpn://redeem/LUM-AB12\n" + tail;
        // The duration is shown only next to a plan. Here 30 days are given, but with no plan the
        // whole line disappears.
        QTest::newRow("code without plan")
            << QVariant("LUM-AB12") << QVariant() << QVariant(30)
            << head + "2) Abre la app y canjea tu código:\n   LUM-AB12\n\n"
                      "   O toca este enlace desde tu teléfono:\n   lumoravpn://redeem/LUM-AB12\n" + tail;
    }
    void invitation()
    {
        QFETCH(QVariant, code);
        QFETCH(QVariant, plan);
        QFETCH(QVariant, days);
        ManagementFixture f;
        ShareAccessController sheet;
        sheet.setServices(f.container.get());
        // The arguments run plan, code, days, unlike the table's columns. All three are QVariant,
        // so swapping two of them would still compile.
        sheet.setInputs(plan, code, days);
        QTEST(sheet.invitation(), "text");
        QCOMPARE(sheet.hasCode(), code.isValid());
    }

    void copyAndShare()
    {
        ManagementFixture f;
        ShareAccessController sheet;
        sheet.setServices(f.container.get());
        sheet.setInputs("Premium", "LUM-AB12", 30);
        sheet.setShown(true);
        QSignalSpy messages(&sheet, &ShareAccessController::successMessage);
        // Taken from the container, so the test reads the same clipboard that the sheet writes to.
        Clipboard& clipboard = f.container->clipboard();

        sheet.copyCode();
        QCOMPARE(clipboard.text(), QString("LUM-AB12"));
        sheet.copyInvitation();
        // Compared with the sheet's own text; what that text has to be is fixed by the invitation
        // test.
        QCOMPARE(clipboard.text(), sheet.invitation());
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0][0].toString(), QString("Código copiado"));
        QCOMPARE(messages[1][0].toString(), QString("Invitación copiada al portapapeles"));

        // A foreign text is placed first, so the check after share() can tell an untouched
        // clipboard from one that already held the invitation.
        clipboard.setText("otra cosa");
        sheet.share();
        QCOMPARE(f.shareSheet->shared, QStringList{sheet.invitation()});
        QCOMPARE(clipboard.text(), QString("otra cosa"));
        // Nothing took the text: it lands on the clipboard instead.
        f.shareSheet->accepts = false;
        sheet.share();
        QCOMPARE(clipboard.text(), sheet.invitation());
        // Two copies and the fallback make three. The share that was accepted added no message,
        // since the user saw the share sheet itself.
        QCOMPARE(messages.size(), 3);

        sheet.setShown(false); // a closed sheet copies but says nothing
        sheet.copyCode();
        QCOMPARE(clipboard.text(), QString("LUM-AB12"));
        QCOMPARE(messages.size(), 3);
    }

    void mailDraftCarriesTheWholeText()
    {
        // Holds the characters that would break a query if left unencoded: "&", "=", "?" and "#",
        // besides spaces, line breaks and characters outside ASCII.
        const QString text = "¡Hola! a&b=c?d #1 \U0001F6E1\uFE0F\n   lumoravpn://redeem/LUM-1\n";
        QUrl opened;
        // Stands in for the system's URL opener: it keeps the link for inspection and returns
        // true, which shareText passes on as "taken".
        MailDraftShareSheet sheet([&](const QUrl& url) {
            opened = url;
            return true;
        });
        QVERIFY(sheet.shareText(text));
        QCOMPARE(opened.scheme(), QString("mailto"));
        // An empty path means that the draft has no recipient; the user picks one.
        QCOMPARE(opened.path(), QString());
        QString expected = text;
        // Line breaks in a mailto body are written as CR LF, so the expected text is converted
        // before the comparison.
        expected.replace("\n", "\r\n");
        QCOMPARE(QUrlQuery(opened).queryItemValue("body", QUrl::FullyDecoded), expected);
        // One item in all: the "&" and "=" in the text stayed within the body and started no
        // further field.
        QCOMPARE(QUrlQuery(opened).queryItems().size(), 1);
    }
};

LUMORA_TEST_MAIN(TestClientActions)
#include "tst_client_actions.moc"
