import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Floating, non-persistent snack bars, one at a time in the order they were asked for. A message
// already showing or waiting is not queued again (requests failing together say it once).
Item {
    id: host
    property var queue: []
    property var current: null

    function show(message, kind) {
        const same = function(entry) { return entry.message === message && entry.kind === kind }
        if ((current && same(current)) || queue.some(same))
            return
        queue.push({ message: message, kind: kind })
        if (!current)
            next()
    }
    // Hides the current snack bar and drops the waiting ones.
    function dismiss() {
        queue = []
        current = null
        hideTimer.stop()
    }
    function next() {
        current = queue.length > 0 ? queue.shift() : null
        if (current)
            hideTimer.restart()
    }

    anchors.fill: parent
    z: 1000

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: host.next()
    }
    Rectangle {
        id: bar
        visible: host.current !== null
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, 560)
        height: row.implicitHeight + 28
        radius: 6
        color: !host.current ? "transparent"
             : host.current.kind === "error" ? appTheme.errorSnack
             : host.current.kind === "success" ? appTheme.successSnack : "#323232"
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            spacing: 8
            AppIcon {
                visible: host.current !== null && host.current.kind === "success"
                name: "check_circle"
                size: 20
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                width: parent.width - 28
                text: host.current ? host.current.message : ""
                textFormat: Text.PlainText
                color: "white"
                wrapMode: Text.Wrap
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.current ? host.current.message : ""
    }
}
