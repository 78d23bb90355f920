import QtQuick

// A Material icon by name; plain symbols stand in when the icon font is missing. The installed
// font has mostly filled shapes: `outlined` draws the shape's outline in `color`, its inside in
// `background`.
Text {
    textFormat: Text.PlainText
    id: icon
    property string name
    property real size: 24
    property bool outlined: false
    property color background: "transparent"

    readonly property var codepoints: ({
        "shield": "\ue9e0", "dns": "\ue875", "person": "\ue7fd", "person_outline": "\ue7ff",
        "settings": "\ue8b8", "admin_panel_settings": "\uef3d", "email": "\ue0be", "mail_outline": "\ue0e1",
        "lock": "\ue897", "lock_outline": "\ue899", "visibility": "\ue8f4", "visibility_off": "\ue8f5",
        "card_giftcard": "\ue8f6", "system_update": "\ue62a", "lock_reset": "\ueade",
        "mark_email_read": "\uf18c", "error": "\ue000", "error_outline": "\ue001", "refresh": "\ue5d5",
        "check_circle": "\ue86c", "arrow_back": "\ue5c4", "construction": "\uea3c",
        "add": "\ue145", "search": "\ue8b6", "vpn_key": "\ue0da", "schedule": "\ue8b5",
        "share": "\ue80d", "more_vert": "\ue5d4", "tune": "\ue429", "edit": "\ue3c9", "data_usage": "\ue1af",
        "people": "\ue7fb", "wifi": "\ue63e", "content_copy": "\ue14d", "block": "\ue14b", "event": "\ue878",
        "card_membership": "\ue8f7", "history": "\ue889",
        "power_settings_new": "\ue8ac", "sync": "\ue627", "lock_open": "\ue898", "route": "\ueacd",
        "sync_disabled": "\ue628", "push_pin": "\uf10d", "expand_more": "\ue5cf",
        "expand_less": "\ue5ce", "chevron_right": "\ue5cc", "star": "\ue838", "signal_cellular_alt": "\ue202",
        "warning": "\ue002", "arrow_downward": "\ue5db", "arrow_upward": "\ue5d8", "timer": "\ue425",
        "open_in_new": "\ue89e", "language": "\ue894", "palette": "\ue40a", "block": "\ue14b",
        "wifi": "\ue63e", "call_split": "\ue0b6", "info": "\ue88e", "logout": "\ue9ba",
        "description": "\ue873", "privacy_tip": "\uf0dc", "check": "\ue5ca", "swap_horiz": "\ue8d4",
        "phone_android": "\ue324", "phone_iphone": "\ue325", "laptop_windows": "\ue321", "laptop_mac": "\ue320",
        "computer": "\ue30a", "devices": "\ue1b1", "delete": "\ue872", "speed": "\ue9e4",
        "logout": "\ue9ba", "chevron_right": "\ue5cc", "data_usage": "\ue1af",
        "payments": "\uef63", "check": "\ue5ca", "close": "\ue5cd", "info_outline": "\ue88f",
        "upload_file": "\ue9fc", "remove_moderator": "\ue9d4", "bug_report": "\ue868", "router": "\ue328"
    })
    readonly property var fallbacks: ({
        "shield": "\u26e8", "dns": "\u2630", "person": "\u263a", "person_outline": "\u263a",
        "settings": "\u2699", "admin_panel_settings": "\u2691", "email": "\u2709", "mail_outline": "\u2709",
        "lock": "\u25a3", "lock_outline": "\u25a2", "visibility": "\u25c9", "visibility_off": "\u25cc",
        "card_giftcard": "\u2756", "system_update": "\u21e9", "lock_reset": "\u21bb",
        "mark_email_read": "\u2709", "error": "\u26a0", "error_outline": "\u26a0", "refresh": "\u21bb",
        "check_circle": "\u2714", "arrow_back": "\u2190", "construction": "\u2692",
        "add": "+", "search": "\u2315", "vpn_key": "\u26bf", "schedule": "\u25f7",
        "share": "\u21aa", "more_vert": "\u22ee", "tune": "\u2261", "edit": "\u270e", "data_usage": "\u25d4",
        "people": "\u263a", "wifi": "\u25e0", "content_copy": "\u2398", "block": "\u2298", "event": "\u25a6",
        "card_membership": "\u25ad", "history": "\u21ba",
        "power_settings_new": "\u23fb", "sync": "\u21c4", "lock_open": "\u25a2", "route": "\u2933",
        "sync_disabled": "\u21ae", "push_pin": "\u2316", "expand_more": "\u25be",
        "expand_less": "\u25b4", "chevron_right": "\u203a", "star": "\u2605", "signal_cellular_alt": "\u2582",
        "warning": "\u26a0", "arrow_downward": "\u2193", "arrow_upward": "\u2191", "timer": "\u23f1",
        "open_in_new": "\u2197", "language": "\u2641", "palette": "\u25d1", "block": "\u2298",
        "wifi": "\u2307", "call_split": "\u2442", "info": "\u2139", "logout": "\u21e5",
        "description": "\u2637", "privacy_tip": "\u2139", "check": "\u2713", "swap_horiz": "\u21c6",
        "phone_android": "\u260e", "phone_iphone": "\u260e", "laptop_windows": "\u2328", "laptop_mac": "\u2328",
        "computer": "\u2328", "devices": "\u2337", "delete": "\u2716", "speed": "\u23f1",
        "logout": "\u21a6", "chevron_right": "\u203a", "data_usage": "\u25d4",
        "payments": "\u00a4", "check": "\u2713", "close": "\u2715", "info_outline": "\u24d8",
        "upload_file": "\u21e7", "remove_moderator": "\u26e8", "bug_report": "\u2691", "router": "\u2302"
    })
    readonly property bool fontAvailable: appTheme.iconFontFamily !== ""

    text: fontAvailable ? (codepoints[name] || "") : (fallbacks[name] || "\u2022")
    font.family: fontAvailable ? appTheme.iconFontFamily : font.family
    font.pixelSize: fontAvailable ? size : size * 0.8
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
    style: outlined ? Text.Outline : Text.Normal
    styleColor: color
    Accessible.ignored: true

    Text {
        textFormat: Text.PlainText
        visible: icon.outlined
        anchors.fill: parent
        text: icon.text
        font: icon.font
        color: icon.background
        horizontalAlignment: icon.horizontalAlignment
        verticalAlignment: icon.verticalAlignment
    }
}
