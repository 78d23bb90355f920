#!/usr/bin/python3
# Starts the program with its accessibility tree exposed, walks the sign-in screens as a screen
# reader user would (pressing buttons through their AT-SPI actions) and prints, as JSON, what is
# announced for every field: its role, name and description. Signed in as an administrator it
# then walks the connect screen, the protocol selector once connected (the program runs a
# simulated tunnel), servers, settings, the account tab, devices, data usage, manual payment,
# plans, management, a client's detail and the share sheet, and reports every control shown there with its name, description, states and value, the
# named groups of the protocol selector and the texts of the share sheet. Run inside
# dbus-run-session.
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
except (ImportError, ValueError) as error:
    print(json.dumps({"skip": "AT-SPI bindings missing: %s" % error}))
    sys.exit(0)

FIELD_ROLES = {Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT, Atspi.Role.ENTRY}
BUTTON_ROLES = {Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.PAGE_TAB}
CONTROL_ROLES = BUTTON_ROLES | FIELD_ROLES | {
    Atspi.Role.CHECK_BOX, Atspi.Role.RADIO_BUTTON, Atspi.Role.LIST_ITEM, Atspi.Role.PROGRESS_BAR,
    Atspi.Role.SLIDER, Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.RADIO_MENU_ITEM}
SCREEN = tuple(int(n) for n in os.environ.get("WALK_SCREEN", "1024x640").split("x"))
STATES = {"checked": Atspi.StateType.CHECKED, "checkable": Atspi.StateType.CHECKABLE,
          "focusable": Atspi.StateType.FOCUSABLE, "enabled": Atspi.StateType.ENABLED}


