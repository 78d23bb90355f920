import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lumora

// The root view: the theme, the router's pages, and the forced-update gate over every page.
ApplicationWindow {
    id: window
    title: "LumoraVPN"
    width: 420
    height: 760
    visible: false

    Material.theme: appTheme.dark ? Material.Dark : Material.Light
    Material.primary: appTheme.brand
    Material.accent: appTheme.brand
    color: appTheme.background
    Behavior on color { ColorAnimation { duration: 200 } }
    font.family: appTheme.fontFamily !== "" ? appTheme.fontFamily : Qt.application.font.family

    function showSnackBar(message, isError) { snackBars.show(message, isError ? "error" : "normal") }
    function showErrorSnackBar(message) { snackBars.show(message, "error") }
    function showSuccessSnackBar(message) { snackBars.show(message, "success") }

    // On a wide window the pages keep a readable width, centred.
    RouteStack {
        id: pages
        objectName: "pages"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 640)
        visible: !updateGate.required
        enabled: visible
        pages: services.appRouter.pages
        // By address, so that a start on the sign-in screen does not load the shell.
        shellSource: "qrc:/qt/qml/Lumora/shared/views/MainShell.qml"
    }

    Loader {
        anchors.fill: parent
        active: updateGate.required
        focus: active
        source: active ? "qrc:/qt/qml/Lumora/features/update/presentation/ForcedUpdateScreen.qml" : ""
    }

    // Escape and Alt+Left go back from a sub-page, as its back arrow does (an open dialog takes
    // Escape first).
    Shortcut {
        sequences: ["Esc", "Alt+Left", StandardKey.Back]
        enabled: services.appRouter.canPop && !updateGate.required
        onActivated: services.appRouter.pop()
    }

    Connections {
        target: services.authNotifier
        // Sign-out always ends signed out; the user must know when the keyring kept something.
        function onSignOutIncomplete(message) { window.showErrorSnackBar(message) }
        // Said once: what the screens of the ended session were still saying goes with them.
        function onSessionExpired(message) {
            snackBars.dismiss()
            window.showErrorSnackBar(message)
        }
    }

    SnackBarHost {
        id: snackBars
        objectName: "snackBars"
    }
}
