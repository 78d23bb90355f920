import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The account's devices ("/account/devices"); a device is removed after a confirmation.
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader { title: qsTr("Devices") }

    DevicesController {
        id: controller
        registry: services
        onConfirmationRequested: function(deviceName) {
            confirmation.deviceName = deviceName
            confirmation.confirmed = false
            confirmation.open()
        }
        onRemoved: function(message) { screen.ApplicationWindow.window.showSuccessSnackBar(message) }
        onFailed: function(message) { screen.ApplicationWindow.window.showErrorSnackBar(message) }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.status === AsyncValue.Loading
        running: visible
    }

    Label {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, implicitWidth)
        visible: controller.status === AsyncValue.Error
        text: controller.errorText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    Label {
        anchors.centerIn: parent
        visible: controller.status === AsyncValue.Data && controller.empty
        text: qsTr("No registered devices")
        color: appTheme.muted
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: controller.status === AsyncValue.Data && !controller.empty
        model: controller.devices
        clip: true
        topMargin: 8
        bottomMargin: 16
        spacing: 8
        delegate: DeviceCard {
            x: 16
            width: list.width - 32
            onRemoveClicked: controller.requestRemoval(modelData.id)
        }
    }

    Dialog {
        id: confirmation
        objectName: "deleteConfirmation"
        property string deviceName
        property bool confirmed: false
        anchors.centerIn: Overlay.overlay
        width: Math.min(screen.width - 48, 360)
        modal: true
        Overlay.modal: Rectangle { color: appTheme.scrim }
        title: qsTr("Delete device")
        onClosed: controller.answerRemoval(confirmed)

        Label {
            textFormat: Text.PlainText
            width: parent.width
            text: qsTr("Delete \"%1\"? If connected, it will be disconnected.").arg(confirmation.deviceName)
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                flat: true
                text: qsTr("Cancel")
                onClicked: confirmation.close()
                Accessible.name: text
                Accessible.onPressAction: clicked()
            }
            Button {
                flat: true
                text: qsTr("Delete")
                Material.foreground: "#E53935"
                onClicked: {
                    confirmation.confirmed = true
                    confirmation.close()
                }
                Accessible.name: text
                Accessible.onPressAction: clicked()
            }
        }
    }
}
