/*
 * Checks where the router ends up for a requested location, first with the guard alone and then
 * with guard and route table together. Many tests build a router over a Session flag, navigate
 * with go, push, pop or selectBranch, and read back the location and the page lists. Pages outside
 * the shell form a top-level stack, while each tab inside the shell has a stack of its own. The
 * guard looks at the flag when a location is checked, so a test changes the flag first and calls
 * go or rebuild afterwards.
 */
#include "core/router/app_router.h"
#include "core/router/navigation_guard.h"
#include "test_program.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumora;

namespace {
// Sign-in state that a test can flip while a router is alive. The guard holds a reference to it,
// so the change counts from the next redirect check and moves nothing by itself.
struct Session {
    bool signedIn = false;
};

// Wraps a guard as the callable the router takes. The shared pointer keeps the guard alive for as
// long as a copy of the callable exists. The session is captured by reference, so it must outlive
// the router; the tests declare it first for that reason.
AppRouter::Redirect guardOf(Session& session, UserRole role)
{
    auto guard = std::make_shared<NavigationGuard>([&session] { return session.signedIn; }, role);
    return [guard](const QString& location) { return guard->redirect(location); };
}

// Lists the locations from the bottom page to the visible one. A page without a location becomes
// an empty string, so it shows up as a mismatch and is not dropped from the list.
QStringList stackOf(const QVariantList& pages)
{
    QStringList locations;
    for (const QVariant& page : pages)
        locations << page.toMap().value(QStringLiteral("location")).toString();
    return locations;
}
} // namespace

class TestAppRouter : public QObject {
    Q_OBJECT
private slots:
    void guardRedirects_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<UserRole>("role");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected"); // "" = navigate as asked

