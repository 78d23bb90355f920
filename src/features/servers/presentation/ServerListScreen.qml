import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The servers tab ("/servers"): servers grouped by country; a tap picks one for the next connect.
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader {
        title: qsTr("Servers")
        ToolButton {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: AppIcon { name: "refresh"; size: 24; color: Material.foreground }
            onClicked: controller.refresh()
            Accessible.name: qsTr("Refresh")
            Accessible.onPressAction: clicked()
        }
    }

    ServerListController {
        id: controller
        registry: services
        onPicked: function(message) { screen.ApplicationWindow.window.showSuccessSnackBar(message) }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.status === AsyncValue.Loading
        running: visible
    }

    ErrorView {
        anchors.fill: parent
        visible: controller.status === AsyncValue.Error
        message: controller.errorMessage
        onRetry: controller.refresh()
    }

    Label {
        anchors.centerIn: parent
        visible: controller.status === AsyncValue.Data && controller.empty
        text: qsTr("No servers available")
        color: appTheme.muted
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: controller.status === AsyncValue.Data && !controller.empty
        model: controller.groups
        clip: true
        topMargin: 8
        bottomMargin: 16
        delegate: Column {
            id: group
            required property var modelData
            required property int index
            width: list.width
            spacing: 8
            topPadding: index === 0 ? 0 : 16
            Label {
                textFormat: Text.PlainText
                x: 16
                text: group.modelData.countryName
                font.bold: true
                font.pixelSize: 16
            }
            Repeater {
                model: group.modelData.servers
                ServerCard {
                    x: 16
                    width: list.width - 32
                    onTapped: controller.select(server.id)
                }
            }
        }
    }
}
