import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Voucher redemption ("/redeem", "/redeem/:code"): the code form, then what the voucher activated.
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader {
        title: qsTr("Redeem code")
        showBack: true
        backIcon: "close"
        backName: qsTr("Close")
        backAction: function() { redeem.close() }
    }

    RedeemController {
        id: redeem
        objectName: "redeemController"
        registry: services
        initialCode: screen.route && screen.route.params && screen.route.params.code ? screen.route.params.code : ""
        onErrorOccurred: function(message) { screen.ApplicationWindow.window.showErrorSnackBar(message) }
    }

    LoadingOverlay {
        anchors.fill: parent
        loading: redeem.loading
        message: qsTr("Redeeming code...")

        Flickable {
            anchors.fill: parent
            contentHeight: body.implicitHeight + 48
            clip: true
            ColumnLayout {
                id: body
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 16

                ColumnLayout {
                    visible: !redeem.redeemed
                    Layout.fillWidth: true
                    spacing: 16
                    AppIcon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "card_giftcard"
                        size: 80
                        color: appTheme.brand
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("Redeem your code")
                        font.pixelSize: 24
                        font.bold: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Enter the voucher code you received to activate your VPN subscription.")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: appTheme.muted
                    }
                    VoucherInput {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        controller: redeem
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("Format: VORER-XXXX-XXXX-XXXX")
                        color: appTheme.muted
                        font.pixelSize: 12
                    }
                }

                RedeemSuccess {
                    visible: redeem.redeemed
                    Layout.fillWidth: true
                    planName: redeem.planName
                    durationText: redeem.durationText
                    activeUntil: redeem.activeUntil
                    onStart: redeem.startBrowsing()
                }
            }
        }
    }
}
