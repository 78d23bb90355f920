import QtQuick
import QtQuick.Controls
import Lumora

// The one-line connection status above the connect button, on a dark pill in both themes: the
// status colours are bright and read only on a dark ground.
Rectangle {
    id: indicator
    property string status: "disconnected"

    ConnectionStatusLook {
        id: statusLook
        status: indicator.status
    }
    readonly property var look: ({ text: statusLook.line, color: statusLook.lineColor, icon: statusLook.lineIcon })
    readonly property alias text: label.text

    // A long status wraps inside the width it is given rather than running off the screen.
    implicitWidth: row.implicitWidth + 28
    implicitHeight: Math.max(36, row.implicitHeight + 12)
    radius: 18
    color: appTheme.statusSurface
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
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
            width: Math.min(implicitWidth, Math.max(0, indicator.width - 28 - 36))
            wrapMode: Text.WordWrap
            text: indicator.look.text
            color: indicator.look.color
            font.pixelSize: 16
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
    }
}
