#!/usr/bin/env python3
"""CPU time an open window with nothing animating uses while idle, in a real X server.

usage: idle_cpu.py BUILD_FOLDER [SECONDS]
Prints the milliseconds of CPU (user + system) the sample window used over the idle span.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import window_e2e  # noqa: E402  (the X server helpers)


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    return ticks * 1000 / os.sysconf("SC_CLK_TCK")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    sample = os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "skin", "sample", "Sample.xml")
    server, display = window_e2e.start_xvfb()
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11")
    title = f"idle-{os.getpid()}"
    window = subprocess.Popen([os.path.join(build, "skin-preview"), "--watch", "--title", title, sample],
                              env=env, stdout=subprocess.DEVNULL)
    try:
        window_e2e.find_window(title, env)
        time.sleep(1.0)  # the first paints
        before = cpu_ms(window.pid)
        time.sleep(seconds)
        used = cpu_ms(window.pid) - before
        print(f"idle window: {used:.0f} ms of CPU over {seconds:.0f} s")
    finally:
        window.kill()
        window.wait()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
