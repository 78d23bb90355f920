import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumora

// The one-line connection status above the connect button, on a dark pill in both themes: the
// status colours are bright and read only on a dark ground.
Rectangle {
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

    implicitWidth: row.implicitWidth + 28
    implicitHeight: Math.max(36, row.implicitHeight + 12)
    radius: 18
    color: appTheme.statusSurface
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    // A long status wraps inside the width the pill is given rather than running off the screen.
    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, indicator.width - 28)
        spacing: 8
        Rectangle {
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            radius: 5
            color: indicator.look.color
        }
        AppIcon {
            name: indicator.look.icon
            size: 18
            color: indicator.look.color
        }
        Label {
            textFormat: Text.PlainText
            id: label
            objectName: "statusText"
            Layout.fillWidth: true
            text: indicator.look.text
            color: indicator.look.color
            wrapMode: Text.WordWrap
            font.pixelSize: 16
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
    }
}
