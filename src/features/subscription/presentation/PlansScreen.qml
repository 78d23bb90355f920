import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The plans ("/account/plans"): one card per plan; "Select" opens the plan's checkout page in the
// browser.
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader { title: qsTr("Plans") }

    PlansController {
        id: controller
        objectName: "plansController"
        registry: services
        onErrorOccurred: function(message) { screen.ApplicationWindow.window.showErrorSnackBar(message) }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.state === PlansController.Loading
        running: visible
        Material.accent: appTheme.brand
    }

    Label {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: parent.width - 48
        visible: controller.state === PlansController.Error
        text: controller.errorText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    ListView {
        anchors.fill: parent
        visible: controller.state === PlansController.Data
        model: controller.plans
        spacing: 16
        topMargin: 16
        bottomMargin: 16
        clip: true
        delegate: Pane {
            id: card
            required property var modelData
            x: 16
            width: ListView.view.width - 32
            padding: 20
            Material.elevation: 1
            Material.background: appTheme.surface
            background: Rectangle {
                radius: 12
                color: appTheme.surface
                border.width: card.modelData.popular ? 2 : 1
                border.color: card.modelData.popular ? "#1A73E8" : Qt.rgba(0.5, 0.5, 0.5, 0.25)
            }
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 10
                RowLayout {
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        text: card.modelData.name
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Rectangle {
                        visible: card.modelData.popular
                        radius: 10
                        color: "#1A73E8"
                        implicitWidth: popular.implicitWidth + 16
                        implicitHeight: popular.implicitHeight + 6
                        Label {
                            id: popular
                            anchors.centerIn: parent
                            text: "Popular"
                            color: "white"
                            font.pixelSize: 11
                            font.bold: true
                        }
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    text: card.modelData.price
                    font.pixelSize: 26
                    font.bold: true
                    color: appTheme.brand
                }
                Repeater {
                    model: card.modelData.lines
                    RowLayout {
                        required property string modelData
                        spacing: 8
                        AppIcon {
                            name: "check"
                            size: 18
                            color: appTheme.success
                        }
                        Label { textFormat: Text.PlainText; text: modelData }
                    }
                }
                PrimaryButton {
                    objectName: "selectPlan"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: card.modelData.popular
                    text: qsTr("Select")
                    onClicked: controller.select(card.modelData.id)
                    Accessible.name: qsTr("Select %1").arg(card.modelData.name)
                }
                OutlinedButton {
                    objectName: "selectPlan"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: !card.modelData.popular
                    text: qsTr("Select")
                    onClicked: controller.select(card.modelData.id)
                    Accessible.name: qsTr("Select %1").arg(card.modelData.name)
                }
            }
        }
    }
}
