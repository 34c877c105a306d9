#!/usr/bin/env python3
"""The installer read and driven by a screen reader's means alone: an AT-SPI client on a private
session bus with the accessibility bus, the installer's window in a real X server. The client
walks the window's tree (frame, terms check box, one-click button, custom-install button, the
close and minimise buttons), ticks the terms and presses the button through their actions,
hears the page change and the progress bar's value rise, presses the finished page's button;
the exit question comes as a dialog of its own with its buttons, whose objects turn defunct when
it goes. Without the desktop's switch (org.a11y.Status.IsEnabled) or the environment's the
installer stays off the bus; it comes when the switch is turned on while it runs. In a window
of its own: a drop-down's pop-up, a slider and an entry set by the client, a list of 100 000
rows listing only those in view.

Runs with the system's Python, which has GObject introspection.

usage: accessibility_e2e.py TOVANEL_SETUP DEMO_PACKAGE SKIN_PREVIEW OUTPUT_FOLDER
"""
import os
import pathlib
import subprocess
import sys
import time
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo"))
import demo_env  # noqa: E402
from accessibility_bus import accessibility_bus  # noqa: E402
from installer_window import InstallerWindow  # noqa: E402
from xdisplay import TIMEOUT, Lines, end, expect_line, fail  # noqa: E402

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APPLICATION = "TovanelSetup"


def expect(condition, message):
    if not condition:
        fail(message)


class Client:
    """An AT-SPI client: finds the installer among the desktop's applications, walks its
    objects and hears its events."""

    def __init__(self):
        self.events = []
        self.listener = Atspi.EventListener.new(lambda event: self.events.append(
            (event.type, event.source, event.detail1, event.detail2, time.monotonic())))
        for kind in ("object:state-changed", "object:property-change:accessible-value",
                     "object:property-change:accessible-name", "object:children-changed",
                     "window:activate"):
            self.listener.register(kind)

    def pump(self, seconds=0.0):
        """Delivers the events that came, for at least `seconds`."""
        deadline = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.01)

    def until(self, condition, what, timeout=TIMEOUT * 3):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump()
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        fail(f"{what}: not within {timeout} s")

    @staticmethod
    def applications():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            if child is not None:
                yield child

    def application(self, timeout=TIMEOUT):
        started = time.monotonic()
        app = self.until(lambda: next((a for a in self.applications()
                                       if a.get_name() == APPLICATION), None),
                         "the installer on the accessibility bus", timeout)
        return app, time.monotonic() - started


def states(accessible):
    return {s.value_nick for s in accessible.get_state_set().get_states()}


def walk(accessible):
    yield accessible
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def find(root, role, name=None):
    """The first showing object of `role` (and `name`) below root, else None."""
    for accessible in walk(root):
        if accessible.get_role_name() == role and (name is None or accessible.get_name() == name):
            return accessible
    return None


def window_of(app, role, client, what):
    return client.until(lambda: next((w for w in (app.get_child_at_index(i)
                                                  for i in range(app.get_child_count()))
                                      if w is not None and w.get_role_name() == role), None), what)


def press(accessible, action="click"):
    name = accessible.get_name()
    with warnings.catch_warnings():  # its successor's name clashes with the object's own
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [accessible.get_action_name(i) for i in range(accessible.get_n_actions())]
    expect(action in names, f"{name!r} has no {action!r} among {names}")
    # Done once the call has been answered: the object may be gone by the time it returns.
    expect(accessible.do_action(names.index(action)), f"{action} on {name!r}")


def defunct(accessible):
    """Whether the object has gone: it says so, or the application no longer knows it."""
    try:
        return "defunct" in states(accessible)
    except gi.repository.GLib.GError:
        return True


def start(installer, preview, env):
    """The installer's window, once it shows."""
    if "ASAN_OPTIONS" in env:
        # Full stacks for what is left at exit: the accessibility libraries are built without
        # frame pointers, and their leaks are suppressed by their names, which the quick
        # unwinder never reaches.
        env = dict(env, ASAN_OPTIONS=env["ASAN_OPTIONS"] + ":fast_unwind_on_malloc=0")
    return InstallerWindow(installer, preview, env)


