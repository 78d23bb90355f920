import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Address, password with its eye toggle, remember-me and the sign-in button.
ColumnLayout {
    id: form
    signal submitted(string email, string password, bool rememberMe)
    readonly property alias controller: controller

    spacing: 16

    LoginFormController {
        id: controller
        onSubmitted: function(email, password, rememberMe) { form.submitted(email, password, rememberMe) }
    }
    // Back from creating an account: its address is ready, the earlier typing is gone.
    Connections {
        target: services.authNotifier
        function onAccountRegistered(address) {
            controller.email = address
            controller.password = ""
        }
    }

    AppTextField {
        id: email
        Layout.fillWidth: true
        label: qsTr("Email")
        iconName: "mail_outline"
        errorText: controller.emailError
        text: controller.email
        field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        field.objectName: "loginEmail"
        field.onTextEdited: controller.email = field.text
        onAccepted: password.field.forceActiveFocus()
    }
    AppTextField {
        id: password
        Layout.fillWidth: true
        label: qsTr("Password")
        iconName: "lock_outline"
        secret: controller.passwordHidden
        errorText: controller.passwordError
        text: controller.password
        field.objectName: "loginPassword"
        field.onTextEdited: controller.password = field.text
        onAccepted: controller.submit()
        trailing: ToolButton {
            anchors.fill: parent
            contentItem: AppIcon {
                name: controller.passwordHidden ? "visibility" : "visibility_off"
                size: 22
                color: Material.secondaryTextColor
            }
            onClicked: controller.togglePasswordHidden()
            Accessible.name: controller.passwordHidden ? qsTr("Show password") : qsTr("Hide password")
            Accessible.onPressAction: clicked()
        }
    }
    RowLayout {
        spacing: 0
        CheckBox {
            id: remember
            checked: controller.rememberMe
            onClicked: controller.toggleRememberMe()
            Material.accent: appTheme.brand
            Accessible.name: "Recordar sesión"
            Accessible.onPressAction: clicked()
        }
        Label {
            text: "Recordar sesión"
            MouseArea {
                anchors.fill: parent
                onClicked: controller.toggleRememberMe()
            }
        }
    }
    PrimaryButton {
        Layout.fillWidth: true
        objectName: "loginSubmit"
        text: qsTr("Log in")
        onClicked: controller.submit()
    }
}
