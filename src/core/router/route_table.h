#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace lumora {

// One route of the program: its path pattern (":name" segments are parameters), its name, where it
// lives (a shell branch or the top level) and which screen renders it.
struct RouteDefinition {
    QString pattern;
    QString name;
    int branch = -1;         // shell branch index, -1 for top-level routes
    QString parentPattern;   // the route below it on its branch stack, empty for roots
    QString title;           // English source title (context "RouteTitles"), shown by placeholders
    QString screen;          // QML file under the module; empty until the screen exists
};

// A concrete location resolved against the table; parameters are percent-decoded.
struct RouteMatch {
    QString location;
    const RouteDefinition* route = nullptr;
    QVariantMap params;

    bool inShell() const { return route->branch >= 0; }
    // The form views consume: location, name, params, title, screen.
    QVariantMap toVariant() const;
};

// The program's routes. Matching is on the path alone (query dropped, one trailing "/" ignored).
class RouteTable {
public:
    static const RouteTable& standard();
    explicit RouteTable(std::vector<RouteDefinition> routes);

    std::optional<RouteMatch> match(const QString& location) const;
    // The locations a branch stack holds when `match` is opened directly: its ancestors, then itself.
    std::vector<RouteMatch> stackFor(const RouteMatch& match) const;
    // Root location of each shell branch, in tab order.
    QStringList branchRoots() const;

    // The path of a location without query or trailing "/" ("" counts as "/").
    static QString pathOf(const QString& location);

private:
    const RouteDefinition* byPattern(const QString& pattern) const;

    std::vector<RouteDefinition> _routes;
};

} // namespace lumora
