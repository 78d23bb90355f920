import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A flat button outlined in brand blue. Its own outline replaces the style's focus highlight, so
// the outline thickens under keyboard focus.
Button {
    id: button

    implicitHeight: 52
    topInset: 0
    bottomInset: 0
    flat: true
    font.bold: true
    font.capitalization: Font.MixedCase
    Material.foreground: appTheme.brand
    background: Rectangle {
        radius: 8
        color: "transparent"
        border.color: appTheme.brand
        border.width: button.visualFocus ? 3 : 1
    }
    Accessible.name: text
    Accessible.onPressAction: clicked()
}
