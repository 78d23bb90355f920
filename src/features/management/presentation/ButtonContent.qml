import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lumora

// A button's icon and label, centred in the button; a small spinner replaces the icon while busy.
Item {
    id: content
    property string iconName
    property string text
    property color color: "white"
    property bool busy: false

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        BusyIndicator {
            visible: content.busy
            running: visible
            width: 20
            height: 20
            Material.accent: content.color
            anchors.verticalCenter: parent.verticalCenter
        }
        AppIcon {
            visible: !content.busy && content.iconName !== ""
            name: content.iconName
            size: 20
            color: content.color
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            textFormat: Text.PlainText
            text: content.text
            color: content.color
            font.bold: true
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
