import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumora

// The management tab ("/manage"): totals of the manager's scope, the searchable client list, and
// client creation.
Page {
    id: screen
    objectName: "managementScreen"
    property var route
    readonly property var window: ApplicationWindow.window
    readonly property var registry: services
    background: null

    header: ScreenHeader {
        title: controller.title
        actions: ToolButton {
            contentItem: AppIcon { name: "refresh"; size: 24; color: Material.foreground }
            onClicked: controller.refresh()
            Accessible.name: "Actualizar"
            Accessible.onPressAction: clicked()
        }
    }

    ManagementScreenController {
        id: controller
        services: screen.registry
        onInvitationRequested: function(planName, voucherCode, durationDays) {
            screen.openShare(planName, voucherCode, durationDays)
        }
    }

    Component { id: createSheet; CreateClientSheet {} }
    Component { id: shareSheet; ShareAccessSheet {} }
    Component { id: actionsSheet; ClientActionsSheet {} }

    function openCreate() {
        const sheet = createSheet.createObject(window.contentItem, { host: window })
        sheet.controller.services = services
        sheet.finished.connect(function(result) { controller.finishCreate(result) })
        sheet.open()
        return sheet
    }
    function openShare(planName, voucherCode, durationDays) {
        const sheet = shareSheet.createObject(window.contentItem, { host: window })
        sheet.controller.services = services
        sheet.controller.planName = planName
        sheet.controller.voucherCode = voucherCode
        sheet.controller.durationDays = durationDays
        sheet.open()
        return sheet
    }
    function openActions(record) {
        const sheet = actionsSheet.createObject(window.contentItem, { host: window })
        controller.prepareActions(sheet.controller, record)
        sheet.shareRequested.connect(function(planName) { screen.openShare(planName, null, null) })
        sheet.open()
        return sheet
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.status === AsyncValue.Loading
        running: visible
        Material.accent: appTheme.brand
    }

    ErrorView {
        anchors.fill: parent
        visible: controller.status === AsyncValue.Error
        message: controller.errorMessage
        onRetry: controller.refresh()
    }

    // A flickable column rather than a list view: a list view gives its current item the focus
    // whenever its model changes, which every filter result does, and took it from the search
    // field mid-word.
    Flickable {
        id: list
        objectName: "clientList"
        readonly property int count: clientCards.count
        anchors.fill: parent
        visible: controller.status === AsyncValue.Data
        clip: true
        contentHeight: listContent.height + 88
        // Pull-to-refresh: the list fetches again; the pull ends at once. Measured from where the
        // list rests.
        readonly property real pull: originY - topMargin - contentY
        onDragEnded: if (pull > 72) controller.refresh()

        Column {
            id: listContent
            width: list.width
            spacing: 10
            Column {
                width: list.width
                topPadding: 4
                bottomPadding: 12
                spacing: 12
                Label {
                    textFormat: Text.PlainText
                    objectName: "scopeCaption"
                    visible: controller.showsScope
                    x: 16
                    width: parent.width - 32
                    text: controller.scopeLabel
                    color: appTheme.brand
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    x: 16
                    width: parent.width - 32
                    spacing: 10
                    Repeater {
                        model: controller.tiles
                        Rectangle {
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: tileColumn.implicitHeight + 24
                            radius: 12
                            color: appTheme.surface
                            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
                            Column {
                                id: tileColumn
                                anchors.centerIn: parent
                                spacing: 4
                                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: modelData.icon; size: 22; color: appTheme.brand }
                                Label { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: modelData.value; font.pixelSize: 18; font.bold: true }
                                Label { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: modelData.caption; font.pixelSize: 11; color: appTheme.muted }
                            }
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.caption + ": " + modelData.value
                        }
                    }
                }
                TextField {
                    id: search
                    objectName: "clientSearch"
                    x: 16
                    width: parent.width - 32
                    leftPadding: 44
                    placeholderText: "Buscar cliente…"
                    text: controller.searchText
                    // Any change, typed or set by a screen reader, is the search.
                    onTextChanged: if (text !== controller.searchText) controller.searchText = text
                    Accessible.name: "Buscar cliente…"
                    AppIcon {
                        name: "search"
                        size: 22
                        color: Material.secondaryTextColor
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    visible: list.count === 0
                    x: 16
                    width: parent.width - 32
                    topPadding: 48
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.emptyText
                    color: appTheme.muted
                    wrapMode: Text.Wrap
                }
            }

            Repeater {
                id: clientCards
                model: controller.clients
                delegate: ManagedClientCard {
                    required property var modelData
                    x: 16
                    width: list.width - 32
                    client: modelData
                    onClicked: controller.openClient(modelData.id)
                    onShare: screen.openShare(modelData.planNameValue, null, null)
                    onMore: screen.openActions(modelData.record)
                }
            }
        }
    }

    RoundButton {
        id: createButton
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        implicitHeight: 56
        radius: 16
        Material.background: appTheme.brand
        contentItem: Row {
            spacing: 8
            leftPadding: 8
            rightPadding: 8
            AppIcon { name: "add"; size: 22; color: "white"; anchors.verticalCenter: parent.verticalCenter }
            Label { text: "Crear"; color: "white"; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
        }
        onClicked: screen.openCreate()
        Accessible.name: "Crear"
        Accessible.onPressAction: clicked()
    }
}
