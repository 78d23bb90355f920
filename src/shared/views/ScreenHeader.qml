import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The flat top bar with a centred title, and a back button while something can be popped.
ToolBar {
    id: bar
    property string title
    property bool showBack: services.appRouter.canPop

    Material.background: appTheme.background
    Material.elevation: 0
    ToolButton {
        visible: bar.showBack
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        contentItem: AppIcon { name: "arrow_back"; size: 24; color: Material.foreground }
        onClicked: services.appRouter.pop()
        Accessible.name: qsTr("Back")
        Accessible.onPressAction: clicked()
    }
    Label {
        anchors.centerIn: parent
        text: bar.title
        textFormat: Text.PlainText
        font.pixelSize: 20
        font.weight: Font.Medium
    }
}
