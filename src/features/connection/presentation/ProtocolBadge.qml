import QtQuick
import QtQuick.Controls
import Lumora

// The chip naming the protocol in use; opens the protocol selector while connected with more than
// one transport to choose from. A plain item rather than a button: a control would announce an
// inert chip as a disabled button whatever role it is given.
Item {
    id: badge
    property string protocol
    property bool pinned: false
    property bool interactive: false
    readonly property string text: look.label
    signal clicked()

    ProtocolLook {
        id: protocolLook
        protocol: badge.protocol
    }
    readonly property var look: ({ label: protocolLook.label, color: protocolLook.color, icon: protocolLook.icon })

    enabled: interactive
    activeFocusOnTab: interactive
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 32
    Accessible.role: interactive ? Accessible.Button : Accessible.StaticText
    Accessible.name: look.label + (pinned ? " (fijado)" : "")
    Accessible.description: interactive ? "Cambiar protocolo" : ""
    Accessible.focusable: interactive
    Accessible.onPressAction: if (interactive) clicked()
    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    TapHandler {
        onTapped: badge.clicked()
    }
    // The tint lies on a pale ground in both themes: the protocol colours are dark.
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: appTheme.paleChipSurface
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.alpha(badge.look.color, 0.15)
        border.color: badge.activeFocus ? appTheme.brand : Qt.alpha(badge.look.color, 0.3)
        border.width: badge.activeFocus ? 2 : 1
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: badge.look.icon; size: 16; color: badge.look.color }
        Label {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: badge.look.label
            color: badge.look.color
            font.pixelSize: 13
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
        AppIcon {
            objectName: "pinIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.pinned
            name: "push_pin"
            size: 14
            color: badge.look.color
        }
        AppIcon {
            objectName: "expandArrow"
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.interactive
            name: "expand_more"
            size: 16
            color: badge.look.color
        }
    }
}
