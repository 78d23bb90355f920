import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumora

// The server row: the connected server (or the backend's choice); leads to the server list while
// not connected.
AbstractButton {
    id: selector
    property string serverName
    // The country's display name; empty when no country is known.
    property string countryLabel
    property bool connected: false

    readonly property string title: serverName !== "" ? serverName : qsTr("Best server")
    readonly property string subtitle: countryLabel

    implicitHeight: 64
    hoverEnabled: !connected
    Accessible.role: Accessible.Button
    Accessible.name: subtitle !== "" ? title + ", " + subtitle : title
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 12
        color: appTheme.surface
        border.width: selector.visualFocus ? 2 : 1
        border.color: selector.visualFocus ? appTheme.brand
                    : selector.connected ? "#00C853" : (appTheme.dark ? "#616161" : "#E0E0E0")
    }
    contentItem: RowLayout {
        spacing: 12
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        AppIcon {
            name: "dns"
            size: 24
            color: selector.connected ? "#00C853" : "#1A73E8"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                objectName: "serverTitle"
                Layout.fillWidth: true
                text: selector.title
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                textFormat: Text.PlainText
                objectName: "serverSubtitle"
                Layout.fillWidth: true
                visible: selector.subtitle !== ""
                text: selector.subtitle
                color: appTheme.muted
                font.pixelSize: 12
            }
        }
        AppIcon {
            visible: !selector.connected
            name: "chevron_right"
            size: 20
            color: appTheme.muted
        }
    }
}
