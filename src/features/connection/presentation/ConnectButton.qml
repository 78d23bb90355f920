import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Lumora

// The large round connect/disconnect control. Every tap reaches `clicked`; the screen decides
// what it means. Endless motion runs only while the window is on screen.
AbstractButton {
    id: button
    property string status: "disconnected"

    readonly property bool inProgress: status === "connecting" || status === "negotiating" || status === "reconnecting"
                                       || status === "degraded"
    readonly property bool windowShown: Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
    readonly property bool pulsing: status === "connected" && windowShown
    readonly property bool ringTurning: inProgress && windowShown
    ConnectionStatusLook {
        id: statusLook
        status: button.status
    }
    readonly property var look: ({ label: statusLook.buttonLabel, icon: statusLook.buttonIcon,
                                   from: statusLook.buttonFrom, to: statusLook.buttonTo })

    readonly property color startColor: look.from

    implicitWidth: 200
    implicitHeight: 200
    text: look.label
    // Named by what a press does; the status it shows is its description.
    Accessible.role: Accessible.Button
    Accessible.name: statusLook.pressAction
    Accessible.description: statusLook.buttonDescription
    Accessible.onPressAction: clicked()

    // The progress ring: a 270 degree arc turning once every 2 s.
    Canvas {
        id: ring
        objectName: "progressRing"
        anchors.centerIn: parent
        width: 200
        height: 200
        visible: button.inProgress
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 3
            ctx.strokeStyle = Qt.alpha(button.look.from, 0.3)
            ctx.beginPath()
            ctx.arc(100, 100, 98, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        Connections {
            target: button
            function onLookChanged() { ring.requestPaint() }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 2000
            loops: Animation.Infinite
            running: button.ringTurning
        }
    }

    contentItem: Item {}
    background: Item {
        anchors.fill: parent
        Rectangle {
            id: glow
            anchors.centerIn: parent
            width: 196
            height: 196
            radius: 98
            color: Qt.alpha(button.look.from, 0.18)
            scale: circle.scale
        }
        Rectangle {
            id: circle
            objectName: "connectCircle"
            anchors.centerIn: parent
            width: 180
            height: 180
            radius: 90
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: button.look.from }
                GradientStop { position: 1; color: button.look.to }
            }
            rotation: -45 // top-left to bottom-right
            // Breathes from 1.0 to 1.03 and back, 2 s each way.
            scale: 1.0 + 0.03 * pulse.value
            PacedPulse {
                id: pulse
                running: button.pulsing
                duration: 2000
                window: button.Window.window
            }
            Column {
                anchors.centerIn: parent
                rotation: 45
                spacing: 4
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: button.look.icon
                    size: 48
                    color: "white"
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "connectLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: button.look.label
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    // The keyboard focus, drawn outside the button.
    Rectangle {
        objectName: "focusRing"
        anchors.centerIn: parent
        width: parent.width + 12
        height: width
        radius: width / 2
        color: "transparent"
        border.color: appTheme.brand
        border.width: 3
        visible: button.visualFocus
    }
}
