/*
 * Turns locations into stacks of pages. Each navigation goes through resolve, which runs the guard
 * function and then looks the result up in the route table; go and push leave the stacks untouched
 * when it finds nothing. The shell is a single entry in _top, and while it is the last one, its
 * pages are pushed to and popped from _branches[_currentBranch]. The changed signal follows once
 * the stacks agree again.
 */
#include "core/router/app_router.h"

#include "core/router/navigation_guard.h"

#include <QLoggingCategory>

#include <algorithm>

namespace lumora {

Q_LOGGING_CATEGORY(lcRouter, "lumora.router")

namespace {
// Index of the management root in the branch list, and so also the number of roots kept for a role
// without it: mid(0, 4) leaves branches 0 to 3.
constexpr int managementBranch = 4;
}

AppRouter::AppRouter(Redirect redirect, UserRole role, QString initialLocation, QObject* parent)
    : QObject(parent), _table(RouteTable::standard()),
      _initialLocation(initialLocation.isEmpty() ? QStringLiteral("/") : std::move(initialLocation))
{
    rebuild(std::move(redirect), role);
}

void AppRouter::rebuild(Redirect redirect, UserRole role)
{
    _redirect = std::move(redirect);
    _role = role;
    _branchRoots = _table.branchRoots();
    if (!NavigationGuard::allowsManagement(role))
        _branchRoots = _branchRoots.mid(0, managementBranch);
    _top.clear();
    resetBranches();
    // go emits changed only on success, so when the initial location and "/" both fail, the
    // emptied stack still has to be announced here.
    if (!go(_initialLocation) && !go(QStringLiteral("/")))
        emit changed();
}

std::optional<RouteMatch> AppRouter::resolve(const QString& location) const
{
    QString target = location;
    for (int redirects = 0;; ++redirects) {
        const std::optional<QString> next = _redirect(target);
        if (!next)
            break;
        // Tested after the guard has asked for another hop, so five redirects may succeed and a
        // sixth request ends the navigation.
        if (redirects == maxRedirects) {
            qCWarning(lcRouter) << "navigation to" << location << "stopped: too many redirects";
            return std::nullopt;
        }
        target = *next;
    }
    std::optional<RouteMatch> match = _table.match(target);
    // A shortened root list also closes its routes: with four roots, branch 4 is refused even if
    // the guard let it through. Top-level routes have branch -1 and pass.
    if (!match || match->route->branch >= _branchRoots.size()) {
        qCWarning(lcRouter) << "no route for" << target;
        return std::nullopt;
    }
    return match;
}

bool AppRouter::go(const QString& location)
{
    const std::optional<RouteMatch> match = resolve(location);
    if (!match)
        return false;
    if (match->inShell()) {
        enterShell(*match);
    } else {
        _top = {TopEntry{false, *match}};
        resetBranches();
    }
    emit changed();
    return true;
}

bool AppRouter::push(const QString& location)
{
    const std::optional<RouteMatch> match = resolve(location);
    if (!match)
        return false;
    // Both sides are bare paths, so "/servers?x=1" resolving to "/servers" does not count as
    // redirected.
    const bool redirected = match->location != RouteTable::pathOf(location);
    const bool shellShown = !_top.empty() && _top.back().shell;
    if (redirected || (match->inShell() && !shellShown)) {
        // A guarded or out-of-shell target cannot sit on the current stack: it replaces it.
        return go(match->location);
    }
    if (match->inShell()) {
        _currentBranch = match->route->branch;
        _branches[_currentBranch].push_back(*match);
    } else {
        _top.push_back(TopEntry{false, *match});
    }
    emit changed();
    return true;
}

void AppRouter::pop()
{
    if (_top.size() > 1) {
        _top.pop_back();
    } else if (!_top.empty() && _top.back().shell && _branches[_currentBranch].size() > 1) {
        _branches[_currentBranch].pop_back();
    } else {
        return;
    }
    emit changed();
}

void AppRouter::selectBranch(int branch)
{
    if (branch < 0 || branch >= int(_branches.size()) || _top.empty() || !_top.back().shell)
        return;
    // Choosing the shown tab again cuts its stack to the root: "/account", "/account/plans"
    // becomes "/account".
    if (branch == _currentBranch)
        _branches[branch].resize(1);
    else
        _currentBranch = branch;
    emit changed();
}

QString AppRouter::location() const
{
    return _top.empty() ? QString() : currentMatch().location;
}

QVariantList AppRouter::pages() const
{
    QVariantList list;
    for (const TopEntry& entry : _top)
        list << (entry.shell ? QVariantMap{{QStringLiteral("name"), QStringLiteral("shell")}} : entry.match.toVariant());
    return list;
}

QVariantList AppRouter::branchPages(int branch) const
{
    QVariantList list;
    if (branch < 0 || branch >= int(_branches.size()))
        return list;
    for (const RouteMatch& match : _branches[branch])
        list << match.toVariant();
    return list;
}

bool AppRouter::canPop() const
{
    return _top.size() > 1 || (!_top.empty() && _top.back().shell && _branches[_currentBranch].size() > 1);
}

QString AppRouter::managementLabel() const
{
    switch (_role) {
    case UserRole::admin:
        return QStringLiteral("Gestión");
    case UserRole::seller:
        return QStringLiteral("Clientes");
    case UserRole::user:
        break;
    }
    return {};
}

void AppRouter::enterShell(const RouteMatch& match)
{
    // Looks through the whole stack, since pages pushed over the shell leave it in place below
    // them; the other tabs then keep their stacks.
    const bool shellShown = std::any_of(_top.begin(), _top.end(), [](const TopEntry& e) { return e.shell; });
    if (!shellShown)
        resetBranches();
    _top = {TopEntry{true, {}}};
    _currentBranch = match.route->branch;
    _branches[_currentBranch] = _table.stackFor(match);
}

void AppRouter::resetBranches()
{
    _branches.clear();
    // The roots are patterns of the same table, so match finds a route for each and can be
    // dereferenced.
    for (const QString& root : _branchRoots)
        _branches.push_back({*_table.match(root)});
    _currentBranch = 0;
}

const RouteMatch& AppRouter::currentMatch() const
{
    // Callers must make sure _top is not empty.
    const TopEntry& top = _top.back();
    return top.shell ? _branches[_currentBranch].back() : top.match;
}

} // namespace lumora
