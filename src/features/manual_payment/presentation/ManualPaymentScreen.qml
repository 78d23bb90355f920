import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Manual payment ("/account/manual-payment"): the status of a request under way, the choice of a
// method, then the backend's instructions.
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader { title: qsTr("Manual payment") }

    ManualPaymentController {
        id: controller
        objectName: "manualPaymentController"
        registry: services
        onStatusDialogRequested: statusDialog.open()
        onErrorOccurred: function(message) { screen.ApplicationWindow.window.showErrorSnackBar(message) }
        onMessageShown: function(message) { screen.ApplicationWindow.window.showSnackBar(message, false) }
        Component.onCompleted: checkExistingPayment()
    }

    LoadingOverlay {
        anchors.fill: parent
        loading: controller.loading
        message: qsTr("Processing...")

        Flickable {
            anchors.fill: parent
            contentHeight: body.implicitHeight + 48
            clip: true
            ColumnLayout {
                id: body
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 12

                // Method selection.
                ColumnLayout {
                    visible: !controller.hasInstructions
                    Layout.fillWidth: true
                    spacing: 12
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Select your payment method")
                        font.pixelSize: 20
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("An administrator will manually verify your payment.")
                        color: appTheme.muted
                        wrapMode: Text.Wrap
                    }
                    ButtonGroup { id: methodGroup }
                    Repeater {
                        model: controller.methods
                        RadioButton {
                            id: method
                            required property var modelData
                            Layout.fillWidth: true
                            text: modelData.label
                            contentItem: Label {
                                leftPadding: method.indicator.width + method.spacing
                                text: method.text
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                verticalAlignment: Text.AlignVCenter
                            }
                            checked: controller.selectedMethod === modelData.option
                            ButtonGroup.group: methodGroup
                            onClicked: controller.selectedMethod = modelData.option
                            Material.accent: appTheme.brand
                            Accessible.name: text
                            Accessible.onPressAction: clicked()
                        }
                    }
                    PrimaryButton {
                        objectName: "requestInstructionsButton"
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        text: qsTr("Request payment instructions")
                        onClicked: controller.requestPayment()
                    }
                }

                // Instructions.
                ColumnLayout {
                    visible: controller.hasInstructions
                    Layout.fillWidth: true
                    spacing: 16
                    RowLayout {
                        spacing: 12
                        AppIcon {
                            name: "info_outline"
                            size: 28
                            color: appTheme.brand
                        }
                        Label {
                            text: qsTr("Payment instructions")
                            font.pixelSize: 20
                            font.bold: true
                        }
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
                                model: controller.instructionRows
                                RowLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    spacing: 12
                                    Label {
                                        textFormat: Text.PlainText
                                        text: modelData.label
                                        color: appTheme.muted
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: modelData.value
                                        horizontalAlignment: Text.AlignRight
                                        font.weight: Font.Medium
                                        wrapMode: Text.WrapAnywhere
                                    }
                                }
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Include the reference in your payment so we can identify it.")
                        color: appTheme.muted
                        wrapMode: Text.Wrap
                    }
                    PrimaryButton {
                        Layout.fillWidth: true
                        text: qsTr("Upload proof")
                        contentItem: Item {
                            implicitHeight: proofRow.implicitHeight
                            Row {
                                id: proofRow
                                anchors.centerIn: parent
                                spacing: 8
                                AppIcon { name: "upload_file"; size: 20; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                                Label {
                                    text: qsTr("Upload proof")
                                    color: "white"
                                    font.bold: true
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        onClicked: controller.uploadProof()
                    }
                }
            }
        }
    }

    Dialog {
        id: statusDialog
        objectName: "paymentStatusDialog"
        modal: true
        Overlay.modal: Rectangle { color: appTheme.scrim }
        anchors.centerIn: Overlay.overlay
        width: Math.min(screen.width - 48, 360)
        title: qsTr("Payment status")
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Repeater {
                model: controller.statusLines
                Label {
                    textFormat: Text.PlainText
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    wrapMode: Text.Wrap
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "OK"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                Accessible.name: text
                Accessible.onPressAction: clicked()
            }
        }
    }
}
