#!/usr/bin/env python3
"""A sample window in a real X server: found through skin-preview's layout report, clicked with
xdotool, its notification read back, its screenshot compared with the reference picture, its
round corners seen on the screen, Chinese and Latin text typed into a folder box, a message
dialog shown modally over its owner (centred, on top, the owner deaf meanwhile, its result
read back), and its visual opaque without a compositing manager and carrying alpha under one.

usage: window_e2e.py SKIN_PREVIEW SAMPLE.xml REFERENCE.png OUTPUT_FOLDER
"""
import json
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo"))
from xdisplay import (TIMEOUT, Lines, click, depth, differing_pixels, end, expect_line,  # noqa: E402
                      fail, find_window, pixel, run, start_xvfb, windows_of)


def dialog_over_owner(preview, dialogs, output, env):
    """A message dialog over its owner: centred on it and on top of it; a click on the owner
    does nothing while the dialog is up; "OK" closes it with result 0; the owner hears clicks
    again afterwards."""
    owner_markup = os.path.join(dialogs, "Owner.xml")
    layout = lambda markup: {c["name"]: c for c in json.loads(run([preview, "--layout", markup],
                                                                    os.environ).stdout)}
    owner_controls = layout(owner_markup)
    dialog_controls = layout(os.path.join(dialogs, "MessageBox2Wnd.xml"))
    title = f"tovanel-e2e-owner-{os.getpid()}"
    shown = subprocess.Popen([preview, "--watch", "--title", title, "--dialog", "MessageBox2Wnd.xml",
                              owner_markup], env=env, stdout=subprocess.PIPE)
    try:
        lines = Lines(shown.stdout)
        deadline = time.monotonic() + TIMEOUT
        while True:
            windows = windows_of(shown.pid, env)
            owner = next((w for w in windows.values() if (w["WIDTH"], w["HEIGHT"]) == (560, 360)), None)
            dialog = next((w for w in windows.values() if (w["WIDTH"], w["HEIGHT"]) == (320, 160)), None)
            if owner and dialog:
                break
            if time.monotonic() > deadline:
                fail(f"the owner and its dialog did not both show: {windows}")
            time.sleep(0.1)
        for axis, size in (("X", "WIDTH"), ("Y", "HEIGHT")):
            offset = dialog[axis] - owner[axis] - (owner[size] - dialog[size]) // 2
            if abs(offset) > 2:
                fail(f"the dialog is {offset} pixels off the owner's centre along {axis}")

        # On the screen: the dialog's white body over the owner's dark blue.
        shot = os.path.join(output, "dialog-over-owner.png")
        body = (dialog["X"] - owner["X"] + 40, dialog["Y"] - owner["Y"] + 60)
        deadline = time.monotonic() + TIMEOUT
        while True:
            run(["import", "-window", "root", "-crop",
                 f"{owner['WIDTH']}x{owner['HEIGHT']}+{owner['X']}+{owner['Y']}", "+repage", shot], env)
            inside = pixel(shot, *body, env)
            outside = pixel(shot, 20, 60, env)
            if inside in ("srgb(255,255,255)", "white") and outside != inside:
                break
            if time.monotonic() > deadline:
                fail(f"the dialog is not on top of its owner ({inside} inside, {outside} outside); "
                     f"see {shot}")
            time.sleep(0.2)

        # The owner's button is not covered by the dialog, yet deaf while the dialog is up.
        button = owner_controls["ownerBtn"]
        button_at = (owner["X"] + button["x"] + button["width"] // 2,
                     owner["Y"] + button["y"] + button["height"] // 2)
        click(*button_at, env)
        ok = dialog_controls["okBtn"]
        click(dialog["X"] + ok["x"] + ok["width"] // 2, dialog["Y"] + ok["y"] + ok["height"] // 2, env)
        deadline = time.monotonic() + TIMEOUT
        while True:
            line = lines.next(deadline)
            if line is None:
                fail("the dialog's result never came")
            if line.split()[:2] == ["click", "ownerBtn"]:
                fail("the owner took a click while its dialog was up")
            if line.split()[:1] == ["dialog"]:
                if line.split() != ["dialog", "0"]:
                    fail(f"OK should close the dialog with 0, not: {line}")
                break
        click(*button_at, env)
        expect_line(lines, ["click", "ownerBtn"], "the owner after its dialog closed")
        run(["xdotool", "key", "Escape"], env)
        if shown.wait(timeout=TIMEOUT) != 0:
            fail(f"the owner ended with {shown.returncode}")
    finally:
        end(shown)


def main():
    if len(sys.argv) != 5:
        fail(__doc__)
    preview, sample, reference, output = sys.argv[1:]
    os.makedirs(output, exist_ok=True)

    layout = subprocess.run([preview, "--layout", sample], capture_output=True, text=True, check=True,
                            timeout=TIMEOUT)
    controls = {c["name"]: c for c in json.loads(layout.stdout)}
    ok = controls["okBtn"]

    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env["SDL_VIDEODRIVER"] = "x11"  # no quiet fallback to another driver
    title = f"tovanel-e2e-{os.getpid()}"
    watcher = subprocess.Popen([preview, "--watch", "--title", title, sample], env=env,
                               stdout=subprocess.PIPE)
    lines = Lines(watcher.stdout)
    try:
        window = find_window(title, env)
        geometry = dict(line.split("=") for line in
                        run(["xdotool", "getwindowgeometry", "--shell", window], env).stdout.split())
        left, top = int(geometry["X"]), int(geometry["Y"])
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        if (width, height) != (480, 320):
            fail(f"the window is {width}x{height}, not 480x320")

        # The picture on the screen: taken until it matches (the first frames may still come).
        shot = os.path.join(output, "window-e2e.png")
        deadline = time.monotonic() + TIMEOUT
        while True:
            run(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "+repage", shot], env)
            differing = differing_pixels(shot, reference, env)
            if differing <= width * height // 100:
                break
            if time.monotonic() > deadline:
                fail(f"the screenshot differs from {reference} in {differing} pixels; see {shot}")
            time.sleep(0.2)

        # "roundcorner" cuts the corners: the screen behind shows there, the caption beside it.
        corner = pixel(shot, 0, 0, env)
        caption = pixel(shot, 20, 10, env)
        if corner == caption:
            fail(f"the corner is not cut round: {corner} at 0,0 as at 20,10")

        x = left + ok["x"] + ok["width"] // 2
        y = top + ok["y"] + ok["height"] // 2
        run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env)
        deadline = time.monotonic() + TIMEOUT
        while True:
            line = lines.next(deadline)
            if line is None:
                fail("no click notification arrived")
            if line.split()[:2] == ["click", "okBtn"]:
                break

        if depth(window, env) != 24:
            fail("without a compositing manager the window should be opaque (depth 24)")

        # Typing, Chinese and Latin, into the focused folder box of a second window.
        typed = "安装到 C:\\Program Files\\Tovanel"
        editor_title = f"tovanel-e2e-edit-{os.getpid()}"
        editor = subprocess.Popen([preview, "--watch", "--title", editor_title,
                                   os.path.join(os.path.dirname(sample), "EditSample.xml")],
                                  env=env, stdout=subprocess.PIPE)
        try:
            editor_lines = Lines(editor.stdout)
            editor_window = find_window(editor_title, env)
            # The box takes the focus at the window's first paint; typing waits for that.
            deadline = time.monotonic() + TIMEOUT
            while True:
                line = editor_lines.next(deadline)
                if line is None:
                    fail("the folder box never took the focus")
                if line.split(" ")[:2] == ["setfocus", "installDirEdit"]:
                    break
            run(["xdotool", "windowfocus", "--sync", editor_window], env)
            # One character at a time, each seen in the box before the next. xdotool types a
            # character that the keyboard map lacks by remapping a spare key first; on a busy
            # machine the key can come before the new map has reached the window, and then
            # nothing arrives at all: that character is typed again (a lost key changes
            # nothing, so nothing can arrive twice).
            shown = ""
            for character in typed:
                wanted = shown + character
                for attempt in range(5):
                    run(["xdotool", "type", character], env)
                    deadline = time.monotonic() + (TIMEOUT if attempt == 4 else 2)
                    while shown != wanted:
                        line = editor_lines.next(deadline)
                        if line is None:
                            break
                        fields = line.split(" ", 4)
                        if fields[:2] == ["textchanged", "installDirEdit"]:
                            shown = fields[4].replace("\\\\", "\\") if len(fields) == 5 else ""
                    if shown == wanted:
                        break
                if shown != wanted:
                    fail(f"the folder box holds {shown!r}, not {wanted!r}")
            run(["xdotool", "key", "Escape"], env)
            if editor.wait(timeout=TIMEOUT) != 0:
                fail(f"the editor ended with {editor.returncode}")
        finally:
            end(editor)

        dialog_over_owner(preview, os.path.join(os.path.dirname(os.path.dirname(sample)), "dialogs"),
                          output, env)

        # Escape closes the window, and the watcher ends with it.
        run(["xdotool", "windowfocus", "--sync", window, "key", "Escape"], env)
        if watcher.wait(timeout=TIMEOUT) != 0:
            fail(f"the watcher ended with {watcher.returncode}")

        # With a compositing manager, windows get a visual whose alpha shows. The manager takes
        # a moment to announce itself: windows opened before that are opaque still.
        compositor = subprocess.Popen(["xcompmgr"], env=env, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + TIMEOUT
            while True:
                title = f"tovanel-e2e-layered-{os.getpid()}-{time.monotonic_ns()}"
                watcher = subprocess.Popen([preview, "--watch", "--title", title, sample], env=env,
                                           stdout=subprocess.DEVNULL)
                layered = find_window(title, env)
                seen = depth(layered, env)
                run(["xdotool", "windowfocus", "--sync", layered, "key", "Escape"], env)
                if watcher.wait(timeout=TIMEOUT) != 0:
                    fail(f"a watcher ended with {watcher.returncode}")
                if seen == 32:
                    break
                if time.monotonic() > deadline:
                    fail("under a compositing manager the window should carry alpha (depth 32)")
        finally:
            compositor.terminate()
            compositor.wait(timeout=TIMEOUT)
    finally:
        end(watcher)
        server.terminate()
        server.wait(timeout=TIMEOUT)
    print("window_e2e: clicked okBtn in a real X server and saw its notification")


if __name__ == "__main__":
    main()
