import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// One device: platform icon, name, platform and connection, status dot and a delete button.
Rectangle {
    id: card
    required property var modelData
    readonly property var device: modelData
    signal removeClicked()

    implicitHeight: row.implicitHeight + 24
    Accessible.role: Accessible.ListItem
    Accessible.name: device.name + ", " + device.platform + ", "
                     + (device.connectedServer !== "" ? qsTr("Connected to %1").arg(device.connectedServer)
                        : device.connected ? qsTr("Connected") : qsTr("Not connected"))
    radius: 12
    color: appTheme.surface
    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        AppIcon {
            name: card.device.icon
            size: 28
            color: appTheme.brand
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.device.name
                font.pixelSize: 15
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            Label {
                textFormat: Text.PlainText
                text: card.device.platform
                color: appTheme.muted
                font.pixelSize: 13
            }
            Label {
                textFormat: Text.PlainText
                visible: card.device.connectedServer !== ""
                text: qsTr("Connected to %1").arg(card.device.connectedServer)
                color: "#00C853"
                font.pixelSize: 13
            }
        }
        Rectangle {
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: card.device.dotColor
        }
        ToolButton {
            contentItem: AppIcon { name: "delete"; size: 22; color: "#E53935" }
            onClicked: card.removeClicked()
            Accessible.name: qsTr("Delete %1").arg(card.device.name)
            Accessible.onPressAction: clicked()
        }
    }
}
