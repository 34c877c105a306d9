#!/usr/bin/env python3
"""The installer read and driven by a screen reader's means alone: an AT-SPI client on a private
session bus with the accessibility bus, the installer's window in a real X server. The client
walks the window's tree (frame, terms check box, one-click button, custom-install button, the
close and minimise buttons), ticks the terms and presses the button through their actions,
hears the page change and the progress bar's value rise, presses the finished page's button;
the exit question comes as a dialog of its own with its buttons, whose objects turn defunct when
it goes. The desktop's switch (org.a11y.Status.IsEnabled) turns the service on; without it or
the environment's, the installer stays off the bus.

Runs with the system's Python, which has GObject introspection.

usage: accessibility_e2e.py TOVANEL_SETUP DEMO_PACKAGE OUTPUT_FOLDER
"""
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo"))
import demo_env  # noqa: E402
from accessibility_bus import accessibility_bus  # noqa: E402
from xdisplay import TIMEOUT, Lines, fail  # noqa: E402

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
    names = [accessible.get_action_name(i) for i in range(accessible.get_n_actions())]
    expect(action in names, f"{accessible.get_name()!r} has no {action!r} among {names}")
    expect(accessible.do_action(names.index(action)), f"{action} on {accessible.get_name()!r}")


def start(installer, env, package_rate=None):
    process = subprocess.Popen([str(installer)], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    return process, Lines(process.stderr)


def wait_line(lines, wanted, what, timeout=TIMEOUT * 3):
    deadline = time.monotonic() + timeout
    seen = []
    while True:
        line = lines.next(deadline)
        if line is None:
            fail(f"{what}: the installer never logged {wanted!r}; last lines: {seen[-5:]}")
        seen.append(line)
        if line.rstrip().endswith(wanted):
            return


def end(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def installation(client, installer, env, output):
    """Page by page through the whole one-click installation."""
    process, lines = start(installer, dict(env, TOVANEL_ACCESSIBILITY="1"))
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
        internal = {a.get_name() for a in walk(frame)}
        expect("treatyCb" not in internal and "defaultInstallBtn" not in internal,
               "internal control names read out")

        press(terms)
        client.until(lambda: "checked" in states(terms), "the terms ticked")
        client.until(lambda: any(e[0] == "object:state-changed:checked" and e[2] == 1
                                 for e in client.events), "the checked event")

        client.events.clear()
        press(install)
        wait_line(lines, "page 2", "the progress page")
        progress = client.until(lambda: find(frame, "progress bar", "安装进度"),
                                "the progress bar")
        values = []
        client.until(lambda: values.append(progress.get_current_value()) or
                     (len(values) > 1 and values[-1] > values[0] and values[-1] > 0),
                     "the progress rising")
        expect(progress.get_maximum_value() == 100, "the progress bar's maximum")
        wait_line(lines, "page 3", "the finished page")
        client.pump(0.5)
        value_events = [e for e in client.events if e[0].endswith("accessible-value")]
        expect(value_events, "no value events from the progress bar")
        # Throttled: a few a second at most.
        times = [e[4] for e in value_events]
        close_pairs = sum(1 for a, b in zip(times, times[1:]) if b - a < 0.15)
        expect(close_pairs <= 1, f"value events {len(times)}, {close_pairs} closer than 150 ms")
        expect(any(e[0].startswith("object:children-changed") for e in client.events),
               "the page change heard")

        finish = client.until(lambda: find(frame, "push button", "立即体验"),
                              "the finished page's button")
        press(finish)
        expect(process.wait(timeout=TIMEOUT) == 0, "the finish button closes with 0")
        return found_after
    finally:
        end(process)


def exit_question(client, installer, env):
    """The close button asks; the question is a dialog of its own, answered through it."""
    process, lines = start(installer, dict(env, TOVANEL_ACCESSIBILITY="1"))
    try:
        app, _ = client.application()
        frame = window_of(app, "frame", client, "the installer's frame")
        close = client.until(lambda: find(frame, "push button", "关闭"), "the close button")
        press(close)
        wait_line(lines, "dialog ExitTipWnd.xml", "the exit question")
        dialog = window_of(app, "dialog", client, "the exit question as a dialog")
        expect("modal" in states(dialog), f"the dialog's states: {states(dialog)}")
        stay = client.until(lambda: find(dialog, "push button", "继续安装"), "its 继续安装 button")
        buttons = [a.get_name() for a in walk(dialog) if a.get_role_name() == "push button"]
        expect(len(buttons) >= 2, f"the dialog's buttons: {buttons}")
        press(stay)
        wait_line(lines, "dialog ExitTipWnd.xml: 1", "the answer")
        client.until(lambda: "defunct" in states(stay), "the dialog's button defunct")
        client.until(lambda: all(app.get_child_at_index(i).get_role_name() != "dialog"
                                 for i in range(app.get_child_count())), "the dialog gone")
        expect(process.poll() is None, "the window went after 继续安装")
    finally:
        end(process)


def switched_by_desktop(client, installer, env):
    """Off unless asked: the desktop's switch turns it on."""
    process, _ = start(installer, env)
    try:
        client.pump(3)
        expect(not any(a.get_name() == APPLICATION for a in client.applications()),
               "on the bus with nobody asking")
    finally:
        end(process)
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                   env=env, check=True, capture_output=True, timeout=TIMEOUT)
    process, _ = start(installer, env)
    try:
        client.application()
    finally:
        end(process)


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    setup, package, output = sys.argv[1:]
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
            found_after = installation(client, installer, env, output)
            server.reset()
            server.serve_package(pathlib.Path(package).read_bytes())
            exit_question(client, installer, env)
            switched_by_desktop(client, installer, env)
    print(f"accessibility_e2e: read and drove the installation over AT-SPI (found on the bus"
          f" after {found_after * 1000:.0f} ms), its exit question, and the desktop's switch")


if __name__ == "__main__":
    main()
