import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// An alert holding one focused text field. "Guardar" hands its text over untrimmed; "Cancelar" and
// dismissing hand nothing.
Dialog {
    id: dialog
    property string label
    property string initialText
    property bool numeric: false
    signal saved(string text)

    modal: true

    Overlay.modal: Rectangle { color: appTheme.scrim }
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 340, 360)
    onAboutToShow: field.text = dialog.initialText
    onOpened: field.forceActiveFocus()
    onClosed: field.text = ""

    ColumnLayout {
        anchors.fill: parent
        // Stays above the field once it holds text, where a placeholder would be gone.
        Label {
            text: dialog.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: field.activeFocus ? appTheme.brand : Material.secondaryTextColor
        }
        TextField {
            id: field
            objectName: "promptField"
            Layout.fillWidth: true
            placeholderText: dialog.label
            inputMethodHints: dialog.numeric ? Qt.ImhDigitsOnly : Qt.ImhNone
            onAccepted: { dialog.saved(text); dialog.close() }
            Accessible.name: dialog.label
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Cancelar"
            flat: true
            onClicked: dialog.close()
            Accessible.onPressAction: clicked()
        }
        Button {
            text: "Guardar"
            flat: true
            Material.foreground: appTheme.brand
            onClicked: { dialog.saved(field.text); dialog.close() }
            Accessible.onPressAction: clicked()
        }
    }
}
