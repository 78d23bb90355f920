import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// One client ("/manage/client/:id"): its data use, plan and activity, and its actions.
Page {
    id: screen
    objectName: "clientDetailScreen"
    property var route
    readonly property var window: ApplicationWindow.window
    readonly property var registry: services
    background: null

    header: ScreenHeader {
        title: "Cliente"
        actions: ToolButton {
            visible: controller.loaded
            contentItem: AppIcon { name: "more_vert"; size: 24; color: Material.foreground }
            onClicked: screen.openActions(true)
            Accessible.name: "Más"
            Accessible.onPressAction: clicked()
        }
    }

    ClientDetailController {
        id: controller
        services: screen.registry
        clientId: screen.route && screen.route.params ? (screen.route.params.id || "") : ""
    }

    Component { id: shareSheet; ShareAccessSheet {} }
    Component { id: actionsSheet; ClientActionsSheet {} }

    function openShare(planName) {
        const sheet = shareSheet.createObject(window.contentItem, { host: window })
        sheet.controller.services = services
        sheet.controller.planName = planName
        sheet.open()
        return sheet
    }
    // From the app bar the sheet closes this screen after a revocation; from "Gestionar" it does not.
    function openActions(fromAppBar) {
        const sheet = actionsSheet.createObject(window.contentItem, { host: window })
        controller.prepareActions(sheet.controller, fromAppBar)
        sheet.shareRequested.connect(function(planName) { screen.openShare(planName) })
        sheet.open()
        return sheet
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.status === AsyncValue.Loading
        running: visible
        Material.accent: appTheme.brand
    }

    ErrorView {
        anchors.fill: parent
        visible: controller.status === AsyncValue.Error
        message: controller.errorMessage
        onRetry: controller.retry()
    }

    component InfoRow: RowLayout {
        property string iconName
        property string label
        property string value
        Layout.fillWidth: true
        spacing: 12
        AppIcon { name: parent.iconName; size: 20; color: appTheme.muted }
        Label { textFormat: Text.PlainText; text: parent.label; color: appTheme.muted; Layout.fillWidth: true }
        Label { textFormat: Text.PlainText; text: parent.value; font.bold: true }
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value
    }

    Flickable {
        anchors.fill: parent
        visible: controller.loaded
        contentHeight: details.implicitHeight + 32
        clip: true
        ColumnLayout {
            id: details
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16
            readonly property var client: controller.client

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: headerColumn.implicitHeight + 32
                radius: 12
                color: appTheme.surface
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
                ColumnLayout {
                    id: headerColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: details.client.displayName || ""
                            font.pixelSize: 22
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Rectangle {
                            visible: !!details.client.isOnline
                            width: 10
                            height: 10
                            radius: 5
                            color: "#00C853"
                        }
                        Label {
                            visible: !!details.client.isOnline
                            text: "En línea"
                            color: "#00C853"
                            font.pixelSize: 13
                        }
                    }
                    ClientUsageBar {
                        Layout.fillWidth: true
                        usage: details.client.usage || ({})
                        barHeight: 12
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: infoColumn.implicitHeight + 32
                radius: 12
                color: appTheme.surface
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
                ColumnLayout {
                    id: infoColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 14
                    InfoRow { iconName: "card_membership"; label: "Plan"; value: details.client.planName || "" }
                    InfoRow { iconName: "event"; label: "Activo hasta"; value: details.client.activeUntil || "" }
                    InfoRow { iconName: "history"; label: "Última actividad"; value: details.client.lastActive || "" }
                    InfoRow { iconName: "devices"; label: "Dispositivos pico (30 días)"; value: details.client.peakDevices || "" }
                }
            }

            PrimaryButton {
                Layout.fillWidth: true
                text: "Compartir acceso"
                contentItem: ButtonContent { iconName: "share"; text: "Compartir acceso" }
                onClicked: screen.openShare(details.client.planNameValue)
            }
            OutlinedButton {
                Layout.fillWidth: true
                text: "Gestionar"
                contentItem: ButtonContent { iconName: "tune"; text: "Gestionar"; color: appTheme.brand }
                onClicked: screen.openActions(false)
            }
        }
    }
}
