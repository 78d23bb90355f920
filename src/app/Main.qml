import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    title: "LumoraVPN"
    width: 420
    height: 760
    visible: false

    Label {
        anchors.centerIn: parent
        text: "LumoraVPN"
    }
}
