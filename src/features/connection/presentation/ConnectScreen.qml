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
    readonly property bool windowShown: Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized

    background: null

    ConnectScreenController {
        id: controller
        objectName: "connectScreenController"
        services: screen.registry
        onSnackBarRequested: function(message) { screen.ApplicationWindow.window.showSnackBar(message, false) }
    }

    // Traffic figures are held while the window is hidden or minimised: a client in the tray
    // should not lay out text every second.
    Binding {
        target: screen.connection
        property: "trafficShown"
        value: screen.windowShown
    }

    // One figure of the traffic panel.
    component TrafficCell: ColumnLayout {
        id: cell
        property string name
        property string icon
        property string label
        property string value
        Layout.fillWidth: true
        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value
        AppIcon { Layout.alignment: Qt.AlignHCenter; name: cell.icon; size: 20; color: appTheme.brand }
        Label {
            textFormat: Text.PlainText
            objectName: "traffic_" + cell.name
            Layout.alignment: Qt.AlignHCenter
            text: cell.value
            font.bold: true
            font.pixelSize: 15
        }
        Label {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: cell.label
            color: appTheme.muted
            font.pixelSize: 11
        }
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
                Layout.maximumWidth: column.width
                status: screen.connection.status
                proxyOnly: screen.connection.proxyOnly
            }
            // Its line stays in the layout when empty, so that the button does not move
            // when negotiation starts or ends.
            Label {
                textFormat: Text.PlainText
                objectName: "progressLine"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.minimumHeight: 2 * fontMetrics.height
                opacity: screen.connection.progressLine !== "" ? 1 : 0
                text: screen.connection.progressLine
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignTop
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: appTheme.secondaryText
                font.pixelSize: 12
                FontMetrics { id: fontMetrics; font.pixelSize: 12 }
            }
            Pane {
                objectName: "killSwitchBlockBanner"
                Layout.fillWidth: true
                visible: controller.internetBlocked
                Material.background: appTheme.surface
                Material.elevation: 1
                padding: 12
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: qsTr("Internet is blocked by the kill switch until the VPN connects.")
                    }
                    Button {
                        objectName: "releaseBlockButton"
                        Layout.alignment: Qt.AlignRight
                        flat: true
                        text: qsTr("Release the block")
                        Accessible.name: text
                        Accessible.onPressAction: clicked()
                        onClicked: controller.releaseBlock()
                    }
                }
            }
            // A fixed gap: the button keeps its place whatever appears below it.
            Item { Layout.preferredHeight: 24 }
            ConnectButton {
                objectName: "connectButton"
                Layout.alignment: Qt.AlignHCenter
                status: screen.connection.status
                onClicked: controller.handleConnectionToggle()
            }
            // The chip's place is kept while it is not shown: the cards below stay where they are.
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: transportBadge.implicitWidth
                implicitHeight: 26
                TransportStatusBadge {
                    id: transportBadge
                    objectName: "transportStatusBadge"
                    anchors.centerIn: parent
                    visible: screen.connection.connected && services.showTransportDetails.value
                             && screen.transport.hasActive
                    transport: screen.transport
                }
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
                visible: screen.connection.connected && rowCount > 0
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
                    // Fixed cells rather than a Repeater over the values: a model rebuilt on
                    // every traffic sample recreated all three cells each second.
                    TrafficCell { name: "download"; icon: "arrow_downward"; label: qsTr("Download"); value: screen.connection.downloadText }
                    TrafficCell { name: "upload"; icon: "arrow_upward"; label: qsTr("Upload"); value: screen.connection.uploadText }
                    TrafficCell { name: "time"; icon: "timer"; label: qsTr("Time"); value: screen.connection.timeText }
                }
            }
            AppVersionLabel {
                Layout.alignment: Qt.AlignHCenter
                prefix: "v"
            }
        }
    }
}
