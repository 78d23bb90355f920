import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The sign-in screen ("/auth/login").
Page {
    id: screen
    property var route
    background: null

    LoginScreenController {
        id: controller
        auth: services.authNotifier
        router: services.appRouter
        // Made on the first request, then reused.
        onTwoFactorRequested: {
            if (!twoFactor.item)
                twoFactor.setSource("qrc:/qt/qml/Lumora/features/auth/presentation/TwoFactorDialog.qml",
                                    { objectName: "twoFactorDialog", auth: services.authNotifier })
            twoFactor.item.open()
        }
        onErrorOccurred: function(message) { screen.ApplicationWindow.window.showErrorSnackBar(message) }
    }

    LoadingOverlay {
        anchors.fill: parent
        loading: controller.loading
        message: qsTr("Signing in...")

        Flickable {
            anchors.fill: parent
            contentHeight: column.implicitHeight + 48
            clip: true
            ColumnLayout {
                id: column
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 8

                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 24
                    name: "shield"
                    size: 72
                    color: appTheme.brand
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "LumoraVPN"
                    font.pixelSize: 28
                    font.bold: true
                    color: appTheme.brand
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 24
                    text: qsTr("Browse free and secure")
                    color: appTheme.muted
                }
                LoginForm {
                    Layout.fillWidth: true
                    onSubmitted: function(email, password, rememberMe) { controller.login(email, password, rememberMe) }
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    text: qsTr("Forgot your password?")
                    Material.foreground: appTheme.brand
                    onClicked: controller.openForgotPassword()
                    Accessible.onPressAction: clicked()
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 0
                    Label { text: qsTr("Don't have an account? ") }
                    Button {
                        flat: true
                        text: qsTr("Sign up")
                        Material.foreground: appTheme.brand
                        onClicked: controller.openRegister()
                        Accessible.onPressAction: clicked()
                    }
                }
                OutlinedButton {
                    Layout.fillWidth: true
                    implicitHeight: 48
                    text: qsTr("I have a voucher code")
                    contentItem: Row {
                        spacing: 8
                        anchors.centerIn: parent
                        AppIcon { name: "card_giftcard"; size: 20; color: appTheme.brand; anchors.verticalCenter: parent.verticalCenter }
                        Label { text: qsTr("I have a voucher code"); color: appTheme.brand; anchors.verticalCenter: parent.verticalCenter }
                    }
                    onClicked: controller.openRedeem()
                }
                AppVersionLabel {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    prefix: "v"
                }
            }
        }
    }

    Loader { id: twoFactor }
}
