import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The frame of the signed-in screens: the current branch above a bottom navigation bar. Each
// branch keeps its own stack; choosing the current tab again returns it to its root.
Page {
    id: shell
    property string routeKey: "shell"
    title: "LumoraVPN"
    readonly property var router: services.appRouter

    background: null

    StackLayout {
        anchors.fill: parent
        currentIndex: shell.router.currentBranch
        Repeater {
            model: shell.router.branchRoots
            RouteStack {
                id: branchStack
                required property int index
                function refresh() { pages = shell.router.branchPages(index) }
                Component.onCompleted: refresh()
                Connections {
                    target: shell.router
                    function onChanged() { branchStack.refresh() }
                }
            }
        }
    }

    footer: TabBar {
        id: tabs
        currentIndex: shell.router.currentBranch
        Material.background: appTheme.surface
        Material.accent: appTheme.brand
        Repeater {
            model: shell.router.branchRoots
            TabButton {
                id: tab
                required property int index
                // Outlined when not selected, filled when selected; the icon font only has an
                // outlined glyph for the person, the others are drawn as outlines.
                readonly property var destination: [
                    { label: qsTr("VPN"), icon: "shield", selectedIcon: "shield" },
                    { label: qsTr("Servers"), icon: "dns", selectedIcon: "dns" },
                    { label: qsTr("Account"), icon: "person_outline", selectedIcon: "person" },
                    { label: qsTr("Settings"), icon: "settings", selectedIcon: "settings" },
                    { label: shell.router.managementLabel, icon: "admin_panel_settings", selectedIcon: "admin_panel_settings" }
                ][index]
                readonly property bool selected: shell.router.currentBranch === index
                implicitHeight: 64
                contentItem: Column {
                    spacing: 2
                    AppIcon {
                        objectName: "tabIcon" + tab.index
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tab.selected ? tab.destination.selectedIcon : tab.destination.icon
                        size: 24
                        // Muted through the colour: an item opacity would let the outline's
                        // filled shape show through its inside.
                        readonly property color idle: Material.secondaryTextColor
                        color: tab.selected ? appTheme.brand : Qt.rgba(idle.r, idle.g, idle.b, idle.a * 0.8)
                        outlined: !tab.selected && tab.destination.icon === tab.destination.selectedIcon
                        background: appTheme.surface
                    }
                    Label {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.destination.label
                        font.pixelSize: 12
                        font.weight: tab.selected ? Font.DemiBold : Font.Normal
                        color: tab.selected ? appTheme.brand : Material.secondaryTextColor
                    }
                }
                onClicked: shell.router.selectBranch(index)
                Accessible.name: destination.label
                Accessible.onPressAction: clicked()
            }
        }
    }
}
