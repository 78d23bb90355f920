import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The registration screen ("/auth/register").
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader { title: qsTr("Sign up") }

    RegisterController {
        id: controller
        auth: services.authNotifier
        router: services.appRouter
        onSucceeded: function(message) { screen.ApplicationWindow.window.showSuccessSnackBar(message) }
        onFailed: function(message) { screen.ApplicationWindow.window.showErrorSnackBar(message) }
    }

    LoadingOverlay {
        anchors.fill: parent
        loading: controller.busy
        message: qsTr("Creating your account...")

        Flickable {
            anchors.fill: parent
            contentHeight: column.implicitHeight + 48
            clip: true
            ColumnLayout {
                id: column
                x: 24
                y: 16
                width: parent.width - 48
                spacing: 16

                Label {
                    text: qsTr("Join LumoraVPN")
                    font.pixelSize: 24
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Create your account to browse free and secure.")
                    color: appTheme.muted
                    wrapMode: Text.Wrap
                }
                AppTextField {
                    Layout.fillWidth: true
                    label: qsTr("Email")
                    iconName: "mail_outline"
                    text: controller.email
                    errorText: controller.emailError
                    field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    field.onTextEdited: controller.email = field.text
                }
                AppTextField {
                    Layout.fillWidth: true
                    label: qsTr("Password")
                    iconName: "lock_outline"
                    secret: controller.passwordHidden
                    text: controller.password
                    errorText: controller.passwordError
                    field.onTextEdited: controller.password = field.text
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
                AppTextField {
                    Layout.fillWidth: true
                    label: qsTr("Confirm password")
                    iconName: "lock_outline"
                    secret: true
                    text: controller.confirmation
                    errorText: controller.confirmationError
                    field.onTextEdited: controller.confirmation = field.text
                }
                AppTextField {
                    Layout.fillWidth: true
                    label: qsTr("Referral code (optional)")
                    iconName: "card_giftcard"
                    text: controller.referralCode
                    field.onTextEdited: controller.referralCode = field.text
                    onAccepted: controller.submit()
                }
                PrimaryButton {
                    objectName: "registerSubmit"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: qsTr("Sign up")
                    onClicked: controller.submit()
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 0
                    Label { text: qsTr("Already have an account? ") }
                    Button {
                        flat: true
                        text: qsTr("Sign in")
                        Material.foreground: appTheme.brand
                        onClicked: controller.back()
                        Accessible.onPressAction: clicked()
                    }
                }
            }
        }
    }
}
