import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A labelled text field with a leading icon, the red outline while its content is invalid and a
// 2-point brand-blue outline while focused. `errorText` comes from the screen's controller.
ColumnLayout {
    id: root
    property alias text: field.text
    property alias field: field
    property string label
    property string iconName
    property string errorText
    property bool secret: false
    property alias trailing: trailingSlot.data
    signal accepted()

    spacing: 4

    Label {
        textFormat: Text.PlainText
        text: root.label
        font.pixelSize: 12
        color: root.errorText !== "" ? appTheme.invalid : (field.activeFocus ? appTheme.brand : Material.secondaryTextColor)
    }
    TextField {
        id: field
        Layout.fillWidth: true
        leftPadding: root.iconName !== "" ? 44 : 12
        rightPadding: trailingSlot.children.length > 0 ? 44 : 12
        topPadding: 14
        bottomPadding: 14
        echoMode: root.secret ? TextInput.Password : TextInput.Normal
        Accessible.name: root.label
        // Qt 6.4 drops the name of a password-echo field, so screen readers read its description;
        // and the field resets that description to its placeholder once a reader connects. An
        // invisible placeholder therefore carries the label of hidden fields; a hint a screen
        // sets shows as usual.
        placeholderText: root.secret ? root.label : ""
        placeholderTextColor: root.secret && placeholderText === root.label ? "transparent" : Material.hintTextColor
        Accessible.description: !root.secret ? root.errorText
                              : root.errorText !== "" ? root.label + ": " + root.errorText : root.label
        onAccepted: root.accepted()
        background: Rectangle {
            implicitHeight: 52
            radius: 8
            color: "transparent"
            border.color: root.errorText !== "" ? appTheme.invalid : (field.activeFocus ? appTheme.brand : Material.hintTextColor)
            border.width: field.activeFocus ? 2 : 1
        }
        AppIcon {
            visible: root.iconName !== ""
            name: root.iconName
            size: 22
            color: Material.secondaryTextColor
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            id: trailingSlot
            width: 40
            height: 40
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Label {
        visible: root.errorText !== ""
        text: root.errorText
        textFormat: Text.PlainText
        color: appTheme.invalid
        font.pixelSize: 12
        Layout.leftMargin: 12
    }
}
