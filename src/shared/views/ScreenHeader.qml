import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The flat top bar with a centred title, a back button while something can be popped, and the
// screen's actions on the right.
ToolBar {
    id: bar
    property string title
    property bool showBack: services.appRouter.canPop
    property string backIcon: "arrow_back"
    property string backName: qsTr("Back")
    // Replaces popping the router when set.
    property var backAction: null
    // Buttons at the right end of the bar.
    property alias actions: actionRow.data

    Material.background: appTheme.background
    Material.elevation: 0
    ToolButton {
        visible: bar.showBack
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        contentItem: AppIcon { name: bar.backIcon; size: 24; color: Material.foreground }
        onClicked: bar.backAction ? bar.backAction() : services.appRouter.pop()
        Accessible.name: bar.backName
        Accessible.onPressAction: clicked()
    }
    Label {
        anchors.centerIn: parent
        text: bar.title
        textFormat: Text.PlainText
        font.pixelSize: 20
        font.weight: Font.Medium
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}
