import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// A new client: its name and plan; on success the sheet closes with the voucher result.
BottomSheet {
    id: sheet
    property alias controller: controller
    // The sheet closed with the new client's CreateVoucherResultDto.
    signal finished(var result)

    onAboutToShow: controller.shown = true
    onAboutToHide: controller.shown = false
    onOpened: nameField.field.forceActiveFocus()

    CreateClientController {
        id: controller
        onCreated: function(result) { sheet.close(); sheet.finished(result) }
        onErrorMessage: function(message) { if (sheet.host) sheet.host.showErrorSnackBar(message) }
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        Label {
            text: "Nuevo cliente"
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: "Genera un código de acceso para compartir."
            color: appTheme.muted
            wrapMode: Text.Wrap
        }
        AppTextField {
            id: nameField
            Layout.fillWidth: true
            label: "Nombre"
            iconName: "person"
            text: controller.name
            field.placeholderText: "Ej. Lía Montero"
            field.inputMethodHints: Qt.ImhNoPredictiveText
            field.onTextChanged: controller.name = field.text
            onAccepted: controller.submit()
        }
        ComboBox {
            id: plans
            objectName: "planOptions"
            Layout.fillWidth: true
            model: controller.optionLabels
            currentIndex: controller.selectedIndex
            onActivated: function(index) { controller.selectedIndex = index }
            Accessible.name: "Plan"
        }
        PrimaryButton {
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: controller.submitting ? "Creando…" : "Crear y compartir"
            enabled: !controller.submitting
            contentItem: ButtonContent {
                iconName: "add"
                text: controller.submitting ? "Creando…" : "Crear y compartir"
                busy: controller.submitting
            }
            onClicked: controller.submit()
        }
    }
}
