import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Tells a throttled user the speed was reduced and offers the plans.
Rectangle {
    id: banner
    // The current speed in Mbps; negative when unknown.
    property int mbps: -1
    signal upgradeClicked()

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: Qt.rgba(1, 0.6, 0, 0.12)
    border.color: "#FF9800"

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        RowLayout {
            spacing: 8
            AppIcon { name: "speed"; size: 22; color: "#FF9800" }
            Label {
                text: qsTr("Speed reduced")
                font.bold: true
                color: "#FF9800"
            }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: banner.mbps >= 0
                  ? qsTr("Your speed was reduced to %1 Mbps. Upgrade your plan for unlimited browsing.").arg(banner.mbps)
                  : qsTr("Your speed was reduced. Upgrade your plan.")
        }
        Button {
            text: qsTr("Upgrade")
            Material.background: "#FF9800"
            Material.foreground: "white"
            onClicked: banner.upgradeClicked()
            Accessible.name: text
            Accessible.onPressAction: clicked()
        }
    }
}
