import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Stands in for a screen that a later feature provides.
Page {
    id: page
    property var route: ({})
    readonly property string routeTitle: qsTranslate("RouteTitles", route.title || "")

    title: routeTitle
    background: null
    header: ScreenHeader { title: page.routeTitle }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "construction"
            size: 48
            color: appTheme.brand
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: page.routeTitle
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("This screen is not available yet.")
            color: appTheme.muted
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: page.route.location || ""
            textFormat: Text.PlainText
            color: appTheme.muted
            font.pixelSize: 11
        }
    }
}