def installation(client, installer, preview, env, output):
    """Page by page through the whole one-click installation."""
    window = start(installer, preview, dict(env, TOVANEL_ACCESSIBILITY="1"))
    try:
        app, found_after = client.application()
        frame = window_of(app, "frame", client, "the installer's frame")
        expect(frame.get_name() == "Tovanel", f"the frame is named {frame.get_name()!r}")
        client.until(lambda: "active" in states(frame), "the frame active")
        terms = client.until(lambda: find(frame, "check box", "我已阅读并同意"), "the terms box")
        install = find(frame, "push button", "一键安装")
        custom = find(frame, "push button", "自定义安装 ›")
        expect(install is not None and custom is not None,
               "the one-click and custom-install buttons")
        for name in ("关闭", "最小化"):
            expect(find(frame, "push button", name) is not None, f"the {name} button")
        expect({"checkable", "enabled", "showing"} <= states(terms) and
               "checked" not in states(terms), f"the terms box: {states(terms)}")
        # Where a reader's pointer would go: inside the frame on the screen.
        box = terms.get_extents(Atspi.CoordType.SCREEN)
        outer = frame.get_extents(Atspi.CoordType.SCREEN)
        expect(box.width > 0 and outer.x <= box.x and box.x + box.width <= outer.x + outer.width,
               f"the terms box at {box.x},{box.y} {box.width}x{box.height} outside the frame")
        # What a reader finds on the welcome page, for a person to read.
        (output / "welcome-tree.txt").write_text("\n".join(
            f"{a.get_role_name()}: {a.get_name()!r} {sorted(states(a))}" for a in walk(frame)))
        internal = {a.get_name() for a in walk(frame)}
        expect("treatyCb" not in internal and "defaultInstallBtn" not in internal,
               "internal control names read out")

        press(terms)
        client.until(lambda: "checked" in states(terms), "the terms ticked")
        client.until(lambda: any(e[0] == "object:state-changed:checked" and e[2] == 1
                                 for e in client.events), "the checked event")

        client.events.clear()
        press(install)
        window.wait_for("page 2", "the progress page")
        progress_started = time.monotonic()
        progress = client.until(lambda: find(frame, "progress bar", "安装进度"),
                                "the progress bar")
        values = []
        client.until(lambda: values.append(progress.get_current_value()) or
                     (len(values) > 1 and values[-1] > values[0] and values[-1] > 0),
                     "the progress rising")
        expect(progress.get_maximum_value() == 100, "the progress bar's maximum")
        window.wait_for("page 3", "the finished page")
        progress_seconds = time.monotonic() - progress_started
        client.pump(0.5)
        value_events = [e for e in client.events if e[0].endswith("accessible-value")]
        expect(value_events, "no value events from the progress bar")
        # Throttled to four a second, and the last value told.
        expect(len(value_events) <= progress_seconds * 4 + 3,
               f"{len(value_events)} value events in {progress_seconds:.1f} s")
        expect(any(e[0].startswith("object:children-changed") for e in client.events),
               "the page change heard")

        finish = client.until(lambda: find(frame, "push button", "立即体验"),
                              "the finished page's button")
        press(finish)
        code = window.process.wait(timeout=TIMEOUT)
        if code != 0:
            rest = []
            while (line := window.lines.next(time.monotonic() + 1)) is not None:
                rest.append(line)
            fail(f"the finish button closed with {code}: " + "".join(rest[-40:]))
        return found_after
    finally:
        window.close()


def exit_question(client, installer, preview, env):
    """The close button asks; the question is a dialog of its own, answered through it."""
    window = start(installer, preview, dict(env, TOVANEL_ACCESSIBILITY="1"))
    try:
        app, _ = client.application()
        frame = window_of(app, "frame", client, "the installer's frame")
        close = client.until(lambda: find(frame, "push button", "关闭"), "the close button")
        client.events.clear()
        press(close)
        window.wait_for("dialog ExitTipWnd.xml", "the exit question")
        dialog = window_of(app, "dialog", client, "the exit question as a dialog")
        expect("modal" in states(dialog), f"the dialog's states: {states(dialog)}")
        stay = client.until(lambda: find(dialog, "push button", "继续安装"), "its 继续安装 button")
        buttons = [a.get_name() for a in walk(dialog) if a.get_role_name() == "push button"]
        expect(len(buttons) >= 2, f"the dialog's buttons: {buttons}")
        press(stay)
        window.wait_for("dialog ExitTipWnd.xml: 1", "the answer")
        client.until(lambda: any(e[0] == "object:state-changed:defunct" and e[2] == 1
                                 for e in client.events), "the dialog's objects turning defunct")
        expect(defunct(stay), "the dialog's button still answers")
        # Asking the dead dialog for what it held harms nothing: it holds nothing now.
        for ask in (lambda: dialog.get_child_count(),
                    lambda: dialog.get_child_at_index(0).get_name()):
            try:
                ask()
            except (gi.repository.GLib.GError, AttributeError):
                pass
        client.pump(0.5)
        client.until(lambda: all(app.get_child_at_index(i).get_role_name() != "dialog"
                                 for i in range(app.get_child_count())), "the dialog gone")
        expect(window.process.poll() is None, "the window went after 继续安装")
    finally:
        window.close()


