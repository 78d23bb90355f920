import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The Account tab ("/account"): the signed-in user, the subscription, and the account's entries.
Page {
    id: screen
    property var route
    background: null
    header: ScreenHeader {
        title: qsTr("Account")
        actions: [
            ToolButton {
                contentItem: AppIcon { name: "refresh"; size: 24; color: Material.foreground }
                onClicked: controller.refresh()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Retry")
                Accessible.name: qsTr("Retry")
                Accessible.onPressAction: clicked()
            },
            ToolButton {
                objectName: "headerSignOut"
                contentItem: AppIcon { name: "logout"; size: 24; color: Material.foreground }
                // As in the settings: only an explicit "Log out" signs out.
                onClicked: signOutDialog.open()
                Accessible.name: qsTr("Sign out")
                Accessible.onPressAction: clicked()
            }
        ]
    }

    SubscriptionController {
        id: controller
        objectName: "subscriptionController"
        registry: services
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: Math.max(height + 1, column.implicitHeight + 48)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        // Pull to refresh: a drag released well past the top fetches again.
        onDragEnded: if (contentY < -72) controller.refresh()

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -height
            running: controller.refreshing
            visible: controller.refreshing || flick.contentY < -24
            Material.accent: appTheme.brand
        }

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 16

            // The user card.
            Pane {
                Layout.fillWidth: true
                padding: 16
                Material.elevation: 1
                Material.background: appTheme.surface
                RowLayout {
                    anchors.fill: parent
                    spacing: 16
                    Rectangle {
                        width: 56
                        height: 56
                        radius: 28
                        color: appTheme.brand
                        Label {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: controller.userInitial
                            color: "white"
                            font.pixelSize: 24
                            font.bold: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: controller.userEmail
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: controller.userRole
                            color: appTheme.muted
                        }
                    }
                }
            }

            // The subscription, its absence, or the wait for it.
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                visible: controller.cardState === SubscriptionController.Loading
                running: visible
                Material.accent: appTheme.brand
            }

            Pane {
                objectName: "noSubscriptionCard"
                Layout.fillWidth: true
                visible: controller.cardState === SubscriptionController.NoSubscription
                padding: 24
                Material.elevation: 1
                Material.background: appTheme.surface
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 12
                    AppIcon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "remove_moderator"
                        size: 48
                        color: appTheme.muted
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("No active subscription")
                        font.pixelSize: 18
                        font.bold: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Activate a plan or redeem a voucher to connect.")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: appTheme.muted
                    }
                    PrimaryButton {
                        Layout.fillWidth: true
                        text: qsTr("View plans")
                        onClicked: controller.open("/account/plans")
                    }
                }
            }

            Pane {
                id: subscriptionCard
                objectName: "subscriptionCard"
                Layout.fillWidth: true
                visible: controller.cardState === SubscriptionController.Subscription
                padding: 16
                Material.elevation: 1
                Material.background: appTheme.surface
                readonly property color statusColor: controller.active ? "#00C853" : "#E53935"
                ColumnLayout {
                    id: card
                    anchors.fill: parent
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        AppIcon {
                            name: "shield"
                            size: 28
                            color: subscriptionCard.statusColor
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: controller.planTitle
                            font.pixelSize: 18
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            radius: 12
                            implicitWidth: badge.implicitWidth + 20
                            implicitHeight: badge.implicitHeight + 8
                            color: Qt.rgba(subscriptionCard.statusColor.r, subscriptionCard.statusColor.g,
                                           subscriptionCard.statusColor.b, 0.15)
                            Label {
                                textFormat: Text.PlainText
                                id: badge
                                anchors.centerIn: parent
                                text: controller.statusText
                                color: subscriptionCard.statusColor
                                font.pixelSize: 12
                                font.bold: true
                            }
                        }
                    }
                    Repeater {
                        model: controller.details
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Label {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: modelData.label
                                color: appTheme.muted
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: modelData.value
                                font.weight: Font.Medium
                            }
                        }
                    }
                    PrimaryButton {
                        Layout.fillWidth: true
                        text: qsTr("Change plan")
                        onClicked: controller.open("/account/plans")
                    }
                }
            }

            // The account's entries.
            Pane {
                Layout.fillWidth: true
                padding: 0
                Material.elevation: 1
                Material.background: appTheme.surface
                Column {
                    width: parent.width
                    Repeater {
                        model: controller.menuEntries
                        ItemDelegate {
                            id: entry
                            focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
                            required property var modelData
                            width: parent.width
                            onClicked: controller.open(modelData.route)
                            Accessible.name: modelData.title
                            Accessible.description: modelData.subtitle
                            Accessible.onPressAction: clicked()
                            contentItem: RowLayout {
                                spacing: 16
                                AppIcon {
                                    name: entry.modelData.icon
                                    size: 24
                                    color: appTheme.brand
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: entry.modelData.title
                                        font.pixelSize: 15
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        visible: entry.modelData.subtitle !== ""
                                        text: entry.modelData.subtitle
                                        color: appTheme.muted
                                        font.pixelSize: 12
                                    }
                                }
                                AppIcon {
                                    name: "chevron_right"
                                    size: 24
                                    color: appTheme.muted
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: signOutDialog
        objectName: "signOutDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 360, 360)
        modal: true
        focus: true
        Overlay.modal: Rectangle { color: appTheme.scrim }
        title: qsTr("Log out")
        Label {
            width: parent.width
            text: "¿Seguro que quieres cerrar sesión?"
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                Accessible.onPressAction: clicked()
            }
            Button {
                objectName: "confirmSignOut"
                text: qsTr("Log out")
                flat: true
                Material.foreground: "#E53935"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                Accessible.onPressAction: clicked()
            }
        }
        onAccepted: controller.signOut()
    }
}
