import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A failed load: the error's message (shown as it came) and a retry button.
Item {
    id: root
    property string message
    signal retry()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 16
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "error_outline"
            size: 64
            color: appTheme.invalid
        }
        Label {
            Layout.fillWidth: true
            text: root.message
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Retry")
            icon.source: ""
            leftPadding: 16
            contentItem: Row {
                spacing: 8
                AppIcon { name: "refresh"; size: 18; color: appTheme.brand; anchors.verticalCenter: parent.verticalCenter }
                Label { text: qsTr("Retry"); color: appTheme.brand; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
            }
            flat: true
            onClicked: root.retry()
            Accessible.name: qsTr("Retry")
            Accessible.onPressAction: clicked()
        }
    }
}
