import QtQuick
import QtQuick.Controls
import Lumora

// The one-line connection status above the connect button.
Row {
    id: indicator
    property string status: "disconnected"
    property bool proxyOnly: false

    ConnectionStatusLook {
        id: statusLook
        status: indicator.status
        proxyOnly: indicator.proxyOnly
    }
    readonly property var look: ({ text: statusLook.line, color: statusLook.lineColor, icon: statusLook.lineIcon })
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
