import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Asks for the 6-digit code of a two-step sign-in. Cancel and Escape close it; a click outside
// does not. It stays open while the code is checked and after a rejected one.
Dialog {
    id: dialog
    property alias auth: controller.auth

    // In the window's overlay, whatever item loaded it: sized and centred on the window.
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 24
    topPadding: 8
    title: qsTr("Two-step verification")
    Overlay.modal: Rectangle { color: appTheme.scrim }
    // The dialog is reused: a rejected code and its error must not greet the next attempt.
    onAboutToShow: controller.reset()
    onOpened: code.forceActiveFocus()

    TwoFactorController {
        id: controller
        onCloseRequested: dialog.close()
    }

    contentItem: ColumnLayout {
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
            readOnly: controller.verifying
            onTextEdited: { controller.code = text; text = Qt.binding(function() { return controller.code }) }
            onAccepted: controller.verify()
            Accessible.name: qsTr("Two-step verification")
        }
        Label {
            objectName: "twoFactorError"
            Layout.fillWidth: true
            // Kept in the layout so that the dialog does not grow when a reason shows.
            opacity: controller.codeError !== "" ? 1 : 0
            text: controller.codeError !== "" ? controller.codeError : " "
            textFormat: Text.PlainText
            color: appTheme.invalid
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        padding: 16
        topPadding: 0
        alignment: Qt.AlignRight
        spacing: 8
        Button {
            text: qsTr("Cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            Accessible.onPressAction: clicked()
        }
        Button {
            objectName: "twoFactorVerify"
            text: qsTr("Verify")
            flat: true
            enabled: !controller.verifying
            Material.foreground: appTheme.brand
            onClicked: controller.verify()
            Accessible.onPressAction: clicked()
        }
    }
    onRejected: close()
}
