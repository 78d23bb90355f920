import QtQuick
import QtQuick.Controls
import Lumora

// The one-line connection status above the connect button.
Row {
    id: indicator
    property string status: "disconnected"

    readonly property var look: {
        switch (status) {
        case "connecting": return { text: qsTr("Connecting..."), color: "#FFC107", icon: "sync" }
        case "negotiating": return { text: qsTr("Negotiating protocol..."), color: "#FFC107", icon: "route" }
        case "connected": return { text: qsTr("Connected"), color: "#00C853", icon: "lock" }
        case "reconnecting": return { text: qsTr("Reconnecting..."), color: "#FFC107", icon: "refresh" }
        case "disconnecting": return { text: qsTr("Disconnecting..."), color: "#9E9E9E", icon: "sync_disabled" }
        case "failed": return { text: qsTr("Connection failed"), color: "#E53935", icon: "error_outline" }
        default: return { text: qsTr("Disconnected"), color: "#9E9E9E", icon: "lock_open" }
        }
    }
    readonly property alias text: label.text

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        radius: 5
        color: indicator.look.color
    }
    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: indicator.look.icon
        size: 18
        color: indicator.look.color
    }
    Label {
        textFormat: Text.PlainText
        id: label
        objectName: "statusText"
        anchors.verticalCenter: parent.verticalCenter
        text: indicator.look.text
        color: indicator.look.color
        font.pixelSize: 16
        font.weight: Font.DemiBold
        Accessible.ignored: true
    }
}
