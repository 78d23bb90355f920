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
    // A dialog or sheet is open: its popup (and its dimming) lie on the overlay while shown.
    function popupShown() {
        const shown = Overlay.overlay ? Overlay.overlay.children : []
        for (let i = 0; i < shown.length; ++i) {
            if (shown[i].visible)
                return true
        }
        return false
    }

    // On a wide window the pages keep a readable width, centred.
    RouteStack {
        id: pages
        objectName: "pages"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 640)
        // Escape and Alt+Left go back from a sub-page, as its back arrow does: keys that the
        // focused control leaves alone come up to here. A dialog open on the page keeps them.
        focus: true
        Keys.onPressed: function(event) {
            const back = event.key === Qt.Key_Back || (event.key === Qt.Key_Escape && event.modifiers === Qt.NoModifier)
                         || (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier)
            if (!back || !services.appRouter.canPop || window.popupShown())
                return
            services.appRouter.pop()
            event.accepted = true
        }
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
