import QtQuick
import QtQuick.Controls

// The status of a client: its text in its colour on the same colour at 12 % opacity.
Rectangle {
    id: chip
    property string text
    property color tint: "#9E9E9E"

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
    Label {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: chip.tint
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}