        QTest::newRow("signed out, home") << false << UserRole::user << "/" << "/auth/login";
        QTest::newRow("signed out, account") << false << UserRole::user << "/account" << "/auth/login";
        QTest::newRow("signed out, login") << false << UserRole::user << "/auth/login" << "";
        // Auth paths are matched by prefix without a segment boundary: "/authorize" begins with
        // "/auth" and so stays open when signed out. The same match sends a signed-in user away
        // from it further down.
        QTest::newRow("signed out, /authorize is an auth path") << false << UserRole::user << "/authorize" << "";
        QTest::newRow("signed out, redeem with code") << false << UserRole::user << "/redeem/ABC" << "";
        QTest::newRow("signed out, /redeemed is a redeem path") << false << UserRole::user << "/redeemed" << "";
        // The word "auth" stands only in the query here. If the guard searched the whole location
        // and not the path, this page would open without a sign-in.
        QTest::newRow("signed out, query ignored") << false << UserRole::user << "/servers?auth=1" << "/auth/login";
        // The sign-in check comes before the role check: even an admin role is sent to the login
        // page while the session is signed out.
        QTest::newRow("signed out admin, manage") << false << UserRole::admin << "/manage" << "/auth/login";
        QTest::newRow("signed in, login") << true << UserRole::user << "/auth/login" << "/";
        QTest::newRow("signed in, register") << true << UserRole::user << "/auth/register" << "/";
        QTest::newRow("signed in, /authorize") << true << UserRole::user << "/authorize" << "/";
        // Redeem paths are exempt in both states, unlike auth paths, which are closed once the
        // user is signed in.
        QTest::newRow("signed in, redeem") << true << UserRole::user << "/redeem" << "";
        QTest::newRow("signed in user, manage") << true << UserRole::user << "/manage" << "/";
        QTest::newRow("signed in user, client") << true << UserRole::user << "/manage/client/7" << "/";
        // The management area is also matched by prefix, so "/managed" is closed to a plain user
        // just like "/manage/client/7".
        QTest::newRow("signed in user, /managed") << true << UserRole::user << "/managed" << "/";
        QTest::newRow("signed in seller, manage") << true << UserRole::seller << "/manage" << "";
        QTest::newRow("signed in admin, client") << true << UserRole::admin << "/manage/client/7" << "";
        QTest::newRow("signed in, account child") << true << UserRole::user << "/account/plans" << "";
    }
    void guardRedirects()
    {
        QFETCH(bool, signedIn);
        QFETCH(UserRole, role);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        NavigationGuard guard([signedIn] { return signedIn; }, role);
        // No redirect comes back as an empty optional, which value_or turns into the "" used in
        // the table.
        QCOMPARE(guard.redirect(location).value_or(QString()), expected);
    }

    // Where a navigation really lands, through the router (guard + route table).
    void navigationLands_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<UserRole>("role");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("landing");
        QTest::addColumn<QString>("routeName");

        QTest::newRow("signed out deep link") << false << UserRole::user << "/redeem/VORER-1" << "/redeem/VORER-1" << "redeem-deep";
        // The trailing slash is dropped before the route is chosen. Otherwise "/redeem/" could
        // match the deep route with an empty code.
        QTest::newRow("signed out redeem, trailing slash") << false << UserRole::user << "/redeem/" << "/redeem" << "redeem";
        QTest::newRow("signed out account") << false << UserRole::user << "/account" << "/auth/login" << "login";
        QTest::newRow("signed in login") << true << UserRole::user << "/auth/login" << "/" << "home";
        QTest::newRow("user manage client") << true << UserRole::user << "/manage/client/7" << "/" << "home";
        QTest::newRow("admin manage client") << true << UserRole::admin << "/manage/client/7" << "/manage/client/7" << "manage-client";
        QTest::newRow("account child") << true << UserRole::user << "/account/devices" << "/account/devices" << "devices";
    }
    void navigationLands()
    {
        QFETCH(bool, signedIn);
        QFETCH(UserRole, role);
        QFETCH(QString, location);
        QFETCH(QString, landing);
        QFETCH(QString, routeName);
        Session session{signedIn};
        AppRouter router(guardOf(session, role), role);
        // A redirected navigation still counts as a success: for a signed-out "/account" go
        // returns true although the router lands on "/auth/login".
        QVERIFY(router.go(location));
        QCOMPARE(router.location(), landing);
        const QVariantList pages = router.pages();
        const QVariantMap top = pages.last().toMap();
        // Inside the shell the top-level page is just the frame, so the page really shown is the
        // last one of the current branch. For "/account/devices" the top name is "shell" and the
        // branch supplies "devices"; for "/redeem" the top name is already the answer.
        const QString shown = top.value("name").toString() == "shell"
                                  ? router.branchPages(router.currentBranch()).last().toMap().value("name").toString()
                                  : top.value("name").toString();
        QCOMPARE(shown, routeName);
    }

    void deepLinkCarriesCodeParameter_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain") << "/redeem/abc-123" << "abc-123";
        QTest::newRow("percent-encoded dash") << "/redeem/AB%2DC" << "AB-C";
        // The path has to be split into segments before decoding. Decoding first would turn
        // "AB%2FC" into the two segments "AB" and "C", which no longer fit a single code
        // parameter.
        QTest::newRow("percent-encoded slash stays in the code") << "/redeem/AB%2FC" << "AB/C";
        QTest::newRow("encoded non-ASCII") << "/redeem/%C3%91U" << "ÑU";
    }
    void deepLinkCarriesCodeParameter()
    {
        QFETCH(QString, location);
        QFETCH(QString, code);
        Session session;
        AppRouter router(guardOf(session, UserRole::user), UserRole::user, location);
        // The location keeps its percent-encoding; only the parameter is decoded. For
        // "/redeem/AB%2DC" the location is unchanged while the code reads "AB-C".
        QCOMPARE(router.location(), location);
        QCOMPARE(router.pages().last().toMap().value("params").toMap().value("code").toString(), code);
    }

    void rebuildReturnsToTheInitialLocation_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<UserRole>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seller restored over a redeem link") << "/redeem/CODE-1" << UserRole::seller << "/redeem/CODE-1";
        QTest::newRow("admin restored over a redeem link") << "/redeem/CODE-1" << UserRole::admin << "/redeem/CODE-1";
        QTest::newRow("default route") << "/" << UserRole::admin << "/";
        QTest::newRow("unknown start path falls back home") << "/nowhere" << UserRole::seller << "/";
    }
    void rebuildReturnsToTheInitialLocation()
    {
        QFETCH(QString, initial);
        QFETCH(UserRole, role);
        QFETCH(QString, expected);
        Session session;
        // Built signed out, as at program start. With "/" as the initial location the router first
        // lands on "/auth/login", so ending on "/" after the rebuild shows that it returns to the
        // initial location and not to the current one.
        AppRouter router(guardOf(session, UserRole::user), UserRole::user, initial);
        session.signedIn = true; // the stored session is restored after the router was built
        router.rebuild(guardOf(session, role), role);
        QCOMPARE(router.location(), expected);
        // Seller and admin both get the management branch on top of the four common ones.
        QCOMPARE(router.branchRoots().size(), 5);
    }

    void startsOnSignInWhenSignedOut()
    {
        Session session;
        AppRouter router(guardOf(session, UserRole::user), UserRole::user);
        QCOMPARE(router.location(), "/auth/login");
        // The redirect replaces the requested "/" and does not stack the login page on it, so
        // there is nothing to go back to.
        QCOMPARE(router.canPop(), false);
    }

    void unknownPathLeavesLocation()
    {
        Session session{true};
        AppRouter router(guardOf(session, UserRole::user), UserRole::user);
        // The spy is attached after construction, so the first navigation is not counted and the
        // zero below covers the two failed calls alone.
        QSignalSpy changed(&router, &AppRouter::changed);
        QVERIFY(!router.go("/nowhere"));
        QVERIFY(!router.push("/account/nowhere"));
        QCOMPARE(router.location(), "/");
        QCOMPARE(changed.count(), 0);
    }

    void redirectLimit_data()
    {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<bool>("arrives");
        QTest::newRow("five redirects are followed") << 5 << true;
        QTest::newRow("a sixth stops the navigation") << 6 << false;
    }
    void redirectLimit()
    {
        QFETCH(int, redirects);
        QFETCH(bool, arrives);
        // "/account" hops through /servers?hop=N before settling on /settings.
        bool hopping = false;
        // The callable answers "no redirect" while the router is being built, so the start on "/"
        // is undisturbed. It captures the locals by reference, which works because they are
        // declared before the router and outlive it.
        AppRouter router(
            [&](const QString& location) -> std::optional<QString> {
                if (!hopping)
                    return std::nullopt;
                if (location == "/account")
                    return redirects == 1 ? QStringLiteral("/settings") : QStringLiteral("/servers?hop=1");
                if (location.startsWith("/servers?hop=")) {
                    const int hop = location.section('=', 1).toInt();
                    // With redirects = 5 the chain is /account, hop=1, hop=2, hop=3, hop=4,
                    // /settings: five steps, the last taken when hop + 1 equals 5. With 6 there is
                    // one more hop and the limit is passed.
                    return hop + 1 == redirects ? QStringLiteral("/settings") : QString("/servers?hop=%1").arg(hop + 1);
                }
                return std::nullopt;
            },
            UserRole::user);
        hopping = true;
        QCOMPARE(router.go("/account"), arrives);
        // A chain that is too long leaves the router where it was, not on one of the intermediate
        // hops.
        QCOMPARE(router.location(), arrives ? "/settings" : "/");
    }

    void pushAndPopOnTopLevel()
    {
        Session session;
        AppRouter router(guardOf(session, UserRole::user), UserRole::user);
        QVERIFY(router.push("/auth/register"));
        QCOMPARE(stackOf(router.pages()), QStringList({"/auth/login", "/auth/register"}));
        QVERIFY(router.canPop());
        router.pop();
        QCOMPARE(router.location(), "/auth/login");
        router.pop(); // nothing below the first page
        QCOMPARE(router.location(), "/auth/login");
    }

    void signingInThenGoingHomeEntersShell()
    {
        Session session;
        AppRouter router(guardOf(session, UserRole::user), UserRole::user);
        router.push("/auth/forgot-password");
        session.signedIn = true;
        // Going home replaces the whole top-level stack, here login and forgot-password, with the
        // single shell page. Back navigation therefore cannot return to the sign-in pages.
        QVERIFY(router.go("/"));
        QCOMPARE(router.pages().size(), 1);
        QCOMPARE(router.pages().first().toMap().value("name").toString(), "shell");
        QCOMPARE(router.branchRoots(), QStringList({"/", "/servers", "/account", "/settings"}));
    }

    void branchesKeepTheirStacks()
    {
        Session session{true};
        AppRouter router(guardOf(session, UserRole::user), UserRole::user);
        // Branch numbers are positions in branchRoots: 0 is "/", 1 "/servers", 2 "/account", 3
        // "/settings", and 4 "/manage" for roles that have it.
        router.selectBranch(2);
        QVERIFY(router.push("/account/plans"));
        QVERIFY(router.push("/account/devices"));
        router.selectBranch(1);
        QCOMPARE(router.location(), "/servers");
        router.selectBranch(2); // switching back restores the kept stack
        QCOMPARE(router.location(), "/account/devices");
        QCOMPARE(stackOf(router.branchPages(2)), QStringList({"/account", "/account/plans", "/account/devices"}));
        router.pop();
        QCOMPARE(router.location(), "/account/plans");
        router.selectBranch(2); // tapping the current tab returns it to its root
        QCOMPARE(stackOf(router.branchPages(2)), QStringList({"/account"}));
    }

    void goIntoChildBuildsBranchStack()
    {
        Session session{true};
        AppRouter router(guardOf(session, UserRole::admin), UserRole::admin);
        QVERIFY(router.go("/manage/client/7"));
        QCOMPARE(router.currentBranch(), 4);
        // Going straight to a child also places its parent below it, so pop leads to "/manage"
        // although that page was never visited.
        QCOMPARE(stackOf(router.branchPages(4)), QStringList({"/manage", "/manage/client/7"}));
        QCOMPARE(router.branchPages(4).last().toMap().value("params").toMap().value("id").toString(), "7");
        router.pop();
        QCOMPARE(router.location(), "/manage");
    }

    void redeemOverShellPopsBack()
    {
        Session session{true};
        AppRouter router(guardOf(session, UserRole::user), UserRole::user);
        router.selectBranch(3);
        QVERIFY(router.push("/redeem/ABC"));
        QCOMPARE(router.location(), "/redeem/ABC");
        // Popping the redeem page must uncover the branch chosen before the push; a push that
        // reset the branch would end on "/" here.
        router.pop();
        QCOMPARE(router.location(), "/settings");
    }

    void signingOutDropsBranchStacks()
    {
        Session session{true};
        AppRouter router(guardOf(session, UserRole::user), UserRole::user);
        router.selectBranch(2);
        router.push("/account/plans");
        session.signedIn = false;
        // The flag has to be false before this call, because the guard sends a signed-in user from
        // "/auth/login" to "/". Leaving the shell discards the kept stacks, so the next sign-in
        // does not open on the previous session's "/account/plans".
        QVERIFY(router.go("/auth/login"));
        session.signedIn = true;
        router.go("/");
        QCOMPARE(stackOf(router.branchPages(2)), QStringList({"/account"}));
    }

    void managementBranchFollowsRole_data()
    {
        QTest::addColumn<UserRole>("role");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("label");
        QTest::newRow("user") << UserRole::user << 4 << "";
        QTest::newRow("seller") << UserRole::seller << 5 << "Clientes";
        QTest::newRow("admin") << UserRole::admin << 5 << "Gestión";
    }
    void managementBranchFollowsRole()
    {
        QFETCH(UserRole, role);
        QFETCH(int, tabs);
        QFETCH(QString, label);
        Session session{true};
        AppRouter router(guardOf(session, UserRole::user), UserRole::user);
        // Leaves the home branch first, so that "/" after the rebuild is a real reset and not just
        // the old position.
        router.selectBranch(1);
        router.rebuild(guardOf(session, role), role);
        QCOMPARE(router.branchRoots().size(), tabs);
        QCOMPARE(router.managementLabel(), label);
        QCOMPARE(router.location(), "/"); // a rebuilt router starts again
        // With four tabs the valid indexes are 0 to 3. Selecting 4 is then ignored and the
        // location stays "/".
        router.selectBranch(4);
        QCOMPARE(router.location(), tabs == 5 ? "/manage" : "/");
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
LUMORA_TEST_GUILESS_MAIN(TestAppRouter)
#include "tst_app_router.moc"
