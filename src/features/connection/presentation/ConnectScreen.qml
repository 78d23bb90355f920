import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The home screen ("/"): status, the connect button, server and transport in use, live traffic.
Page {
    id: screen
    property var route
    readonly property var registry: services
    readonly property var connection: services.connectionState
    readonly property var transport: services.transportState

    background: null

    ConnectScreenController {
        id: controller
        objectName: "connectScreenController"
        services: screen.registry
        onSnackBarRequested: function(message) { screen.ApplicationWindow.window.showSnackBar(message, false) }
    }

    Component {
        id: sheetComponent
        ProtocolSelectorSheet {}
    }

    function openProtocolSelector() {
        const sheet = sheetComponent.createObject(screen.ApplicationWindow.window.contentItem)
        sheet.snackBar.connect(function(message, isError) {
            if (isError)
                screen.ApplicationWindow.window.showErrorSnackBar(message)
            else
                screen.ApplicationWindow.window.showSnackBar(message, false)
        })
        sheet.open()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(column.implicitHeight + 32, height)
        clip: true

        ColumnLayout {
            id: column
            x: 24
            y: 16
            width: parent.width - 48
            height: Math.max(implicitHeight, screen.height - 32)
            spacing: 12

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "LumoraVPN"
                font.pixelSize: 26
                font.bold: true
                color: appTheme.brand
            }
            StatusIndicator {
                objectName: "statusIndicator"
                Layout.alignment: Qt.AlignHCenter
                status: screen.connection.status
            }
            Label {
                objectName: "progressLine"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                visible: screen.connection.progressLine !== ""
                text: screen.connection.progressLine
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: appTheme.muted
                font.pixelSize: 12
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }
            ConnectButton {
                objectName: "connectButton"
                Layout.alignment: Qt.AlignHCenter
                status: screen.connection.status
                onClicked: controller.handleConnectionToggle()
            }
            TransportStatusBadge {
                objectName: "transportStatusBadge"
                Layout.alignment: Qt.AlignHCenter
                visible: screen.connection.connected && services.showTransportDetails.value
                         && screen.transport.hasActive
                transport: screen.transport
            }
            ServerSelector {
                objectName: "serverSelector"
                Layout.fillWidth: true
                serverName: screen.connection.serverName
                countryLabel: screen.connection.serverCountry !== ""
                              ? controller.countryName(screen.connection.serverCountry, services.locale.language) : ""
                connected: screen.connection.connected
                onClicked: controller.openServers()
            }
            ProtocolBadge {
                objectName: "protocolBadge"
                Layout.alignment: Qt.AlignHCenter
                visible: screen.connection.protocol !== ""
                protocol: screen.connection.protocol
                pinned: screen.connection.pinnedProtocol !== ""
                interactive: screen.connection.protocolSelectable
                onClicked: screen.openProtocolSelector()
            }
            TransportFallbackIndicator {
                objectName: "transportChain"
                Layout.fillWidth: true
                visible: screen.connection.connected && rows.length > 0
                transport: screen.transport
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }

            // The traffic panel.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 84
                radius: 12
                color: appTheme.surface
                border.color: appTheme.dark ? "#424242" : "#E0E0E0"
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    Repeater {
                        model: [
                            { icon: "arrow_downward", value: screen.connection.downloadText, label: qsTr("Download"), name: "download" },
                            { icon: "arrow_upward", value: screen.connection.uploadText, label: qsTr("Upload"), name: "upload" },
                            { icon: "timer", value: screen.connection.timeText, label: qsTr("Time"), name: "time" }
                        ]
                        delegate: ColumnLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + ": " + modelData.value
                            AppIcon { Layout.alignment: Qt.AlignHCenter; name: modelData.icon; size: 20; color: appTheme.brand }
                            Label {
                                objectName: "traffic_" + modelData.name
                                Layout.alignment: Qt.AlignHCenter
                                text: modelData.value
                                font.bold: true
                                font.pixelSize: 15
                            }
                            Label {
                                Layout.alignment: Qt.AlignHCenter
                                text: modelData.label
                                color: appTheme.muted
                                font.pixelSize: 11
                            }
                        }
                    }
                }
            }
            AppVersionLabel {
                Layout.alignment: Qt.AlignHCenter
                prefix: "v"
            }
        }
    }
}
