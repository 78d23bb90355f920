import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal sheet rising from the bottom edge, as tall as its content (at most 90 % of the window).
// It removes itself once closed.
Drawer {
    id: sheet
    // The window the sheet opens from; it shows the snack bars.
    property var host

    edge: Qt.BottomEdge
    modal: true
    Overlay.modal: Rectangle { color: appTheme.scrim }
    width: parent ? parent.width : 420
    height: Math.min(implicitContentHeight + topPadding + bottomPadding, (parent ? parent.height : 760) * 0.9)
    topPadding: 24
    bottomPadding: 24
    // The sheet spans the window; its content keeps the pages' readable width.
    leftPadding: Math.max(20, ((parent ? parent.width : 420) - 600) / 2)
    rightPadding: leftPadding
    background: Rectangle {
        color: appTheme.surface
        radius: 16
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 32
            height: 4
            radius: 2
            color: Qt.rgba(0.5, 0.5, 0.5, 0.4)
        }
    }
    onClosed: destroy()
}
