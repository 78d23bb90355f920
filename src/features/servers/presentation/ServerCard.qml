import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// One server: flag, name (with "PRO"), city, latency, state and load. Only online servers react.
ItemDelegate {
    id: card
    focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
    required property var modelData
    readonly property var server: modelData
    signal tapped()

    enabled: server.online
    padding: 12
    background: Rectangle {
        radius: 12
        color: appTheme.surface
        border.color: card.visualFocus ? appTheme.brand : Qt.rgba(0.5, 0.5, 0.5, 0.2)
        border.width: card.visualFocus ? 2 : 1
    }
    onClicked: card.tapped()
    Accessible.name: server.name + ", " + server.city + ", "
                     + (server.online ? qsTr("Online") + ", " + qsTr("load %1").arg(server.load) : qsTr("Offline"))
    Accessible.onPressAction: clicked()

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 8
            color: Qt.rgba(appTheme.brand.r, appTheme.brand.g, appTheme.brand.b, 0.1)
            Label {
                textFormat: Text.PlainText
                anchors.fill: parent
                anchors.margins: 4
                text: card.server.flag
                font.pixelSize: 22
                fontSizeMode: Text.Fit
                minimumPixelSize: 8
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    textFormat: Text.PlainText
                    Layout.maximumWidth: card.availableWidth - 170
                    text: card.server.name
                    font.weight: Font.DemiBold
                    font.pixelSize: 15
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: card.server.premium
                    implicitWidth: pro.implicitWidth + 8
                    implicitHeight: pro.implicitHeight + 2
                    radius: 4
                    color: Qt.rgba(1, 0.76, 0.03, 0.2)
                    Label {
                        id: pro
                        anchors.centerIn: parent
                        text: "PRO"
                        color: "#FFA000"
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
                Item { Layout.fillWidth: true }
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.server.city
                color: appTheme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
        ColumnLayout {
            spacing: 2
            Label {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignRight
                visible: card.server.latency !== ""
                text: card.server.latency
                color: appTheme.muted
                font.pixelSize: 12
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 6
                Rectangle {
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: card.server.online ? "#4CAF50" : "#9E9E9E"
                    Rectangle {
                        visible: card.server.online
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        radius: 7
                        color: Qt.rgba(0.30, 0.69, 0.31, 0.3)
                        z: -1
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    text: card.server.online ? qsTr("Online") : qsTr("Offline")
                    font.pixelSize: 12
                    color: card.server.online ? "#4CAF50" : appTheme.muted
                }
            }
            Label {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignRight
                visible: card.server.online
                text: card.server.load
                color: card.server.loadColor
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
}
