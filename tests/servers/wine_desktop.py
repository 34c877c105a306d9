#!/usr/bin/env python3
"""Keeps the Wine prefix's desktop up for a whole test run.

Wine's desktop process (explorer.exe) ends about a second after the last program with a window
has ended, and the next program that makes a window starts a new one, which inherits that
program's standard output and error. Under ctest those are the test's pipes, and ctest waits for
them to close: the test passed and then "ran" until the desktop ended, which while other tests
make windows may be never (ctest's timeout). A program of our own, with its output elsewhere,
holds a window from the start of the run to its end, so that the desktop starts once, here.

  wine_desktop.py start PID_FILE SKIN_PREVIEW_EXE   returns once the desktop process runs
  wine_desktop.py stop PID_FILE                     ends the program (and so, soon, the desktop)
"""
import os
import pathlib
import signal
import subprocess
import sys
import time

TIMEOUT = 120


def start(pid_file, preview):
    stop(pid_file)
    pid_path = pathlib.Path(pid_file)
    pid_path.parent.mkdir(parents=True, exist_ok=True)
    notes = pid_path.with_suffix(".log")
    # A small dialog of the installer's skin, shown until it is ended; a session of its own, so
    # that nothing of the run's terminal or pipes reaches it or the desktop it starts. It notes
    # "windowinit" once its window is up, and with it the desktop.
    with open(notes, "wb") as output:
        holder = subprocess.Popen(["wine", preview, "--watch", "--builtin", "ExitTipWnd.xml"],
                                  stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
    pid_path.write_text(str(holder.pid))
    deadline = time.monotonic() + TIMEOUT
    while b"windowinit" not in notes.read_bytes():
        if holder.poll() is not None:
            sys.exit(f"wine_desktop: the window's program ended with {holder.returncode}")
        if time.monotonic() > deadline:
            sys.exit("wine_desktop: no window within two minutes")
        time.sleep(0.1)


def stop(pid_file):
    path = pathlib.Path(pid_file)
    try:
        pid = int(path.read_text())
    except (OSError, ValueError):
        return
    try:
        os.killpg(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    path.unlink(missing_ok=True)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "start":
        start(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        stop(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