def switched_by_desktop(client, installer, preview, env):
    """Off unless asked; the desktop's switch turned on while the installer runs brings it onto
    the bus (a screen reader started later), and one started afterwards comes at once."""
    window = start(installer, preview, env)
    try:
        client.pump(3)
        expect(not any(a.get_name() == APPLICATION for a in client.applications()),
               "on the bus with nobody asking")
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                        "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                       env=env, check=True, capture_output=True, timeout=TIMEOUT)
        client.application()
    finally:
        window.close()
    window = start(installer, preview, env)
    try:
        client.application()
    finally:
        window.close()


GALLERY = """<?xml version="1.0" encoding="utf-8"?>
<Window size="420,400" caption="0,0,0,30">
  <VerticalLayout bkcolor="#FF203040" inset="10,10,10,10" childpadding="6">
    <Combo name="combo" width="180" height="26" bkcolor="#FFFFFFFF" itemheight="22" accname="Colour">
      <ListLabelElement text="red"/>
      <ListLabelElement text="green"/>
    </Combo>
    <Slider name="slider" width="200" height="20" min="0" max="100" value="10" accname="Volume"/>
    <Edit name="edit" width="200" height="26" text="hello world" accname="Notes"/>
    <List name="list" height="200" itemheight="20" vscrollbar="true" bkcolor="#FFFFFFFF">
ROWS
    </List>
  </VerticalLayout>
</Window>
"""


def gallery(client, preview, root, env):
    """A drop-down's pop-up, a slider set, an entry's text and caret, and a list of 100 000
    rows of which only those in view are listed, in a window of the toolkit's own."""
    markup = root / "Gallery.xml"
    # Short lines: a markup file holds at most 4 MiB.
    rows = "\n".join(f'<ListLabelElement text="{i}"/>' for i in range(100_000))
    markup.write_text(GALLERY.replace("ROWS", rows))
    process = subprocess.Popen([str(preview), "--watch", str(markup)],
                               env=dict(env, TOVANEL_ACCESSIBILITY="1"),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    notifications = Lines(process.stdout)
    try:
        app = client.until(lambda: next((a for a in client.applications()
                                         if a.get_name() == "skin-preview"), None),
                           "the gallery on the accessibility bus")
        frame = window_of(app, "frame", client, "the gallery's frame")
        rows_list = client.until(lambda: find(frame, "list"), "the list")
        asked = time.monotonic()
        count = rows_list.get_child_count()
        names = [rows_list.get_child_at_index(i).get_name() for i in range(count)]
        print(f"the list of 100 000 rows: {count} rows in view, read in "
              f"{(time.monotonic() - asked) * 1000:.1f} ms")
        expect(0 < count <= 20 and names[0] == "0", f"the list's rows: {count}: {names[:3]}")

        slider = find(frame, "slider", "Volume")
        expect(slider.get_current_value() == 10 and slider.get_maximum_value() == 100,
               "the slider's value")
        slider.set_current_value(55)
        client.until(lambda: slider.get_current_value() == 55, "the slider set to 55")

        entry = find(frame, "entry", "Notes")
        expect(entry.get_text(0, -1) == "hello world", f"the entry's text: {entry.get_text(0, -1)!r}")
        entry.set_caret_offset(5)
        client.until(lambda: entry.get_caret_offset() == 5, "the entry's caret moved")

        combo = find(frame, "combo box")
        press(combo, "press")
        popup = window_of(app, "window", client, "the drop-down as a pop-up window")
        green = client.until(lambda: find(popup, "list item", "green"), "the drop-down's rows")
        press(green)
        client.until(lambda: combo.get_name() == "green", "the combo showing its pick")
        # The pick was the combo's own doing, as a click's.
        expect_line(notifications, ["itemselect", "combo"], "the combo telling of its pick")
    finally:
        end(process)


def main():
    if len(sys.argv) != 5:
        fail(__doc__)
    setup, package, preview, output = sys.argv[1:]
    output = pathlib.Path(output)
    output.mkdir(parents=True, exist_ok=True)
    with demo_env.private_session() as (_, root, env, server):
        with accessibility_bus(env) as env:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
            Atspi.init()
            client = Client()
            server.serve_package(pathlib.Path(package).read_bytes())
            server.fault("/files/TovanelPackage.exe", "rate", str(os.path.getsize(package) // 3))
            installer = demo_env.prepare_installer(setup, root / "setup", server.base)
            found_after = installation(client, installer, preview, env, output)
            server.reset()
            server.serve_package(pathlib.Path(package).read_bytes())
            exit_question(client, installer, preview, env)
            switched_by_desktop(client, installer, preview, env)
            gallery(client, preview, root, env)
    print(f"accessibility_e2e: read and drove the installation over AT-SPI (found on the bus"
          f" after {found_after * 1000:.0f} ms), its exit question, and the desktop's switch")


if __name__ == "__main__":
    main()
