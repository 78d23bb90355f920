import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Lumora

// The active transport's short name with its health dot.
Item {
    id: badge
    property var transport // TransportStateModel

    visible: transport && transport.hasActive
    implicitWidth: chip.width
    implicitHeight: chip.height
    Accessible.role: Accessible.StaticText
    Accessible.name: transport ? transport.activeFullName : ""
    // The dot's colour is not the only sign of a failing check.
    Accessible.description: transport && transport.monitoring ? (transport.healthy ? "healthy" : "unhealthy") : ""

    // The tint lies on the dark status surface in both themes: the transport colours are bright.
    Rectangle {
        id: chipGround
        anchors.fill: chip
        radius: chip.radius
        color: appTheme.statusSurface
    }
    Rectangle {
        id: chip
        width: row.implicitWidth + 20
        height: 26
        radius: 13
        color: Qt.alpha(badge.transport ? badge.transport.activeColor : "gray", 0.15)
        border.color: Qt.alpha(badge.transport ? badge.transport.activeColor : "gray", 0.4)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Label {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: badge.transport ? badge.transport.activeShortName : ""
                color: badge.transport ? badge.transport.activeColor : "gray"
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 1
            }
            AppIcon {
                objectName: "unhealthyIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: !!badge.transport && badge.transport.monitoring && !badge.transport.healthy
                name: "error"
                size: 14
                color: "#E53935"
            }
            Loader {
                objectName: "healthDot"
                anchors.verticalCenter: parent.verticalCenter
                active: badge.transport && badge.transport.monitoring
                visible: active
                sourceComponent: Rectangle {
                    id: dot
                    width: 7
                    height: 7
                    radius: 3.5
                    color: badge.transport.healthy ? badge.transport.activeColor : "#E53935"
                    // Fades between 1.0 and 0.4, 2 s each way; steady while nothing can see it.
                    opacity: 1.0 - 0.6 * fade.value
                    PacedPulse {
                        id: fade
                        running: dot.Window.visibility !== Window.Hidden && dot.Window.visibility !== Window.Minimized
                        duration: 2000
                        window: dot.Window.window
                    }
                }
            }
        }
        HoverHandler { id: hover }
        ToolTip {
            id: tip
            objectName: "transportToolTip"
            visible: hover.hovered
            // Below the chip, clear of the status line above it.
            y: chip.height + 4
            text: badge.transport ? badge.transport.activeFullName : ""
            contentItem: Label {
                text: tip.text
                textFormat: Text.PlainText
                color: "white"
            }
        }
    }
}