def wait_for(probe, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    return None


def walk(node, depth=0):
    yield node
    if depth > 80:
        return
    try:
        count = node.get_child_count()
    except Exception:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def program(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def fields(app):
    found = []
    for node in walk(app):
        try:
            role = node.get_role()
        except Exception:
            continue
        if role in FIELD_ROLES and showing(node):
            found.append(node)
    return found


def described(node):
    return {"role": node.get_role_name(), "name": node.get_name() or "",
            "description": node.get_description() or ""}


def press(app, name):
    # The control may still be on its way in: a busy machine draws the next screen late.
    return bool(wait_for(lambda: press_now(app, name), 20))


def press_now(app, name):
    # Pages are "page tab"s too, named by their titles, and menu entries are list items: buttons
    # first, then tabs, then entries.
    for roles in ({Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON}, {Atspi.Role.PAGE_TAB}, {Atspi.Role.LIST_ITEM}):
        for node in walk(app):
            try:
                if node.get_role() in roles and node.get_name() == name and showing(node):
                    action = node.get_action_iface()
                    count = action.get_n_actions() if action is not None else 0
                    # A checkable tab lists "Toggle" before "Press".
                    names = [action.get_action_name(i).lower() for i in range(count)]
                    index = names.index("press") if "press" in names else 0
                    if count > 0 and action.do_action(index):
                        return True
            except Exception:
                continue
    return False


def on_screen(app, name):
    # The tab is drawn inside the display (a window taller than the display hides its bottom tabs).
    for node in walk(app):
        try:
            if node.get_role() == Atspi.Role.PAGE_TAB and node.get_name() == name and showing(node):
                box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
                return box.width > 0 and box.height > 0 and box.x >= 0 and box.y >= 0 \
                    and box.x + box.width <= SCREEN[0] and box.y + box.height <= SCREEN[1]
        except Exception:
            continue
    return False


def control(node):
    states = node.get_state_set()
    found = described(node)
    found["states"] = [name for name, state in STATES.items() if states.contains(state)]
    action = node.get_action_iface()
    if action is not None:
        try:
            found["actions"] = [action.get_action_name(i) for i in range(action.get_n_actions())]
        except Exception:
            pass
    value = node.get_value_iface()
    if value is not None:
        try:
            found["value"] = value.get_current_value()
        except Exception:
            pass
    return found


def controls(app):
    found = []
    for node in walk(app):
        try:
            if node.get_role() in CONTROL_ROLES and showing(node):
                found.append(control(node))
        except Exception:
            continue
    return found


def texts(app):
    found = []
    for node in walk(app):
        try:
            if node.get_role() in (Atspi.Role.STATIC, Atspi.Role.LABEL) and showing(node):
                found.append(node.get_name() or "")
        except Exception:
            continue
    return found


def groups(app):
    found = []
    for node in walk(app):
        try:
            if node.get_role() in (Atspi.Role.GROUPING, Atspi.Role.PANEL) and showing(node) and node.get_name():
                found.append(node.get_name())
        except Exception:
            continue
    return found


def named(app, prefix):
    return lambda: [c for c in controls(app) if c["name"].startswith(prefix)] or None


def text_of(node):
    try:
        iface = node.get_text_iface()
        return iface.get_text(0, iface.get_character_count()) if iface is not None else None
    except Exception:
        return None


def shows(node, text):
    # A password field tells its mask, one character for each typed.
    def probe():
        current = text_of(node)
        if current is None:
            return None
        if current == text:
            return True
        masked = node.get_role() == Atspi.Role.PASSWORD_TEXT
        return (masked and len(current) == len(text) and len(set(current)) == 1) or None
    return probe


def focused(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.FOCUSED)
    except Exception:
        return False


def press_key(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)


def type_keys(node, text):
    # As typed on the keyboard: fields that follow edits (not any change) see it. The keys go to
    # whatever has the focus, so they wait for the field to take it, and the typing counts once the
    # field shows all of it (a busy machine may drop a key: the field is emptied and typed again).
    for _ in range(3):
        node.get_component_iface().grab_focus()
        if not wait_for(lambda: focused(node), 10):
            continue
        if text_of(node):
            Atspi.generate_keyboard_event(0xffe3, None, Atspi.KeySynthType.PRESS)  # Control_L
            Atspi.generate_keyboard_event(ord("a"), None, Atspi.KeySynthType.SYM)
            Atspi.generate_keyboard_event(0xffe3, None, Atspi.KeySynthType.RELEASE)
            press_key(0xff08)  # BackSpace
            wait_for(lambda: not text_of(node), 10)
        Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)
        if wait_for(shows(node, text), 10):
            return True
    return False


def type_into(node, text):
    editable = node.get_editable_text_iface()
    if editable is not None and editable.set_text_contents(text) and wait_for(shows(node, text), 10):
        return True
    return type_keys(node, text)


def tiles_shown(app):
    # The selector's tiles, one of them checked: the one in use.
    def probe():
        tiles = [c for c in controls(app) if c["role"] == "check box"]
        return len(tiles) >= 2 and len([t for t in tiles if "checked" in t["states"]]) == 1 or None
    return probe


def count_is(app, n):
    return lambda: (lambda found: found if len(found) == n else None)(fields(app))


def start_keyring():
    # Signing in stores the session in the secure store: give this bus a Secret Service, or
    # every store waits for the bus's time limit.
    daemon = shutil.which("gnome-keyring-daemon")
    if not daemon:
        return
    started = subprocess.run([daemon, "--unlock", "--components=secrets"], input="\n",
                             capture_output=True, text=True, timeout=20)
    for line in started.stdout.splitlines():
        name, _, value = line.partition("=")
        if value:
            os.environ[name] = value


def stop(child):
    child.terminate()
    try:
        child.wait(10)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()


def main():
    host = sys.argv[1]
    start_keyring()
    log = tempfile.TemporaryFile()
    child = subprocess.Popen([host], stdout=subprocess.DEVNULL, stderr=log)
    report = {}
    try:
        app = wait_for(lambda: program(child.pid), 30)
        if app is None:
            log.seek(0)
            print(json.dumps({"error": "the program never appeared on the accessibility bus",
                              "exit code": child.poll(),
                              "program output": log.read().decode(errors="replace")[-3000:]}))
            return
        login = wait_for(count_is(app, 2), 30)
        if not login:
            print(json.dumps({"error": "the sign-in screen never showed its two fields"}))
            return
        report["login"] = [described(node) for node in login]

        # A two-step account of the development backend opens the code dialog.
        type_into(login[0], "2fa@lumoravpn.com")
        type_into(login[1], "demo1234")
        press(app, "Iniciar sesión")
        # The dialog's field joins the two below it.
        shown = wait_for(count_is(app, 3), 20)
        report["two-factor"] = ([d for d in map(described, shown) if d not in report["login"]]
                                if shown else "not reached")
        press(app, "Cancelar")
        wait_for(count_is(app, 2), 20)

        press(app, "¿Olvidaste tu contraseña?")
        forgot = wait_for(count_is(app, 1), 20)
        report["forgot-password"] = [described(node) for node in forgot] if forgot else "not reached"
        press(app, "Atrás")
        wait_for(count_is(app, 2), 20)

        press(app, "Regístrate")
        register = wait_for(count_is(app, 4), 20)
        report["register"] = [described(node) for node in register] if register else "not reached"

        # Signed in as an administrator, in a fresh start: every tab, the plans and the share sheet.
        stop(child)
        child = subprocess.Popen([host], stdout=subprocess.DEVNULL, stderr=log)
        app = wait_for(lambda: program(child.pid), 30)
        login = wait_for(count_is(app, 2), 30) if app else None
        if not login:
            report["connect"] = "the second start never showed the sign-in screen"
            print(json.dumps(report, ensure_ascii=False))
            return
        typed = [type_into(login[0], "admin@lumoravpn.com"), type_into(login[1], "demo1234")]
        pressed = press(app, "Iniciar sesión")
        if not wait_for(named(app, "Gestión"), 30):
            report["connect"] = {"not reached": texts(app), "typed": typed, "pressed": pressed}
            print(json.dumps(report, ensure_ascii=False))
            return
        wait_for(named(app, "Conectar"), 20)
        report["connect"] = controls(app)
        report["tabs"] = {name: on_screen(app, name) for name in ("VPN", "Servidores", "Cuenta", "Ajustes", "Gestión")}

        # Connected, the protocol badge opens the selector.
        press(app, "Conectar")
        connected = wait_for(named(app, "Desconectar"), 60)
        badge = wait_for(lambda: [c for c in controls(app) if c["description"] == "Cambiar protocolo"] or None,
                         20) if connected else None
        if badge:
            press(app, badge[0]["name"])
            wait_for(lambda: [g for g in groups(app) if g == "Protocolo de conexión"] or None, 20)
            wait_for(tiles_shown(app), 20)
            report["protocols"] = {"controls": controls(app), "groups": groups(app)}
            Atspi.generate_keyboard_event(0xff1b, None, Atspi.KeySynthType.SYM)  # Escape closes it
            wait_for(lambda: not [g for g in groups(app) if g == "Protocolo de conexión"] or None, 20)
        else:
            report["protocols"] = {"not reached": controls(app), "connected": bool(connected)}

        press(app, "Servidores")
        wait_for(lambda: [c for c in controls(app) if c["role"] == "list item"] or None, 30)
        report["servers"] = controls(app)

        press(app, "Ajustes")
        wait_for(named(app, "Cerrar sesión"), 20)
        report["settings"] = controls(app)

        # Devices (this computer registered itself on connecting) and the data usage.
        press(app, "Cuenta")
        wait_for(named(app, "Dispositivos"), 30)
        report["account"] = controls(app)
        press(app, "Dispositivos")
        wait_for(named(app, "Eliminar "), 30)
        report["devices"] = controls(app)
        press(app, "Atrás")
        wait_for(named(app, "Uso de datos"), 20)
        press(app, "Uso de datos")
        wait_for(lambda: [c for c in controls(app) if c["role"] == "progress bar"] or None, 30)
        report["usage"] = controls(app)
        press(app, "Atrás")
        wait_for(named(app, "Pago manual"), 20)
        press(app, "Pago manual")
        wait_for(lambda: not named(app, "Uso de datos")()
                 and (named(app, "Solicitar instrucciones de pago")() or named(app, "OK")()), 30)
        report["manual-payment"] = controls(app)
        press(app, "Atrás")

        plans = wait_for(lambda: named(app, "Ver planes")() or named(app, "Cambiar plan")(), 30)
        if plans:
            press(app, plans[0]["name"])
            wait_for(named(app, "Seleccionar "), 30)
        report["plans"] = controls(app)

        press(app, "Gestión")
        wait_for(named(app, "Más acciones de "), 30)
        report["management"] = controls(app)

        card = [c for c in report["management"] if c["role"] == "list item"]
        if card:
            press(app, card[0]["name"])
            wait_for(named(app, "Gestionar"), 30)
            report["client"] = controls(app)
            press(app, "Atrás")
            wait_for(named(app, "Más acciones de "), 30)

        press(app, "Crear")
        name_field = wait_for(lambda: [n for n in fields(app) if n.get_name() == "Nombre"] or None, 20)
        if name_field:
            type_keys(name_field[0], "Lia Montero")
            press(app, "Crear y compartir")
            wait_for(lambda: [t for t in texts(app) if "lumoravpn://redeem/" in t] or None, 30)
        report["share"] = {"texts": texts(app), "controls": controls(app)}
        Atspi.generate_keyboard_event(0xff1b, None, Atspi.KeySynthType.SYM)  # Escape closes the sheet
        report["back home"] = press(app, "VPN") and bool(wait_for(named(app, "Desconectar"), 20))
        print(json.dumps(report, ensure_ascii=False))
    finally:
        stop(child)


if __name__ == "__main__":
    main()
