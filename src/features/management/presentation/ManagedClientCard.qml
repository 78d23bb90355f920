import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// One client of the management list: avatar, name and status, activity, data use, and the share
// and more buttons.
ItemDelegate {
    id: card
    focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
    // A client view map (see managedClientView).
    property var client: ({})
    signal share()
    signal more()

    padding: 12
    background: Rectangle {
        radius: 12
        color: appTheme.surface
        border.color: card.visualFocus ? appTheme.brand : Qt.rgba(0.5, 0.5, 0.5, 0.2)
        border.width: card.visualFocus ? 2 : 1
    }
    contentItem: RowLayout {
        spacing: 12
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 44
            implicitHeight: 44
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: Qt.rgba(appTheme.brand.r, appTheme.brand.g, appTheme.brand.b, 0.12)
                AppIcon { anchors.centerIn: parent; name: "vpn_key"; size: 22; color: appTheme.brand }
            }
            Rectangle {
                visible: !!card.client.isOnline
                width: 14
                height: 14
                radius: 7
                color: "#00C853"
                border.width: 2
                border.color: appTheme.surface
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(name.implicitHeight, chip.implicitHeight)
                Label {
                    textFormat: Text.PlainText
                    id: name
                    width: Math.min(implicitWidth, parent.width - chip.implicitWidth - 8)
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.client.displayName || ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                ClientStatusChip {
                    id: chip
                    x: name.width + 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.client.statusText || ""
                    tint: card.client.statusColor || "#9E9E9E"
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                AppIcon { name: "schedule"; size: 14; color: appTheme.muted }
                Label { textFormat: Text.PlainText; text: card.client.lastActive || ""; font.pixelSize: 12; color: appTheme.muted }
                Item { Layout.fillWidth: true }
                AppIcon { name: "devices"; size: 14; color: appTheme.muted }
                Label { textFormat: Text.PlainText; text: card.client.peakDevices || ""; font.pixelSize: 12; color: appTheme.muted }
            }
            ClientUsageBar {
                Layout.fillWidth: true
                usage: card.client.usage || ({})
                barHeight: 8
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 0
            ToolButton {
                implicitWidth: 36
                implicitHeight: 36
                contentItem: AppIcon { name: "share"; size: 20; color: appTheme.brand }
                ToolTip.visible: hovered
                ToolTip.text: "Compartir"
                onClicked: card.share()
                Accessible.name: "Compartir acceso de " + (card.client.displayName || "")
                Accessible.onPressAction: clicked()
            }
            ToolButton {
                implicitWidth: 36
                implicitHeight: 36
                contentItem: AppIcon { name: "more_vert"; size: 20; color: Material.foreground }
                ToolTip.visible: hovered
                ToolTip.text: "Más"
                onClicked: card.more()
                Accessible.name: "Más acciones de " + (card.client.displayName || "")
                Accessible.onPressAction: clicked()
            }
        }
    }
    Accessible.name: (client.displayName || "") + ", " + (client.statusText || "")
                     + (client.isOnline ? ", en línea" : "")
    Accessible.onPressAction: clicked()
}
