"""The installer's real window on an X display, driven as a user would drive it: its controls
found through skin-preview's layout report of the built-in skin, clicked with xdotool, its pages
and dialogs followed through the lines it logs ("page N", "dialog NAME"), its pictures taken
from the screen. Shared by the main job (under Xvfb when there is no display) and the
end-to-end test."""
import json
import os
import subprocess
import time

from xdisplay import TIMEOUT, Lines, click, fail, run, windows_of

WINDOW_SIZE = (760, 480)
DIALOG_SIZE = (380, 200)


class InstallerWindow:
    """`launcher` runs the installer (["wine"] for the Windows build); `preview` is skin-preview,
    or its command line with the environment to run it in."""

    def __init__(self, installer, preview, env, arguments=(), launcher=()):
        self.preview, self.preview_env = (preview, os.environ) if isinstance(preview, (str, os.PathLike)) \
            else (list(preview[0]), preview[1])
        self.env = env
        self.process = subprocess.Popen([*launcher, str(installer), *arguments], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lines = Lines(self.process.stderr)
        self.seen = []  # every line the installer logged, in order
        self.layouts = {}
        self.geometry = self.window_of_size(WINDOW_SIZE, "the installer window")

    def window_of_size(self, size, what):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                fail(f"the installer ended with {self.process.returncode} before {what} showed")
            for window, geometry in windows_of(self.process.pid, self.env).items():
                if (geometry["WIDTH"], geometry["HEIGHT"]) == size:
                    return dict(geometry, id=window)
            time.sleep(0.1)
        fail(f"{what} never showed")

    def layout(self, markup="MainWnd.xml", page=None):
        """Controls by name: where skin-preview's layout of the built-in skin puts them."""
        key = (markup, page)
        if key not in self.layouts:
            select = ["--select", f"mainTabLt={page}"] if page is not None else []
            command = self.preview if isinstance(self.preview, list) else [self.preview]
            report = run([*command, "--builtin", *select, "--layout", markup], self.preview_env).stdout
            self.layouts[key] = {c["name"]: c for c in json.loads(report) if c["name"]}
        return self.layouts[key]

    def click(self, name, page=None, markup="MainWnd.xml", origin=None):
        control = self.layout(markup, page)[name]
        left, top = origin or (self.geometry["X"], self.geometry["Y"])
        click(left + control["x"] + control["width"] // 2, top + control["y"] + control["height"] // 2,
              self.env)

    def wait_for(self, wanted, what, timeout=TIMEOUT * 3):
        """The first logged line from now on that ends with `wanted` (e.g. "page 3")."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.lines.next(deadline)
            if line is None:
                fail(f"{what}: the installer never logged {wanted!r}; last lines: {self.seen[-5:]}")
            self.seen.append(line)
            if line.rstrip().endswith(wanted):
                return line

    def answer_dialog(self, name, button):
        """Waits for the dialog `name` (its markup file) and clicks one of its buttons."""
        self.wait_for(f"dialog {name}", f"the dialog {name}")
        dialog = self.window_of_size(DIALOG_SIZE, f"the dialog {name}")
        time.sleep(0.3)  # its first frame
        self.click(button, markup=name, origin=(dialog["X"], dialog["Y"]))
        self.wait_for(f"dialog {name}: {self.result_of(button)}", f"the answer to {name}")

    @staticmethod
    def result_of(button):
        return {"okBtn": 0, "cancelBtn": 1}.get(button, 2)

    def shot(self, path, size=WINDOW_SIZE, origin=None):
        left, top = origin or (self.geometry["X"], self.geometry["Y"])
        run(["import", "-window", "root", "-crop", f"{size[0]}x{size[1]}+{left}+{top}", "+repage",
             str(path)], self.env)

    def type_text(self, text):
        run(["xdotool", "type", "--delay", "30", text], self.env)

    def key(self, *keys):
        run(["xdotool", "key", *keys], self.env)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stderr.close()
        return self.process.returncode
