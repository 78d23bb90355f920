import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Lumora

// The settings tab ("/settings"): language, appearance, VPN and transport options, information
// and sign-out.
Page {
    id: screen
    property var route
    readonly property var registry: services

    title: qsTr("Settings")
    background: null
    header: ScreenHeader { title: qsTr("Settings") }

    SettingsController {
        id: controller
        objectName: "settingsController"
        services: screen.registry
        onLogsExported: function(saved, detail) {
            const window = screen.ApplicationWindow.window
            if (!window)
                return
            if (saved)
                window.showSuccessSnackBar(qsTr("Logs saved to %1").arg(detail))
            else
                window.showErrorSnackBar(qsTr("The logs could not be saved: %1").arg(detail))
        }
    }

    FileDialog {
        id: exportDialog
        objectName: "exportLogsDialog"
        title: qsTr("Export logs")
        fileMode: FileDialog.SaveFile
        defaultSuffix: "txt"
        nameFilters: [qsTr("Text files (*.txt)")]
        onAccepted: controller.exportLogs(selectedFile)
    }

    component SectionHeader: Label {
        Layout.topMargin: 16
        Layout.leftMargin: 4
        color: "#9E9E9E"
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight
        radius: 12
        color: appTheme.surface
        border.color: appTheme.dark ? "#424242" : "#E0E0E0"
        ColumnLayout {
            id: cardColumn
            width: parent.width
            spacing: 0
        }
    }
    // A switch row with a title and a subtitle, named for screen readers by its title.
    component SettingSwitch: SwitchDelegate {
        id: row
        focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
        property string subtitle
        property string iconName
        Layout.fillWidth: true
        Accessible.name: text
        // Over AT-SPI the row is a list item without a checkable state: say it in words too.
        Accessible.description: (checked ? qsTr("On") : qsTr("Off")) + ". " + subtitle
        Accessible.checkable: true
        Accessible.checked: checked
        Accessible.onPressAction: toggle()
        contentItem: RowLayout {
            spacing: 12
            AppIcon { visible: row.iconName !== ""; name: row.iconName; size: 22; color: appTheme.brand }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.rightMargin: row.indicator.width
                spacing: 0
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.text; wrapMode: Text.WordWrap }
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.subtitle; color: appTheme.muted; font.pixelSize: 12; wrapMode: Text.WordWrap }
            }
        }
    }
    // A tappable row with a title, an optional subtitle and a trailing icon.
    component SettingEntry: ItemDelegate {
        id: entry
        focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
        property string subtitle
        property string iconName
        property string trailingIcon: "chevron_right"
        property color titleColor: Material.foreground
        Layout.fillWidth: true
        Accessible.name: text
        Accessible.description: subtitle
        Accessible.onPressAction: clicked()
        contentItem: RowLayout {
            spacing: 12
            AppIcon { visible: entry.iconName !== ""; name: entry.iconName; size: 22; color: entry.titleColor === Material.foreground ? appTheme.brand : entry.titleColor }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: entry.text; color: entry.titleColor; wrapMode: Text.WordWrap }
                Label { objectName: "subtitle"; textFormat: Text.PlainText; Layout.fillWidth: true; visible: entry.subtitle !== ""; text: entry.subtitle; color: appTheme.muted; font.pixelSize: 12; wrapMode: Text.WordWrap }
            }
            AppIcon { objectName: "trailingIcon"; visible: entry.trailingIcon !== ""; name: entry.trailingIcon; size: 18; color: appTheme.muted }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        ColumnLayout {
            id: column
            x: 16
            y: 8
            width: parent.width - 32
            spacing: 6

            SectionHeader { text: "General" }
            Card {
                // LanguageSelector
                SettingEntry {
                    id: languageEntry
                    objectName: "languageSelector"
                    property bool open: false
                    text: qsTr("Language")
                    iconName: "language"
                    subtitle: controller.languageLabel(services.locale.language)
                    trailingIcon: open ? "expand_less" : "expand_more"
                    onClicked: open = !open
                }
                Repeater {
                    model: languageEntry.open ? [{ code: "es", label: "Español" }, { code: "en", label: "English" }] : []
                    delegate: RadioDelegate {
                        id: choice
                        focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
                        // Checked by what is in use, never by the press itself (which would end the
                        // binding), and not grouped with the other list of the card.
                        checkable: false
                        autoExclusive: false
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.leftMargin: 32
                        text: modelData.label
                        contentItem: Label {
                            rightPadding: choice.indicator.width + choice.spacing
                            text: choice.text
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                        checked: services.locale.language === modelData.code
                        onClicked: services.locale.setLocale(modelData.code)
                        Accessible.name: text
                        Accessible.onPressAction: clicked()
                    }
                }
                // AppearanceSelector
                SettingEntry {
                    id: appearanceEntry
                    objectName: "appearanceSelector"
                    property bool open: false
                    readonly property var modes: [
                        { mode: "system", label: qsTr("System") },
                        { mode: "light", label: qsTr("Light") },
                        { mode: "dark", label: qsTr("Dark") }
                    ]
                    text: qsTr("Appearance")
                    iconName: "palette"
                    subtitle: {
                        for (const m of modes)
                            if (m.mode === services.themeMode.mode)
                                return m.label
                        return modes[0].label
                    }
                    trailingIcon: open ? "expand_less" : "expand_more"
                    onClicked: open = !open
                }
                Repeater {
                    model: appearanceEntry.open ? appearanceEntry.modes : []
                    delegate: RadioDelegate {
                        id: modeChoice
                        focusPolicy: Qt.StrongFocus // delegates take no keyboard focus unless asked
                        // Checked by what is in use, never by the press itself (which would end the
                        // binding), and not grouped with the other list of the card.
                        checkable: false
                        autoExclusive: false
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.leftMargin: 32
                        text: modelData.label
                        contentItem: Label {
                            rightPadding: modeChoice.indicator.width + modeChoice.spacing
                            text: modeChoice.text
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                        checked: services.themeMode.mode === modelData.mode
                        onClicked: services.themeMode.setThemeMode(modelData.mode)
                        Accessible.name: text
                        Accessible.onPressAction: clicked()
                    }
                }
            }

            SectionHeader { text: "VPN" }
            Card {
                SettingSwitch {
                    objectName: "killSwitchToggle"
                    text: "Kill Switch"
                    subtitle: qsTr("Block internet if the VPN disconnects")
                    iconName: "block"
                    checked: controller.killSwitch
                    onToggled: controller.killSwitch = checked
                }
                SettingSwitch {
                    objectName: "allowLocalNetworkToggle"
                    text: qsTr("Allow local network")
                    subtitle: qsTr("Printers and shared folders on a private network stay reachable outside the VPN")
                    iconName: "router"
                    checked: controller.allowLocalNetwork
                    onToggled: controller.allowLocalNetwork = checked
                }
                SettingSwitch {
                    objectName: "autoConnectToggle"
                    text: qsTr("Auto-connect")
                    subtitle: qsTr("Auto-connect on untrusted WiFi networks")
                    iconName: "wifi"
                    checked: controller.autoConnect
                    onToggled: controller.autoConnect = checked
                }
                SettingEntry {
                    objectName: "splitTunnelConfig"
                    text: qsTr("Split Tunnel")
                    iconName: "call_split"
                    subtitle: controller.splitTunnelCount > 0 ? qsTr("%1 app(s) excluded").arg(controller.splitTunnelCount)
                                                              : qsTr("All apps use the VPN")
                    onClicked: splitTunnelDialog.open()
                }
            }

            SectionHeader { text: "Transport" }
            Card {
                SettingSwitch {
                    objectName: "autoUpgradeSwitch"
                    text: "Auto-upgrade transport"
                    subtitle: "Automatically try a faster transport when available"
                    checked: controller.autoUpgradeTransport
                    onToggled: controller.autoUpgradeTransport = checked
                }
                SettingSwitch {
                    objectName: "transportDetailsSwitch"
                    text: "Show transport details"
                    subtitle: "Display the active transport badge on the connect screen"
                    checked: controller.showTransportDetails
                    onToggled: controller.showTransportDetails = checked
                }
                Label {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    text: "LumoraVPN tries transports in priority order: WireGuard (fastest) > AmneziaWG (obfuscated) > TLS Tunnel > Xray (CDN-fronted). If a transport fails, the next one is tried automatically."
                    wrapMode: Text.WordWrap
                    color: appTheme.muted
                    font.pixelSize: 12
                }
            }

            SectionHeader { text: qsTr("Information") }
            Card {
                SettingEntry {
                    text: qsTr("Version")
                    iconName: "info"
                    trailingIcon: ""
                    subtitle: appPackage ? appPackage.version + " (" + appPackage.buildNumber + ")" : ""
                }
                SettingEntry {
                    text: qsTr("Terms of Service")
                    iconName: "description"
                    trailingIcon: "open_in_new"
                }
                SettingEntry {
                    text: qsTr("Privacy Policy")
                    subtitle: qsTr("Verified No-Log Policy")
                    iconName: "privacy_tip"
                    trailingIcon: "open_in_new"
                }
                SettingEntry {
                    objectName: "exportLogsEntry"
                    text: qsTr("Export logs")
                    subtitle: qsTr("Save the app's logs and a system summary to send to support")
                    iconName: "bug_report"
                    onClicked: {
                        exportDialog.selectedFile = controller.suggestedLogExport()
                        exportDialog.open()
                    }
                }
            }

            SectionHeader { text: qsTr("Account") }
            Card {
                SettingEntry {
                    objectName: "logoutEntry"
                    text: qsTr("Log out")
                    iconName: "logout"
                    trailingIcon: ""
                    titleColor: "#E53935"
                    onClicked: logoutDialog.open()
                }
            }
        }
    }

    Dialog {
        id: splitTunnelDialog
        objectName: "splitTunnelDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        modal: true
        Overlay.modal: Rectangle { color: appTheme.scrim }
        title: qsTr("Split Tunnel")
        Label {
            width: parent.width
            text: qsTr("Excluded apps will not go through the VPN. This is useful for banking or local streaming apps.\n\nFull configuration coming soon.")
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Got it")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                Accessible.onPressAction: clicked()
            }
        }
    }

    // _confirmLogout: only an explicit "Log out" signs out.
    Dialog {
        id: logoutDialog
        objectName: "logoutDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        modal: true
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
                text: qsTr("Log out")
                flat: true
                Material.foreground: "#E53935"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                Accessible.onPressAction: clicked()
            }
        }
        onAccepted: controller.logout()
    }
}
