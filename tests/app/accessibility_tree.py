#!/usr/bin/python3
# Starts the program with its accessibility tree exposed, walks the sign-in screens as a screen
# reader user would (pressing buttons through their AT-SPI actions) and prints, as JSON, what is
# announced for every field: its role, name and description. Run inside dbus-run-session.
import json
import os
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
BUTTON_ROLES = {Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON}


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
    for node in walk(app):
        try:
            if node.get_role() in BUTTON_ROLES and node.get_name() == name and showing(node):
                return node.get_action_iface().do_action(0)
        except Exception:
            continue
    return False


def type_into(node, text):
    editable = node.get_editable_text_iface()
    if editable is not None and editable.set_text_contents(text):
        return True
    node.get_component_iface().grab_focus()
    time.sleep(0.2)
    return Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)


def count_is(app, n):
    return lambda: (lambda found: found if len(found) == n else None)(fields(app))


def main():
    host = sys.argv[1]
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
        print(json.dumps(report, ensure_ascii=False))
    finally:
        child.terminate()
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


if __name__ == "__main__":
    main()
