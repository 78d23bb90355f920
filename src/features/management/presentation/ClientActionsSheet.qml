import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The actions of one client: rename, data limit, share access, revoke access.
BottomSheet {
    id: sheet
    property alias controller: controller
    // "Compartir acceso": the sheet has closed; the opener shows the invitation.
    signal shareRequested(var planName)

    onAboutToShow: controller.shown = true
    onAboutToHide: controller.shown = false

    ClientActionsController {
        id: controller
        onCloseRequested: sheet.close()
        onSuccessMessage: function(message) { if (sheet.host) sheet.host.showSuccessSnackBar(message) }
        onErrorMessage: function(message) { if (sheet.host) sheet.host.showErrorSnackBar(message) }
    }

    component ActionRow: ItemDelegate {
        id: row
        focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
        property string iconName
        property string subtitle
        property color tint: Material.foreground
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 16
            AppIcon { name: row.iconName; size: 22; color: row.tint }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.text; color: row.tint; font.pixelSize: 15 }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: row.subtitle !== ""
                    text: row.subtitle
                    font.pixelSize: 12
                    color: appTheme.muted
                }
            }
        }
        Accessible.name: text
        Accessible.description: subtitle
        Accessible.onPressAction: clicked()
    }

    ColumnLayout {
        width: parent.width
        spacing: 0
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: controller.displayName
            font.pixelSize: 18
            font.bold: true
            elide: Text.ElideRight
        }
        ActionRow {
            text: "Renombrar"
            iconName: "edit"
            onClicked: renamePrompt.open()
        }
        ActionRow {
            text: "Fijar límite de datos"
            subtitle: controller.limitSubtitle
            iconName: "data_usage"
            onClicked: limitPrompt.open()
        }
        ActionRow {
            text: "Compartir acceso"
            iconName: "share"
            onClicked: {
                const planName = controller.planName
                sheet.close()
                sheet.shareRequested(planName)
            }
        }
        MenuSeparator { Layout.fillWidth: true }
        ActionRow {
            text: "Revocar acceso"
            iconName: "block"
            tint: "#E53935"
            onClicked: revokeConfirmation.open()
        }
    }

    PromptTextDialog {
        id: renamePrompt
        parent: Overlay.overlay
        title: "Renombrar cliente"
        label: "Nombre"
        initialText: controller.displayName
        onSaved: function(text) { controller.rename(text) }
    }
    PromptTextDialog {
        id: limitPrompt
        parent: Overlay.overlay
        title: "Límite de datos"
        label: "GB por mes (vacío = sin límite)"
        initialText: controller.limitText
        numeric: true
        onSaved: function(text) { controller.setLimit(text) }
    }
    Dialog {
        id: revokeConfirmation
        parent: Overlay.overlay
        modal: true
        Overlay.modal: Rectangle { color: appTheme.scrim }
        anchors.centerIn: Overlay.overlay
        width: Math.min(parent ? parent.width - 48 : 340, 360)
        title: "Revocar acceso"
        Label {
            textFormat: Text.PlainText
            width: parent.width
            text: controller.revokeQuestion
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                text: "Cancelar"
                flat: true
                onClicked: revokeConfirmation.close()
                Accessible.onPressAction: clicked()
            }
            Button {
                text: "Revocar"
                flat: true
                Material.foreground: "#E53935"
                onClicked: { revokeConfirmation.close(); controller.revoke() }
                Accessible.onPressAction: clicked()
            }
        }
    }
}
