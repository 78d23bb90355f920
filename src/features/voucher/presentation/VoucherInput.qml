import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The voucher code field and its submit button. Every edit goes through the controller's filter;
// the rule is checked only on submit.
ColumnLayout {
    id: input
    required property RedeemController controller
    spacing: 16

    TextField {
        id: field
        objectName: "voucherCode"
        Layout.fillWidth: true
        placeholderText: "VORER-XXXX-XXXX-XXXX"
        horizontalAlignment: TextInput.AlignHCenter
        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        font.family: "monospace"
        font.bold: true
        font.pixelSize: 18
        font.letterSpacing: 2
        topPadding: 16
        bottomPadding: 16
        Component.onCompleted: text = input.controller.code
        onTextEdited: {
            const edit = input.controller.edit(text, cursorPosition)
            if (text !== edit.text)
                text = edit.text
            cursorPosition = edit.cursor
        }
        onAccepted: input.controller.submit()
        // The controller may set the code itself (the redeem link).
        Connections {
            target: input.controller
            function onChanged() {
                if (field.text !== input.controller.code)
                    field.text = input.controller.code
            }
        }
        Accessible.name: qsTr("Voucher code")
        Accessible.description: input.controller.codeError
        background: Rectangle {
            implicitHeight: 56
            radius: 8
            color: "transparent"
            border.color: input.controller.codeError !== "" ? appTheme.invalid
                        : (field.activeFocus ? appTheme.brand : Material.hintTextColor)
            border.width: field.activeFocus ? 2 : 1
        }
    }
    Label {
        textFormat: Text.PlainText
        visible: input.controller.codeError !== ""
        Layout.topMargin: -12
        Layout.leftMargin: 12
        text: input.controller.codeError
        color: appTheme.invalid
        font.pixelSize: 12
    }
    PrimaryButton {
        Layout.fillWidth: true
        text: qsTr("Redeem code")
        onClicked: input.controller.submit()
    }
}
