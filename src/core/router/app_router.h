#pragma once

#include "core/router/route_table.h"
#include "features/auth/domain/user_role.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

// Path-based navigation: a top-level stack whose entries are sign-in / voucher pages or the tabbed
// shell, and inside the shell one stack per branch that survives tab switches. Every navigation
// passes the redirect function first (at most 5 redirects per navigation).
class AppRouter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through services.appRouter")
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QVariantList pages READ pages NOTIFY changed)
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
    Q_PROPERTY(QStringList branchRoots READ branchRoots NOTIFY changed)
    Q_PROPERTY(QString managementLabel READ managementLabel NOTIFY changed)
public:
    using Redirect = std::function<std::optional<QString>(const QString&)>;
    static constexpr int maxRedirects = 5;

    AppRouter(Redirect redirect, UserRole role, QString initialLocation = QStringLiteral("/"),
              QObject* parent = nullptr);

    // Starts again from the initial location with a new guard and role (the role decides the
    // management branch).
    void rebuild(Redirect redirect, UserRole role);

    // Replaces the current location. False when the path is unknown or redirects loop.
    Q_INVOKABLE bool go(const QString& location);
    // Opens a location on top of the current stack so that it can be popped.
    Q_INVOKABLE bool push(const QString& location);
    Q_INVOKABLE void pop();
    // Switches to a shell tab with its kept stack; the current tab goes back to its root.
    Q_INVOKABLE void selectBranch(int branch);

    QString location() const;
    // The top-level stack; the shell appears as one entry named "shell".
    QVariantList pages() const;
    Q_INVOKABLE QVariantList branchPages(int branch) const;
    int currentBranch() const { return _currentBranch; }
    bool canPop() const;
    QStringList branchRoots() const { return _branchRoots; }
    // Label of the fifth tab: the same word in both languages; empty without that tab.
    QString managementLabel() const;

signals:
    void changed();

private:
    struct TopEntry {
        bool shell = false;
        RouteMatch match;
    };

    std::optional<RouteMatch> resolve(const QString& location) const;
    void enterShell(const RouteMatch& match);
    void resetBranches();
    const RouteMatch& currentMatch() const;

    const RouteTable& _table;
    QString _initialLocation;
    Redirect _redirect;
    UserRole _role;
    QStringList _branchRoots;
    std::vector<TopEntry> _top;
    std::vector<std::vector<RouteMatch>> _branches;
    int _currentBranch = 0;
};

} // namespace lumora
