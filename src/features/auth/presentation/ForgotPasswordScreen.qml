import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Password recovery ("/auth/forgot-password"): the form view, then the sent view.
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader { title: qsTr("Recover password") }

    ForgotPasswordController {
        id: controller
        auth: services.authNotifier
        router: services.appRouter
    }

    ColumnLayout {
        visible: !controller.sent
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 16

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            name: "lock_reset"
            size: 64
            color: appTheme.brand
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Enter your email and we'll send you instructions to reset your password.")
            horizontalAlignment: Text.AlignHCenter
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
            onAccepted: controller.submit()
        }
        PrimaryButton {
            Layout.fillWidth: true
            text: qsTr("Send instructions")
            busy: controller.sending
            enabled: !controller.sending
            onClicked: controller.submit()
        }
    }

    ColumnLayout {
        visible: controller.sent
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 24
        spacing: 16

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "mark_email_read"
            size: 72
            color: appTheme.success
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Email sent")
            font.pixelSize: 22
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("If the email is registered, you'll receive instructions to reset your password.")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            Layout.fillWidth: true
            text: qsTr("Back to login")
            onClicked: controller.back()
        }
    }
}
