import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Data use of the billing period ("/account/bandwidth"); reloads every 60 s while shown.
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader { title: qsTr("Data usage") }

    component NoUsageBanner: Rectangle {
        property alias text: message.text
        implicitHeight: message.implicitHeight + 32
        radius: 12
        color: Qt.rgba(appTheme.brand.r, appTheme.brand.g, appTheme.brand.b, 0.08)
        Label {
            id: message
            anchors.fill: parent
            anchors.margins: 16
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
        }
    }

    component LoadErrorView: ColumnLayout {
        id: failure
        property string message
        property string buttonLabel
        signal retry()
        spacing: 16
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "error_outline"
            size: 64
            color: appTheme.muted
        }
        Label {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: failure.message
            color: appTheme.muted
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: failure.buttonLabel
            contentItem: Row {
                spacing: 8
                AppIcon { name: "refresh"; size: 18; color: appTheme.brand; anchors.verticalCenter: parent.verticalCenter }
                Label { textFormat: Text.PlainText; text: failure.buttonLabel; color: appTheme.brand; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
            }
            flat: true
            onClicked: failure.retry()
            Accessible.name: failure.buttonLabel
            Accessible.onPressAction: clicked()
        }
    }

    component DetailRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        Label { textFormat: Text.PlainText; text: parent.label; color: appTheme.muted; Layout.fillWidth: true }
        Label { textFormat: Text.PlainText; text: parent.value; font.weight: Font.DemiBold }
    }

    BandwidthController {
        id: controller
        registry: services
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.status === AsyncValue.Loading
        running: visible
    }

    LoadErrorView {
        anchors.centerIn: parent
        visible: controller.status === AsyncValue.Error
        message: qsTr("Error loading data")
        buttonLabel: qsTr("Retry")
        onRetry: controller.retry()
    }

    Flickable {
        anchors.fill: parent
        visible: controller.status === AsyncValue.Data
        contentHeight: content.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16

            ThrottleBanner {
                Layout.fillWidth: true
                visible: controller.throttled
                mbps: controller.throttleMbps
                onUpgradeClicked: controller.upgrade()
            }
            NoUsageBanner {
                Layout.fillWidth: true
                visible: controller.noUsage
                text: qsTr("You haven't used any data yet. Once you connect to the VPN, your usage will show up here.")
            }
            BandwidthMeter {
                Layout.alignment: Qt.AlignHCenter
                percent: controller.percent
                percentText: controller.percentText
                meterColor: controller.meterColor
                usageLine: controller.usageLine
                willHitCap: controller.willHitCap
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: details.implicitHeight + 32
                radius: 12
                color: appTheme.surface
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
                ColumnLayout {
                    id: details
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    DetailRow { label: qsTr("Period"); value: controller.period }
                    DetailRow { label: qsTr("Data used"); value: controller.dataUsed }
                    DetailRow {
                        visible: controller.dataLimit !== ""
                        label: qsTr("Data limit")
                        value: controller.dataLimit
                    }
                    DetailRow {
                        label: qsTr("Current speed")
                        value: controller.currentSpeed !== "" ? controller.currentSpeed : qsTr("Unlimited")
                    }
                    DetailRow { label: qsTr("Days remaining"); value: controller.daysRemaining }
                    DetailRow {
                        visible: controller.projectedUsage !== ""
                        label: qsTr("Projected usage")
                        value: controller.projectedUsage
                    }
                }
            }
        }
    }
}
