import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Asks for the 6-digit code of a two-step sign-in. Only its buttons close it.
Dialog {
    id: dialog
    property alias auth: controller.auth

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 340, 360)
    title: qsTr("Two-step verification")
    // The dialog is reused: a rejected code and its error must not greet the next attempt.
    onAboutToShow: controller.reset()
    onOpened: code.forceActiveFocus()

    TwoFactorController {
        id: controller
        onCloseRequested: dialog.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16
        Label {
            Layout.fillWidth: true
            text: qsTr("Enter the 6-digit code from your authenticator app.")
            wrapMode: Text.Wrap
        }
        TextField {
            id: code
            objectName: "twoFactorCode"
            Layout.fillWidth: true
            text: controller.code
            placeholderText: "000000"
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: 28
            font.bold: true
            font.letterSpacing: 8
            maximumLength: 6
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
            onTextEdited: { controller.code = text; text = Qt.binding(function() { return controller.code }) }
            onAccepted: controller.verify()
            Accessible.name: qsTr("Two-step verification")
        }
        Label {
            visible: controller.codeError !== ""
            text: controller.codeError
            textFormat: Text.PlainText
            color: appTheme.invalid
            font.pixelSize: 12
        }
    }

    footer: DialogButtonBox {
        Button {
            text: qsTr("Cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            Accessible.onPressAction: clicked()
        }
        Button {
            text: qsTr("Verify")
            flat: true
            Material.foreground: appTheme.brand
            onClicked: controller.verify()
            Accessible.onPressAction: clicked()
        }
    }
    onRejected: close()
}
