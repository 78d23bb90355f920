import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The protocol selector: the connection's transports, the pin switch, and one switch per opening.
// Created for each opening and destroyed once closed.
Drawer {
    id: sheet
    edge: Qt.BottomEdge
    width: parent ? parent.width : 420
    height: content.implicitHeight + 32
    modal: true
    Overlay.modal: Rectangle { color: appTheme.scrim }
    signal snackBar(string message, bool isError)

    onClosed: {
        controller.shown = false
        sheet.destroy()
    }

    ProtocolSelectorController {
        id: controller
        services: globalServices
        onCloseRequested: sheet.close()
        onSnackBarRequested: function(message, isError) { sheet.snackBar(message, isError) }
    }
    readonly property var globalServices: services

    ColumnLayout {
        id: content
        Accessible.role: Accessible.Grouping
        Accessible.name: "Protocolo de conexión"
        // The sheet spans the window; its content keeps the pages' readable width.
        anchors.top: parent.top
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 608)
        spacing: 8

        Label {
            text: "Protocolo de conexión"
            font.pixelSize: 18
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: "WireGuard es el más rápido. La app cambia de protocolo automáticamente si uno se bloquea."
            wrapMode: Text.WordWrap
            color: appTheme.muted
            font.pixelSize: 13
        }
        Repeater {
            model: controller.options
            delegate: AbstractButton {
                id: tile
                required property var modelData
                objectName: "protocolTile_" + modelData.protocol
                Layout.fillWidth: true
                implicitHeight: 64
                enabled: !controller.busy
                // Announced with which one is in use; the button's own checked state is what a
                // screen reader reads (a control replaces any role set here).
                checkable: true
                checked: modelData.selected
                Accessible.name: modelData.label
                Accessible.description: modelData.description
                Accessible.onPressAction: clicked()
                onClicked: controller.select(modelData.protocol)
                background: Rectangle {
                    radius: 12
                    color: tile.modelData.selected ? Qt.alpha(tile.modelData.color, 0.12) : "transparent"
                    border.color: tile.visualFocus ? appTheme.brand
                                : tile.modelData.selected ? Qt.alpha(tile.modelData.color, 0.5) : Qt.alpha("#9E9E9E", 0.3)
                    border.width: tile.visualFocus ? 2 : 1
                }
                leftPadding: 12
                rightPadding: 12
                contentItem: RowLayout {
                    spacing: 12
                    // The option's dark colour on a pale disc: it stays visible in the dark theme.
                    Rectangle {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        radius: 18
                        color: appTheme.paleChipSurface
                        AppIcon { anchors.centerIn: parent; name: tile.modelData.icon; size: 24; color: tile.modelData.color }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Row {
                            Layout.alignment: Qt.AlignLeft
                            spacing: 4
                            Label { textFormat: Text.PlainText; text: tile.modelData.label; font.bold: true }
                            AppIcon { visible: tile.modelData.recommended; name: "star"; size: 16; color: "#FF9800" }
                        }
                        Label { Layout.alignment: Qt.AlignLeft; textFormat: Text.PlainText; text: tile.modelData.description; color: appTheme.secondaryText; font.pixelSize: 12 }
                    }
                    Rectangle {
                        visible: tile.modelData.selected
                        Layout.preferredWidth: 26
                        Layout.preferredHeight: 26
                        radius: 13
                        color: appTheme.paleChipSurface
                        AppIcon { anchors.centerIn: parent; name: "check_circle"; size: 22; color: tile.modelData.color }
                    }
                }
            }
        }
        SwitchDelegate {
            id: pinSwitch
            focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
            Layout.fillWidth: true
            text: "Fijar este protocolo"
            checked: controller.pin
            enabled: !controller.busy
            onToggled: controller.pin = checked
            Accessible.name: text
            // Qt 6.4 exposes the switch without its state: the description says it.
            Accessible.description: (checked ? "Activado. " : "Desactivado. ") + "No cambiar automáticamente"
            Accessible.onPressAction: toggle()
            contentItem: ColumnLayout {
                spacing: 0
                Label { textFormat: Text.PlainText; text: pinSwitch.text }
                Label { text: "No cambiar automáticamente"; color: appTheme.muted; font.pixelSize: 12 }
            }
        }
        ProgressBar {
            Layout.fillWidth: true
            visible: controller.busy
            indeterminate: visible
        }
    }
}
