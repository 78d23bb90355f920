import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The period's use as a circular gauge with the used amount below it.
ColumnLayout {
    id: meter
    property real percent: 0
    property string percentText
    property color meterColor
    property string usageLine
    property bool willHitCap: false

    spacing: 12
    onPercentChanged: gauge.requestPaint()
    onMeterColorChanged: gauge.requestPaint()

    Item {
        objectName: "usageGauge"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 160
        implicitHeight: 160
        // A progress bar to screen readers. Qt 6.4 gives progress bars no value interface, so the
        // name says the value ("42% usado").
        Accessible.description: meter.usageLine
        Canvas {
            id: gauge
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                const stroke = 12
                const radius = (width - stroke) / 2
                ctx.reset()
                ctx.lineWidth = stroke
                ctx.lineCap = "round"
                ctx.strokeStyle = Qt.rgba(0.5, 0.5, 0.5, 0.25)
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, radius, 0, 2 * Math.PI)
                ctx.stroke()
                if (meter.percent > 0) {
                    ctx.strokeStyle = meter.meterColor
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, radius, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * meter.percent / 100)
                    ctx.stroke()
                }
            }
        }
        Column {
            anchors.centerIn: parent
            Label {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: meter.percentText
                color: meter.meterColor
                font.pixelSize: 32
                font.bold: true
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "usado"
                color: appTheme.muted
            }
        }
        Accessible.role: Accessible.ProgressBar
        Accessible.name: meter.percentText + " usado"
    }
    Label {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        text: meter.usageLine
        font.pixelSize: 16
        font.weight: Font.Medium
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        visible: meter.willHitCap
        text: "Proyección: superarás el límite este mes"
        color: "#FF9800"
    }
}
