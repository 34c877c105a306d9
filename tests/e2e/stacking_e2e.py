#!/usr/bin/env python3
"""What stays on top and what takes the keyboard, in a real X server, once with no window
manager and once under one (openbox): a message box and the exit question that are open when
the installation finishes stay above the finished page and answerable, and the installer ends
as their answers say; a combo box's drop-down opens, takes a pick by mouse and by keys, and
closes; a window that takes no activation leaves the focus where it was when it shows and is
clicked; Escape reaches the window after a tooltip showed.

usage: stacking_e2e.py TOVANEL_SETUP SKIN_PREVIEW POPUPS.xml OUTPUT_FOLDER
"""
import json
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo"))
import demo_env  # noqa: E402
from installer_window import DIALOG_SIZE, InstallerWindow  # noqa: E402
from xdisplay import TIMEOUT, Lines, click, end, expect_white_body, fail, find_window, run, windows_of  # noqa: E402


def expect(condition, message):
    if not condition:
        fail(message)


def exit_code(process):
    """The process's exit code once it ends, or None if it is still running after TIMEOUT."""
    try:
        return process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None


def start_window_manager(env):
    """openbox on the display, once it has announced itself on the root window."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + TIMEOUT
    while "window id" not in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env).stdout:
        if manager.poll() is not None or time.monotonic() > deadline:
            fail("openbox did not start")
        time.sleep(0.1)
    return manager


def expect_dialog_on_top(dialog, output, name, env):
    """The dialog's white body shows where it lies over the installer window, and still does a
    moment later (after the finished page has raised whatever it raises)."""
    for settle in (0, 1.0):
        time.sleep(settle)
        expect_white_body(dialog, output / f"{name}.png", name, env)


def dialog_open_when_finished(setup, preview, package_script, name, opening, output, env, server,
                              root):
    """Starts the one-click installation of a package, lets `opening` bring up the dialog
    `name` while it runs, waits for the finished page behind it, and checks that the dialog
    stays on top. Returns the window, its dialog still open."""
    server.reset()
    server.serve_package(package_script)
    installer = demo_env.prepare_installer(setup, root / "setup", server.base)
    window = InstallerWindow(installer, preview, env)
    window.click("treatyCb", page=0)
    window.click("defaultInstallBtn", page=0)
    opening(window)
    window.wait_for(f"dialog {name}", f"the dialog {name}")
    dialog = window.window_of_size(DIALOG_SIZE, f"the dialog {name}")
    window.wait_for("page 3", f"the finished page behind {name}")
    expect_dialog_on_top(dialog, output, name.replace(".xml", ""), env)
    return window, dialog


def installer_dialogs(setup, preview, output, wm_name, env, server, root):
    # A package's message, still open when it finishes: answered, then the finish button.
    window, dialog = dialog_open_when_finished(
        setup, preview, b"#!/bin/sh\necho 'Message=hello'\nsleep 1\necho 'State=Success'\n",
        "MessageBox1Wnd.xml", lambda w: None, output / wm_name, env, server, root)
    window.click("okBtn", markup="MessageBox1Wnd.xml", origin=(dialog["X"], dialog["Y"]))
    window.wait_for("dialog MessageBox1Wnd.xml: 0", "the answer to the message")
    window.click("openProduceBtn", page=3)
    expect(exit_code(window.process) == 0, f"{wm_name}: the finish button after a message")
    window.close()

    # The exit question asked on the progress page, still open when it finishes: "exit" ends
    # the installer, which has installed.
    def ask_to_exit(w):
        w.wait_for("page 2", "the progress page")
        w.click("closebtn", page=2)
    window, dialog = dialog_open_when_finished(
        setup, preview, b"#!/bin/sh\nsleep 3\necho 'State=Success'\n", "ExitTipWnd.xml",
        ask_to_exit, output / wm_name, env, server, root)
    window.click("okBtn", markup="ExitTipWnd.xml", origin=(dialog["X"], dialog["Y"]))
    window.wait_for("dialog ExitTipWnd.xml: 0", "the answer to the exit question")
    code = exit_code(window.process)
    expect(code == 0, f"{wm_name}: the installer ended with {code} after the exit question")
    window.close()


def watch(preview, markup, title, env):
    """skin-preview showing `markup` under `title`: (process, its notification lines, its
    controls by name as the layout report puts them)."""
    controls = {c["name"]: c for c in json.loads(run([preview, "--layout", markup], env).stdout)
                if c["name"]}
    shown = subprocess.Popen([preview, "--watch", "--title", title, markup], env=env,
                             stdout=subprocess.PIPE)
    return shown, Lines(shown.stdout), controls


def wait_line(lines, prefix, what):
    """The first notification from now on whose first fields are `prefix`, split in fields."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        line = lines.next(deadline)
        if line is None:
            fail(f"{what}: no line {prefix!r}")
        if line.split(" ")[:len(prefix)] == prefix:
            return line.split(" ")


