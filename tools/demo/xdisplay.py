"""A private X server for windows under test or demonstration, and what xdotool, xwininfo and
ImageMagick tell about the windows on it. Shared by the end-to-end tests and the main job."""
import os
import select
import subprocess
import sys
import time

TIMEOUT = 20  # seconds for any one thing to happen


def fail(message):
    print(f"{os.path.basename(sys.argv[0])}: {message}", file=sys.stderr)
    sys.exit(1)


def start_xvfb():
    """An X server on a free display; the server picks the number and tells us."""
    read_end, write_end = os.pipe()
    # -noreset: the server would otherwise reset whenever its last client leaves, refusing
    # whoever connects in that moment.
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    # The server writes the number and then a line end, in two writes: read both before
    # closing, or the second write fails and the server ends.
    number = b""
    deadline = time.monotonic() + TIMEOUT
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_end, 32) if ready else b""
        if not chunk:
            server.kill()
            fail("Xvfb did not start")
        number += chunk
    os.close(read_end)
    display = ":" + number.decode().strip()
    # The number comes a moment before clients can always connect: wait until one can.
    deadline = time.monotonic() + TIMEOUT
    env = dict(os.environ, DISPLAY=display)
    while subprocess.run(["xdotool", "getmouselocation"], env=env, capture_output=True,
                         timeout=TIMEOUT).returncode != 0:
        if time.monotonic() > deadline:
            server.kill()
            fail("Xvfb takes no clients")
        time.sleep(0.05)
    return server, display


def run(args, env, **kwargs):
    return subprocess.run(args, env=env, check=True, capture_output=True, text=True, timeout=TIMEOUT, **kwargs)


class Lines:
    """The watcher's output, line by line, read straight from the pipe (a buffered reader would
    hide lines that select() then never reports)."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.pending = b""

    def next(self, deadline):
        """One line, or None when the deadline passes or the output ends."""
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                chunk = os.read(self.fd, 4096)
                if not chunk:
                    return None
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()


def find_window(title, env):
    """The X window of that title, once it exists (this xdotool's --sync gives up at once when
    the server has no such window yet)."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", title], env=env, capture_output=True,
                               text=True, timeout=TIMEOUT)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.1)
    fail(f"no window titled {title} appeared")


def depth(window, env):
    for line in run(["xwininfo", "-id", window], env).stdout.splitlines():
        if line.strip().startswith("Depth:"):
            return int(line.split(":")[1])
    fail("xwininfo gave no depth")


def pixel(picture, x, y, env):
    return run(["convert", picture, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"], env).stdout.strip()


def expect_white_body(area, shot, what, env):
    """Waits until the middle of `area` (a layout entry: X, Y, WIDTH and HEIGHT on the screen),
    as the screen shows it, is the white body of a dialog: a dialog lying over the installer
    window. The screen's crop is left in `shot`."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        run(["import", "-window", "root", "-crop",
             f"{area['WIDTH']}x{area['HEIGHT']}+{area['X']}+{area['Y']}", "+repage", str(shot)], env)
        seen = pixel(str(shot), area["WIDTH"] // 2, area["HEIGHT"] // 2 + 20, env)
        if seen in ("srgb(255,255,255)", "white"):
            return
        if time.monotonic() > deadline:
            fail(f"{what}: the dialog is not on top ({seen} at its middle); see {shot}")
        time.sleep(0.2)


def differing_pixels(picture, reference, env):
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "19%", picture, reference, "null:"],
                            env=env, capture_output=True, text=True, timeout=TIMEOUT)
    try:
        return int(float(result.stderr.split()[0]))
    except (IndexError, ValueError):
        fail(f"compare said: {result.stderr.strip()}")


def windows_of(pid, env):
    """The visible windows of a process, with their geometry."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True, timeout=TIMEOUT)
    windows = {}
    for window in found.stdout.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                                  capture_output=True, text=True, timeout=TIMEOUT)
        if geometry.returncode == 0:
            fields = dict(line.split("=") for line in geometry.stdout.split())
            windows[window] = {k: int(fields[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}
    return windows


def click(x, y, env):
    run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env)


def expect_line(lines, wanted, what):
    deadline = time.monotonic() + TIMEOUT
    while True:
        line = lines.next(deadline)
        if line is None:
            fail(f"{what}: no line starting {wanted!r} arrived")
        if line.split()[:len(wanted)] == wanted:
            return


def end(process):
    """Ends a child that is still running (a test that failed half way leaves none behind)."""
    if process.poll() is None:
        process.kill()
        process.wait()
