import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Always shows its content; while `loading`, covers it with a dark layer and a card holding a
// progress indicator and the message.
Item {
    id: root
    property bool loading: false
    property string message
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        visible: root.loading
        color: Qt.rgba(0, 0, 0, 0.54)
        // Swallows input to the page below.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: function(wheel) { wheel.accepted = true }
        }
        Pane {
            anchors.centerIn: parent
            padding: 24
            Material.elevation: 6
            Column {
                spacing: 16
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: root.loading
                    Material.accent: appTheme.brand
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.message
                    textFormat: Text.PlainText
                }
            }
        }
        Accessible.role: Accessible.Animation
        Accessible.name: root.message
    }
}