def shown_geometry(pid, window, what, env):
    """The geometry of a process's window once it is on screen: found by its title as soon as it
    exists, a window may not be shown yet (a slow start under the sanitizers)."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        visible = windows_of(pid, env)
        if window in visible:
            return visible[window]
        if time.monotonic() > deadline:
            fail(f"{what}: the window never showed")
        time.sleep(0.1)


def popups(preview, markup, wm_name, env):
    title = f"tovanel-stacking-{wm_name}-{os.getpid()}"
    shown, lines, controls = watch(preview, markup, title, env)
    try:
        main_window = find_window(title, env)

        def geometry():
            return shown_geometry(shown.pid, main_window, f"{wm_name}: {title}", env)

        def centre(name):
            g, c = geometry(), controls[name]
            return g["X"] + c["x"] + c["width"] // 2, g["Y"] + c["y"] + c["height"] // 2

        def others(wanted):
            """The process's other windows on screen, once `wanted` says yes for them (and
            still does half a second later: a drop-down that closes at once fails here)."""
            deadline = time.monotonic() + TIMEOUT
            while True:
                found = {k: v for k, v in windows_of(shown.pid, env).items() if k != main_window}
                if wanted(found):
                    time.sleep(0.5)
                    found = {k: v for k, v in windows_of(shown.pid, env).items() if k != main_window}
                    if wanted(found):
                        return found
                if time.monotonic() > deadline:
                    fail(f"{wm_name}: the pop-up windows are {found}")
                time.sleep(0.1)

        # By the mouse: the drop-down stays open, and a click on its second row picks it.
        click(*centre("combo"), env)
        wait_line(lines, ["dropdown", "combo"], f"{wm_name}: the drop-down")
        drop = next(iter(others(lambda found: len(found) == 1).values()))
        row = drop["HEIGHT"] // 3
        click(drop["X"] + drop["WIDTH"] // 2, drop["Y"] + row + row // 2, env)
        picked = wait_line(lines, ["itemselect", "combo"], f"{wm_name}: a pick by the mouse")
        expect(picked[2] == "1", f"{wm_name}: the mouse picked {picked}, not the second row")
        others(lambda found: not found)

        # By the keys: Down and Return in the open drop-down pick the row below.
        click(*centre("combo"), env)
        wait_line(lines, ["dropdown", "combo"], f"{wm_name}: the drop-down again")
        others(lambda found: len(found) == 1)
        run(["xdotool", "key", "Down", "Return"], env)
        picked = wait_line(lines, ["itemselect", "combo"], f"{wm_name}: a pick by the keys")
        expect(picked[2] == "2", f"{wm_name}: the keys picked {picked}, not the third row")
        others(lambda found: not found)

        # A window that takes no activation: shown and clicked, the focus stays where it was,
        # and its button still hears the click.
        focused = run(["xdotool", "getwindowfocus"], env).stdout.strip()
        panel_title = f"tovanel-panel-{wm_name}-{os.getpid()}"
        panel, panel_lines, panel_controls = watch(
            preview, os.path.join(os.path.dirname(markup), "NoActivate.xml"), panel_title, env)
        try:
            panel_window = find_window(panel_title, env)
            time.sleep(0.5)
            panel_at = shown_geometry(panel.pid, panel_window, f"{wm_name}: {panel_title}", env)
            button = panel_controls["panelBtn"]
            click(panel_at["X"] + button["x"] + button["width"] // 2,
                  panel_at["Y"] + button["y"] + button["height"] // 2, env)
            wait_line(panel_lines, ["click", "panelBtn"], f"{wm_name}: the panel's button")
            now = run(["xdotool", "getwindowfocus"], env).stdout.strip()
            expect(now == focused, f"{wm_name}: the focus went from {focused} to {now}"
                   f" (the panel is {panel_window})")
        finally:
            end(panel)

        # A tooltip shows over the button the mouse rests on; Escape still reaches the window.
        run(["xdotool", "mousemove", "--sync", *map(str, centre("tipBtn"))], env)
        others(lambda found: len(found) == 1)
        run(["xdotool", "key", "Escape"], env)
        expect(exit_code(shown) == 0, f"{wm_name}: Escape after a tooltip")
    finally:
        end(shown)


def main():
    if len(sys.argv) != 5:
        fail(__doc__)
    setup, preview, markup, output = sys.argv[1:]
    output = pathlib.Path(output)
    for wm_name in ("no-window-manager", "openbox"):
        (output / wm_name).mkdir(parents=True, exist_ok=True)
        with demo_env.private_session() as (_, root, env, server):
            manager = start_window_manager(env) if wm_name == "openbox" else None
            try:
                popups(preview, markup, wm_name, env)
                installer_dialogs(setup, preview, output, wm_name, env, server, root)
            finally:
                if manager is not None:
                    manager.terminate()
                    manager.wait(timeout=TIMEOUT)
    print("stacking_e2e: dialogs stayed on top of the finished page, pop-ups left the keyboard"
          " alone, with and without a window manager")


if __name__ == "__main__":
    main()
