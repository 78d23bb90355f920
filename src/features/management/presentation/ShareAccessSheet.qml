import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The invitation for a client, with the voucher code when there is one, to copy or share.
BottomSheet {
    id: sheet
    property alias controller: controller

    onAboutToShow: controller.shown = true
    onAboutToHide: controller.shown = false

    ShareAccessController {
        id: controller
        onSuccessMessage: function(message) { if (sheet.host) sheet.host.showSuccessSnackBar(message) }
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label {
            text: "Compartir acceso"
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: "Copia esta invitación y envíala por un medio de confianza (WhatsApp)."
            color: appTheme.muted
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Math.min(invitationText.implicitHeight + 24, 220)
            radius: 8
            color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
            Flickable {
                anchors.fill: parent
                anchors.margins: 12
                contentHeight: invitationText.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                // One label per line, so a screen reader reads and checks each line before sending.
                Column {
                    id: invitationText
                    objectName: "invitationText"
                    width: parent.width
                    Accessible.role: Accessible.Grouping
                    Accessible.name: "Invitación"
                    Repeater {
                        model: controller.invitation.split("\n")
                        Label {
                            required property string modelData
                            width: invitationText.width
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            Accessible.ignored: modelData.trim() === ""
                        }
                    }
                }
            }
        }
        ItemDelegate {
            id: codeChip
            focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
            visible: controller.hasCode
            Layout.alignment: Qt.AlignHCenter
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(appTheme.brand.r, appTheme.brand.g, appTheme.brand.b, 0.12)
                border.color: appTheme.brand
                border.width: codeChip.visualFocus ? 2 : 0
            }
            contentItem: Row {
                spacing: 8
                AppIcon { name: "vpn_key"; size: 18; color: appTheme.brand; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    textFormat: Text.PlainText
                    text: controller.voucherCode || ""
                    font.bold: true
                    color: appTheme.brand
                    anchors.verticalCenter: parent.verticalCenter
                }
                AppIcon { name: "content_copy"; size: 18; color: appTheme.brand; anchors.verticalCenter: parent.verticalCenter }
            }
            onClicked: controller.copyCode()
            Accessible.name: "Copiar código " + (controller.voucherCode || "")
            Accessible.onPressAction: clicked()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Button {
                id: copyButton
                Layout.fillWidth: true
                flat: true
                contentItem: ButtonContent { iconName: "content_copy"; text: "Copiar"; color: appTheme.brand }
                background: Rectangle {
                    radius: 8
                    color: "transparent"
                    border.color: appTheme.brand
                    border.width: copyButton.visualFocus ? 3 : 1
                }
                onClicked: controller.copyInvitation()
                Accessible.name: "Copiar"
                Accessible.onPressAction: clicked()
            }
            PrimaryButton {
                Layout.fillWidth: true
                text: "Compartir"
                contentItem: ButtonContent { iconName: "share"; text: "Compartir" }
                onClicked: controller.share()
            }
        }
    }
}
