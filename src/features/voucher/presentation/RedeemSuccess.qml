import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// What a redeemed voucher activated, and the way on to the connect screen.
ColumnLayout {
    id: success
    property string planName
    property string durationText
    property string activeUntil
    signal start()
    spacing: 16

    AppIcon {
        Layout.alignment: Qt.AlignHCenter
        name: "check_circle"
        size: 88
        color: appTheme.success
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Code redeemed!")
        color: appTheme.success
        font.pixelSize: 24
        font.bold: true
    }
    Pane {
        Layout.fillWidth: true
        padding: 16
        Material.elevation: 1
        Material.background: appTheme.surface
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 12
            Repeater {
                model: [
                    { label: "Plan", value: success.planName },
                    { label: qsTr("Duration"), value: success.durationText },
                    { label: qsTr("Active until"), value: success.activeUntil }
                ]
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: modelData.label
                        color: appTheme.muted
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: modelData.value
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("You can now connect to LumoraVPN")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    PrimaryButton {
        Layout.fillWidth: true
        text: qsTr("Start browsing")
        onClicked: success.start()
    }
}
