/*
 * Holds the route list and turns a location into a RouteMatch. match reduces the location to its
 * path with pathOf and compares it to the patterns in list order, the first fit winning. stackFor
 * climbs the parent patterns from a match and builds each ancestor's location with fillPattern.
 * Matches point into _routes, so the table must outlive them and its list must not change.
 */
#include "core/router/route_table.h"

#include "core/utils/path_segment.h"

#include <QCoreApplication>
#include <QUrl>

namespace lumora {

namespace {
QString featureScreen(const char* file) { return QString::fromLatin1(file); }

QStringList segmentsOf(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// Compares segment by segment and returns the parameters found. The split drops empty segments, so
// "/" has none and fits only a path without segments.
std::optional<QVariantMap> matchPattern(const QString& pattern, const QString& path)
{
    const QStringList want = segmentsOf(pattern);
    const QStringList have = segmentsOf(path);
    if (want.size() != have.size())
        return std::nullopt;
    QVariantMap params;
    for (qsizetype i = 0; i < want.size(); ++i) {
        // Decoding comes after the split, so an encoded slash stays inside its segment: "a%2Fb"
        // gives the value "a/b" rather than two segments.
        if (want[i].startsWith(QLatin1Char(':')))
            params.insert(want[i].mid(1), QUrl::fromPercentEncoding(have[i].toUtf8()));
        else if (want[i] != have[i])
            return std::nullopt;
    }
    return params;
}

QString fillPattern(const QString& pattern, const QVariantMap& params)
{
    QStringList parts;
    for (const QString& segment : segmentsOf(pattern))
        parts << (segment.startsWith(QLatin1Char(':')) ? pathSegment(params.value(segment.mid(1)).toString()) : segment);
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}
} // namespace

// Follows route without a test, so a default-built match, such as the one in a shell entry, must
// not get here.
QVariantMap RouteMatch::toVariant() const
{
    return {
        {QStringLiteral("location"), location},
        {QStringLiteral("name"), route->name},
        {QStringLiteral("params"), params},
        {QStringLiteral("title"), route->title},
        {QStringLiteral("screen"), route->screen},
    };
}

// Built on the first call and kept until the program ends, which keeps the route pointers in
// matches valid. A root's position among the branch roots must equal its branch number, because
// AppRouter indexes its stacks with both: "/" is 0, "/servers" 1, up to "/manage" 4. The
// management root has to stay last, as AppRouter cuts it off the end of that list.
const RouteTable& RouteTable::standard()
{
    // Screens of later features start as titled placeholders (empty `screen`).
    static const RouteTable table({
        {"/", "home", 0, {}, QT_TRANSLATE_NOOP("RouteTitles", "Connect"),
         featureScreen("features/connection/presentation/ConnectScreen.qml")},
        {"/servers", "servers", 1, {}, QT_TRANSLATE_NOOP("RouteTitles", "Servers"),
         featureScreen("features/servers/presentation/ServerListScreen.qml")},
        {"/account", "account", 2, {}, QT_TRANSLATE_NOOP("RouteTitles", "Account"),
         featureScreen("features/subscription/presentation/SubscriptionScreen.qml")},
        {"/account/plans", "plans", 2, "/account", QT_TRANSLATE_NOOP("RouteTitles", "Plans"),
         featureScreen("features/subscription/presentation/PlansScreen.qml")},
        {"/account/devices", "devices", 2, "/account", QT_TRANSLATE_NOOP("RouteTitles", "Devices"),
         featureScreen("features/devices/presentation/DevicesScreen.qml")},
        {"/account/bandwidth", "bandwidth", 2, "/account", QT_TRANSLATE_NOOP("RouteTitles", "Data usage"),
         featureScreen("features/bandwidth/presentation/BandwidthScreen.qml")},
        {"/account/manual-payment", "manual-payment", 2, "/account",
         QT_TRANSLATE_NOOP("RouteTitles", "Manual payment"),
         featureScreen("features/manual_payment/presentation/ManualPaymentScreen.qml")},
        {"/settings", "settings", 3, {}, QT_TRANSLATE_NOOP("RouteTitles", "Settings"),
         featureScreen("features/settings/presentation/SettingsScreen.qml")},
        {"/manage", "manage", 4, {}, QT_TRANSLATE_NOOP("RouteTitles", "Management"),
         featureScreen("features/management/presentation/ManagementScreen.qml")},
        {"/manage/client/:id", "manage-client", 4, "/manage", QT_TRANSLATE_NOOP("RouteTitles", "Client"),
         featureScreen("features/management/presentation/ClientDetailScreen.qml")},
        {"/auth/login", "login", -1, {}, QT_TRANSLATE_NOOP("RouteTitles", "Log in"),
         featureScreen("features/auth/presentation/LoginScreen.qml")},
        {"/auth/register", "register", -1, {}, QT_TRANSLATE_NOOP("RouteTitles", "Sign up"),
         featureScreen("features/auth/presentation/RegisterScreen.qml")},
        {"/auth/forgot-password", "forgot-password", -1, {}, QT_TRANSLATE_NOOP("RouteTitles", "Recover password"),
         featureScreen("features/auth/presentation/ForgotPasswordScreen.qml")},
        {"/redeem/:code", "redeem-deep", -1, {}, QT_TRANSLATE_NOOP("RouteTitles", "Redeem voucher"),
         featureScreen("features/voucher/presentation/RedeemScreen.qml")},
        {"/redeem", "redeem", -1, {}, QT_TRANSLATE_NOOP("RouteTitles", "Redeem voucher"),
         featureScreen("features/voucher/presentation/RedeemScreen.qml")},
    });
    return table;
}

RouteTable::RouteTable(std::vector<RouteDefinition> routes) : _routes(std::move(routes)) {}

QString RouteTable::pathOf(const QString& location)
{
    // "/servers/?a=1#b" loses everything from the question mark, then the slash, and becomes
    // "/servers". The length test below leaves a lone "/" as it is.
    QString path = location.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

std::optional<RouteMatch> RouteTable::match(const QString& location) const
{
    const QString path = pathOf(location);
    for (const RouteDefinition& route : _routes) {
        // A route without parameters gives an empty map, which is still a match: the test is on
        // the optional, not on its content.
        if (auto params = matchPattern(route.pattern, path))
            return RouteMatch{path, &route, *params};
    }
    return std::nullopt;
}

std::vector<RouteMatch> RouteTable::stackFor(const RouteMatch& match) const
{
    std::vector<RouteMatch> stack{match};
    // Each parent goes in at the front, so "/manage/client/7" yields "/manage" and then the client
    // page. Parent patterns must not form a circle, or the walk would not end. Ancestors carry an
    // empty params map; only their location is filled from the opened match.
    for (const RouteDefinition* parent = byPattern(match.route->parentPattern); parent;
         parent = byPattern(parent->parentPattern))
        stack.insert(stack.begin(), RouteMatch{fillPattern(parent->pattern, match.params), parent, {}});
    return stack;
}

QStringList RouteTable::branchRoots() const
{
    QStringList roots;
    for (const RouteDefinition& route : _routes) {
        if (route.branch >= 0 && route.parentPattern.isEmpty())
            roots << route.pattern;
    }
    return roots;
}

const RouteDefinition* RouteTable::byPattern(const QString& pattern) const
{
    // Roots have an empty parent pattern, and the null returned for it ends the walk in stackFor.
    if (pattern.isEmpty())
        return nullptr;
    for (const RouteDefinition& route : _routes) {
        if (route.pattern == pattern)
            return &route;
    }
    return nullptr;
}

} // namespace lumora
