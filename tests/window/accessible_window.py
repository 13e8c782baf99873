#!/usr/bin/python3
"""The window as a screen reader finds it: the built program with the sample settings under a
private X server, Qt's accessibility bridge switched on, read through AT-SPI (pyatspi) on an
accessibility bus that at-spi-bus-launcher starts on the session bus this test runs under
(dbus-run-session, so nothing reaches the desktop's own buses). The window's children must come
in reading order, top to bottom and left to right, with their roles and names; every value must be
labelled by its caption and its caption a label for it; the telephone number is one group of its
three pieces; the report is named, described and read-only; the link is a link with its address.

With --settings after them, the same for the settings dialog (kursofon --settings): every field
is named by its caption and labelled by it, in the order the dialog shows them.

Usage: accessible_window.py KURSOFON AT_SPI_BUS_LAUNCHER SETTINGS_FILE [--settings]
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import start_x_server, wait_for  # noqa: E402

ADDRESS = "https://kursofon.pl/"

# The window's children as the eye reads them with the sample settings: role, name, and for each
# value the caption that labels it. The telephone number is one group; its pieces follow.
READING_ORDER = [
    ("push button", "Start", None),
    ("text", "Raport", None),
    ("check box", "Dane z Parkietu", None),
    ("label", "Numer telefonu:", None),
    ("panel", "+48 601 234567", "Numer telefonu:"),
    ("label", "Interval:", None),
    ("label", "600000 ms (10 min)", "Interval:"),
    ("label", "Adres e-mail:", None),
    ("label", "jan.kowalski@example.pl", "Adres e-mail:"),
    ("label", "Serwer:", None),
    ("label", "smtp.example.pl", "Serwer:"),
    ("link", ADDRESS, None),
    ("label", "Username:", None),
    ("label", "jan.kowalski", "Username:"),
]
TELEPHONE_PIECES = [("label", "+48"), ("label", "601"), ("label", "234567")]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def related(accessible, relation_type):
    """The names of the objects that accessible has relation_type to."""
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == relation_type:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


# Qt versions name some roles differently on the bus (Qt 6.8: "button" for a push button).
SAME_ROLE = {"grouping": "panel", "button": "push button"}


def described(accessible):
    return [(SAME_ROLE.get(child.getRoleName(), child.getRoleName()), child.name)
            for child in accessible]


def check_window(pyatspi, window):
    children = list(window)
    check(described(window) == [(role, name) for role, name, _ in READING_ORDER],
          f"the window's children in reading order: {described(window)}")
    by_name = {child.name: child for child in children}
    for role, name, caption in READING_ORDER:
        if caption is None:
            continue
        value, label = by_name.get(name), by_name.get(caption)
        if value is None or label is None:
            check(False, f"{caption!r} and {name!r} both shown")
            continue
        check(related(value, pyatspi.RELATION_LABELLED_BY) == [caption],
              f"{name!r} labelled by {caption!r}: "
              f"{related(value, pyatspi.RELATION_LABELLED_BY)}")
        check(related(label, pyatspi.RELATION_LABEL_FOR) == [name],
              f"{caption!r} a label for {name!r}: {related(label, pyatspi.RELATION_LABEL_FOR)}")

    telephone = by_name.get("+48 601 234567")
    if telephone is not None:
        check(described(telephone) == TELEPHONE_PIECES,
              f"the telephone number's pieces in order: {described(telephone)}")
        for piece in telephone:
            check(piece.parent == telephone, f"{piece.name!r} has the number as its parent")

    report = by_name.get("Raport")
    if report is not None:
        states = report.getState()
        check(report.description != "", "the report described")
        check(not states.contains(pyatspi.STATE_EDITABLE), "the report is not editable")
        check(states.contains(pyatspi.STATE_FOCUSABLE), "the report takes the keyboard")

    link = by_name.get(ADDRESS)
    if link is not None:
        check(ADDRESS in link.description, f"the link's description names its address: "
              f"{link.description!r}")
        check(link.getState().contains(pyatspi.STATE_FOCUSABLE), "the link takes the keyboard")
        action = link.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check(len(names) >= 1, f"the link can be acted on: {names}")

    for role, name in [("push button", "Start"), ("check box", "Dane z Parkietu")]:
        control = by_name.get(name)
        if control is not None:
            check(control.getState().contains(pyatspi.STATE_FOCUSABLE), f"{name!r} focusable")


# The settings dialog's fields as a screen reader reaches them: role, and the caption that names
# and labels each.
SETTINGS_FIELDS = [
    ("text", "Numer telefonu"),
    ("spin button", "Interwał"),
    ("text", "Adres e-mail nadawcy"),
    ("text", "Serwer SMTP"),
    ("text", "Użytkownik"),
    ("password text", "Hasło"),
] + [("text", f"Symbol {n}") for n in range(1, 7)]


def check_settings_dialog(pyatspi, dialog):
    fields = []
    for child in dialog:
        role = child.getRoleName()
        if role in ("text", "spin button", "password text") and child.name != "Wynik sprawdzenia":
            fields.append(child)
    check([(field.getRoleName(), field.name) for field in fields] == SETTINGS_FIELDS,
          f"the dialog's fields in order, named by their captions: "
          f"{[(field.getRoleName(), field.name) for field in fields]}")
    for field in fields:
        check(related(field, pyatspi.RELATION_LABELLED_BY) == [field.name + ":"],
              f"{field.name!r} labelled by its caption: "
              f"{related(field, pyatspi.RELATION_LABELLED_BY)}")
        check(field.getState().contains(pyatspi.STATE_FOCUSABLE), f"{field.name!r} focusable")


def main():
    program, launcher, settings = sys.argv[1:4]
    arguments = sys.argv[4:]
    folder = tempfile.mkdtemp(prefix="kursofon-a11y-")
    shutil.copy(settings, os.path.join(folder, "data.dat"))
    xvfb, display_name = start_x_server()
    os.environ["DISPLAY"] = display_name
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
    bus = process = None
    try:
        bus = subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        # Qt asks the session bus for the accessibility bus once, at its start: the launcher must
        # own its name by then, or the program never appears there (seen on a busy machine).
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "30", "org.a11y.Bus"],
                       check=True)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        process = subprocess.Popen([os.path.abspath(program), *arguments], cwd=folder, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        import pyatspi

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name == "Kursofon" and app.childCount > 0:
                    return app
            return None
        app = wait_for("Kursofon on the accessibility bus", application)
        window = app[0]
        if arguments == ["--settings"]:
            check_settings_dialog(pyatspi, window)
        else:
            check(window.name == "Kursofon", f"the window named by its caption: {window.name!r}")
            check(window.getRoleName() == "frame",
                  f"the window a frame: {window.getRoleName()!r}")
            check_window(pyatspi, window)
    finally:
        for child in (process, bus):
            if child:
                child.terminate()
                child.wait(timeout=30)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f"{len(failures)} checks failed")
        sys.exit(1)
    print("the window reads as it looks")


if __name__ == "__main__":
    main()
