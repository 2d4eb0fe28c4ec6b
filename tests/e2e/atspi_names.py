#!/usr/bin/python3
# What assistive technology sees of the running player, through the desktop's
# accessibility bus (AT-SPI): the main window, then each dialog the menus
# open. Every object is listed with its role, name and description; a window
# or a control the keyboard can reach without a name is a failure.
# usage: atspi_names.py APPLICATION-NAME OUTPUT-FILE "MENU/ITEM;..."
#   each MENU/ITEM ("Help/About") is run from the menu bar and the window it
#   opens is listed and closed again; one written "?MENU/ITEM" only where
#   the menus have it.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WINDOW_ROLES = {"frame", "dialog", "window", "alert", "file chooser"}


def children(obj):
    try:
        return [obj.get_child_at_index(i) for i in range(obj.get_child_count())]
    except gi.repository.GLib.Error:
        return []


def has(obj, state):
    return obj.get_state_set().contains(state)


def listing(obj, out, problems, depth=0, path=""):
    try:
        role, name = obj.get_role_name(), obj.get_name() or ""
        description = obj.get_description() or ""
    except gi.repository.GLib.Error:
        return
    here = f"{path}/{role} '{name}'"
    focusable = has(obj, Atspi.StateType.FOCUSABLE)
    out.write(f"{'  ' * depth}{role} '{name}'" + (f" - {description}" if description else "") +
              (" [focusable]" if focusable else "") + "\n")
    # what is hidden is not reached (a layout's unused strip, say)
    if (depth == 0 or focusable) and has(obj, Atspi.StateType.VISIBLE) and not name.strip():
        problems.append(here)
    for child in children(obj):
        listing(child, out, problems, depth + 1, here)


def find_app(name, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        for app in children(Atspi.get_desktop(0)):
            try:
                if app.get_name() == name and app.get_child_count() > 0:
                    return app
            except gi.repository.GLib.Error:
                pass
        time.sleep(0.2)
    return None


def windows(app):
    return [w for w in children(app) if w.get_role_name() in WINDOW_ROLES and has(w, Atspi.StateType.SHOWING)]


def find_named(obj, names, roles):
    """The first object of one of roles named names[0], then names[1] below it..."""
    if not names:
        return obj
    for child in children(obj):
        if child.get_role_name() in roles and (child.get_name() or "") == names[0]:
            found = find_named(child, names[1:], roles)
            if found:
                return found
        found = find_named(child, names, roles) if child.get_role_name() not in roles else None
        if found:
            return found
    return None


def press(obj):
    action = obj.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        return False
    return action.do_action(0)


def wait_for(condition, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return None


def main():
    app_name, output = sys.argv[1], sys.argv[2]
    app = find_app(app_name)
    if app is None:
        print(f"FAIL no application '{app_name}' on the accessibility bus")
        return 1
    problems = []
    with open(output, "w") as out:
        main_window = wait_for(lambda: windows(app))
        if not main_window:
            print("FAIL the player shows no window")
            return 1
        main_window = main_window[0]
        listing(main_window, out, problems)
        items = sys.argv[3].split(";") if len(sys.argv) > 3 and sys.argv[3] else []
        for item in items:
            optional = item.startswith("?")
            item = item.lstrip("?")
            path = item.split("/")
            entry = find_named(main_window, path, {"menu item", "menu"})
            if entry is None and optional:
                out.write(f"\n# {item}: not in the menus\n")
                continue
            if entry is None or not press(entry):
                print(f"FAIL no menu item {item}")
                problems.append(item)
                continue
            # the window the item opens, above the main window
            opened = wait_for(lambda: [w for w in windows(app) if w.get_name() != main_window.get_name()
                                       or w.get_role_name() != main_window.get_role_name()])
            if not opened:
                print(f"FAIL {item} opened no window")
                problems.append(item)
                continue
            out.write(f"\n# {item}\n")
            for window in opened:
                listing(window, out, problems)
                # Cancel first: a listing changes no setting
                button = next((b for name in ("Cancel", "Close", "OK", "Ok")
                               for b in [find_named(window, [name], {"push button"})] if b), None)
                if button is None or not press(button):
                    print(f"FAIL {item}: no button closes '{window.get_name()}'")
                    problems.append(item)
            if not wait_for(lambda: len(windows(app)) == 1):
                print(f"FAIL {item}: the window stayed open")
                return 1
    for problem in problems:
        print(f"FAIL unnamed: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
