import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// Replaces every page while an update is required. Its texts are the same in both languages and
// nothing leads away from it.
Page {
    id: screen
    readonly property var info: updateGate.info

    focus: true
    // No way back: swallow the back and escape keys.
    Keys.onPressed: function(event) { event.accepted = true }
    Keys.onReleased: function(event) { event.accepted = true }
    background: Rectangle { color: appTheme.background }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 16

        Item { Layout.fillHeight: true }
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "system_update"
            size: 80
            color: appTheme.brand
        }
        Label {
            Layout.fillWidth: true
            text: "Actualización requerida"
            font.pixelSize: 24
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: "Hay una nueva versión de LumoraVPN (" + screen.info.latest.latestVersion
                  + "). Debes actualizar para seguir usando la app."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            visible: screen.info.latest.notes !== ""
            text: screen.info.latest.notes
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: appTheme.muted
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: "Actualizar ahora"
            onClicked: updateGate.openDownload()
        }
        Item { Layout.fillHeight: true }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Versión actual: " + screen.info.currentVersion
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: appTheme.muted
        }
    }
}
