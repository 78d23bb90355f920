import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The brand-blue, full-width, 52-point primary button.
Button {
    id: button
    property bool busy: false

    implicitHeight: 52
    Material.background: appTheme.brand
    Material.foreground: "white"
    font.bold: true
    font.capitalization: Font.MixedCase
    topInset: 0
    bottomInset: 0
    contentItem: Item {
        implicitHeight: label.implicitHeight
        implicitWidth: label.implicitWidth
        Label {
            textFormat: Text.PlainText
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            font: button.font
            color: "white"
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: visible
            width: 24
            height: 24
            Material.accent: "white"
        }
    }
    // Keyboard focus: a ring outside the button, dark on the light theme and light on the dark
    // one (the style's own highlight barely shows on brand blue).
    Rectangle {
        objectName: "focusRing"
        visible: button.visualFocus
        anchors.fill: parent
        anchors.margins: -4
        radius: 8
        color: "transparent"
        border.width: 3
        border.color: appTheme.dark ? "white" : "#0D2A57"
    }
    Accessible.name: text
    Accessible.onPressAction: clicked()
}
