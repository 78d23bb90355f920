import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A client's data use: the bar in its colour, then "{used} / {cap}" and the warning label.
ColumnLayout {
    id: bar
    // ClientUsageBarModel as a map: color, fraction, warning, line, lineColoured, label.
    property var usage: ({})
    property real barHeight: 8

    spacing: 4

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: bar.barHeight
        radius: bar.barHeight / 2
        color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
        Rectangle {
            width: parent.width * (bar.usage.fraction || 0)
            height: parent.height
            radius: parent.radius
            color: bar.usage.color || "transparent"
        }
        Accessible.role: Accessible.ProgressBar
        Accessible.name: bar.usage.line || ""
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Label {
            textFormat: Text.PlainText
            text: bar.usage.line || ""
            font.pixelSize: 12
            font.weight: bar.usage.warning ? Font.DemiBold : Font.Normal
            color: bar.usage.lineColoured ? bar.usage.color : "#9E9E9E"
        }
        Label {
            textFormat: Text.PlainText
            visible: !!bar.usage.warning
            text: bar.usage.label || ""
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: bar.usage.color || "#9E9E9E"
        }
        Item { Layout.fillWidth: true }
    }
}
