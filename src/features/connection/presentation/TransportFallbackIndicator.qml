import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import QtQuick.Layouts
import Lumora

// The connection's transport chain in priority order, the active one highlighted with its health.
Rectangle {
    id: card
    property var transport // TransportStateModel
    property bool expanded: false

    readonly property int rowCount: transport ? transportRows.count : 0
    visible: rowCount > 0
    radius: 12
    color: appTheme.surface
    border.color: appTheme.dark ? "#424242" : "#E0E0E0"
    implicitHeight: column.implicitHeight + 8

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 4
        spacing: 0

        ItemDelegate {
            id: header
            focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
            Layout.fillWidth: true
            Accessible.name: "Transport Chain"
            Accessible.onPressAction: clicked()
            onClicked: card.expanded = !card.expanded
            contentItem: RowLayout {
                spacing: 8
                AppIcon { name: "swap_horiz"; size: 20; color: appTheme.brand }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label { text: "Transport Chain"; font.weight: Font.DemiBold }
                    Label {
                        textFormat: Text.PlainText
                        visible: card.transport && card.transport.hasActive
                        text: card.transport ? "Active: " + card.transport.activeFullName : ""
                        color: appTheme.muted
                        font.pixelSize: 12
                    }
                }
                AppIcon { name: card.expanded ? "expand_less" : "expand_more"; size: 20; color: appTheme.muted }
            }
        }

        Repeater {
            id: transportRows
            // The rows stay the same items while the active one moves, so their colours animate.
            model: card.transport ? card.transport.rows : null
            delegate: Rectangle {
                id: transportRow
                required property var model
                readonly property bool active: model.active
                visible: card.expanded
                Accessible.role: Accessible.ListItem
                Accessible.name: "#" + model.priority + " " + model.fullName + ", " + model.subtitle
                                 + (active ? ", active" + (card.transport.healthy ? "" : ", unhealthy") : "")
                Layout.fillWidth: true
                Layout.margins: 4
                implicitHeight: 52
                radius: 8
                color: active ? Qt.alpha(model.color, 0.08) : "transparent"
                Behavior on color { ColorAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                Rectangle {
                    width: 3
                    height: parent.height
                    color: transportRow.model.color
                    visible: transportRow.active
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 10
                    Rectangle {
                        width: 28
                        height: 28
                        radius: 14
                        color: transportRow.active ? transportRow.model.color : Qt.alpha(transportRow.model.color, 0.15)
                        Behavior on color { ColorAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                        Label {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: "#" + transportRow.model.priority
                            color: transportRow.active ? "white" : transportRow.model.color
                            font.pixelSize: 11
                            font.bold: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            textFormat: Text.PlainText
                            text: transportRow.model.fullName
                            color: transportRow.active ? transportRow.model.color : Material.foreground
                            font.weight: transportRow.active ? Font.Bold : Font.Medium
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: transportRow.model.subtitle
                            color: "#9E9E9E"
                            font.pixelSize: 11
                        }
                    }
                    // Only the active row carries the health of the transport.
                    Row {
                        visible: transportRow.active
                        spacing: 4
                        AppIcon {
                            objectName: "healthErrorIcon"
                            visible: !card.transport.healthy
                            name: "error"
                            size: 14
                            color: "#E53935"
                        }
                        BusyIndicator {
                            visible: card.transport.healthState === "loading"
                            running: visible && Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
                            width: 16
                            height: 16
                        }
                        AppIcon {
                            visible: card.transport.healthState === "data" && card.transport.latencyMs >= 0
                            name: "signal_cellular_alt"
                            size: 14
                            color: card.transport.latencyColor
                        }
                        Label {
                            textFormat: Text.PlainText
                            visible: card.transport.healthState === "data" && card.transport.latencyMs >= 0
                            text: card.transport.latencyMs + "ms"
                            color: card.transport.latencyColor
                            font.pixelSize: 11
                        }
                        AppIcon {
                            visible: card.transport.healthState === "data" && card.transport.packetLoss > 0
                            name: "warning"
                            size: 14
                            color: "#FF9800"
                        }
                        Label {
                            textFormat: Text.PlainText
                            visible: card.transport.healthState === "data" && card.transport.packetLoss > 0
                            text: Math.round(card.transport.packetLoss) + "%"
                            color: "#FF9800"
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }
    }
}
