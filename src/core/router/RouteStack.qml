import QtQuick
import QtQuick.Controls

// A StackView that mirrors a router stack: `pages` is a list of route descriptions (location,
// name, params, title, screen). Pages are created once and kept while they stay on the stack.
StackView {
    id: stack
    property var pages: []
    // The shell entry's page; whoever owns this stack names it.
    property url shellSource

    function keyOf(page) { return page.name === "shell" ? "shell" : page.location }

    function sourceOf(page) {
        return page.screen ? "qrc:/qt/qml/Lumora/" + page.screen : "qrc:/qt/qml/Lumora/shared/views/PlaceholderScreen.qml"
    }

    function push1(page, operation) {
        if (page.name === "shell")
            return push(shellSource, { routeKey: "shell" }, operation)
        return push(pageComponent, { route: page, routeKey: keyOf(page) }, operation)
    }

    function sync() {
        var kept = 0
        while (kept < depth && kept < pages.length && get(kept, StackView.DontLoad).routeKey === keyOf(pages[kept]))
            ++kept
        if (kept === depth && kept === pages.length)
            return
        var forward = kept === depth
        if (kept === 0) {
            clear(StackView.Immediate)
        } else if (kept < depth) {
            pop(get(kept - 1, StackView.DontLoad), pages.length > kept ? StackView.Immediate : StackView.PopTransition)
        }
        for (var i = kept; i < pages.length; ++i)
            push1(pages[i], (forward && i === pages.length - 1 && depth > 0) ? StackView.PushTransition : StackView.Immediate)
    }

    onPagesChanged: sync()
    Component.onCompleted: sync()

    Component {
        id: pageComponent
        Loader {
            property var route
            property string routeKey
            Component.onCompleted: setSource(stack.sourceOf(route), { route: route })
            // A screen reader names a page by its title: screens without one take their route's.
            onLoaded: {
                if (item.title === "")
                    item.title = Qt.binding(function() { return qsTranslate("RouteTitles", route.title || "") })
            }
        }
    }
}
