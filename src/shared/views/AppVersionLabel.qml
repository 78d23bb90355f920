import QtQuick
import QtQuick.Controls

// "{prefix}{version} ({build number})" once the platform has told them; an empty 16-point gap until then.
Item {
    property string prefix: "v"
    readonly property var info: appPackage

    implicitWidth: line.implicitWidth
    implicitHeight: info ? line.implicitHeight : 16
    Label {
        textFormat: Text.PlainText
        id: line
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !!parent.info
        text: parent.info ? parent.prefix + parent.info.version + " (" + parent.info.buildNumber + ")" : ""
        color: "#757575"
        font.pixelSize: 11
        horizontalAlignment: Text.AlignHCenter
    }
}
