#!/usr/bin/env python3
"""What describing the window to screen readers costs, measured from outside, side by side in
one run on a private accessibility bus whose desktop says accessibility is off, with a client
listening for the events a screen reader listens for. The installer is started as users start
it (the service stays off, having asked the desktop), with the service forced on
(TOVANEL_ACCESSIBILITY=1), and, when given, as another build of it (the one before the service
existed, say):

- start-up to the first frame on the screen (median of 7 runs each, BENCH_RUNS to change it,
  the modes alternating);
- CPU used over 10 s on the idle welcome page (3 runs each, alternating);
- how long the client takes to walk the welcome page's whole tree.

Runs with the system's Python, which has GObject introspection.

usage: accessibility_bench.py BUILD_FOLDER [OTHER_INSTALLER]
"""
import os
import pathlib
import statistics
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools" / "demo"))
import demo_env  # noqa: E402
from accessibility_bus import accessibility_bus  # noqa: E402
from installer_bench import cpu_ms  # noqa: E402

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

SECONDS = 10


def pump(seconds):
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.iteration(False):
            pass
        time.sleep(0.01)


def walk(accessible):
    count = 1
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            accessible.get_name()
            accessible.get_role_name()
            count += walk(child)
    return count


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == "TovanelSetup":
            return child
    return None


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    with demo_env.private_session() as (_, root, env, server):
        with accessibility_bus(env) as env:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
            Atspi.init()
            listener = Atspi.EventListener.new(lambda event: None)
            for kind in ("object:state-changed", "object:property-change", "object:children-changed",
                         "object:text-changed", "window:activate", "focus:"):
                listener.register(kind)
            server.serve_package(b"#!/bin/sh\n")
            installer = demo_env.prepare_installer(build / "TovanelSetup", root / "setup", server.base)
            server.fault("/api/v4/InstallerTheme", "stall", "60")
            modes = {"off": (installer, env), "on": (installer, dict(env, TOVANEL_ACCESSIBILITY="1"))}
            if len(sys.argv) > 2:
                other = demo_env.prepare_installer(pathlib.Path(sys.argv[2]).resolve(),
                                                   root / "other", server.base)
                modes["other build"] = (other, env)

            frames = {mode: [] for mode in modes}
            for _ in range(int(os.environ.get("BENCH_RUNS", "7"))):
                for mode, (program, mode_env) in modes.items():
                    result = subprocess.run([str(build / "bench" / "first_frame"), "760", "480",
                                             str(program)], env=mode_env, capture_output=True,
                                            text=True, timeout=120)
                    if result.returncode != 0:
                        sys.exit(f"first_frame: {result.stderr.strip()}")
                    frames[mode].append(float(result.stdout))
                    pump(0.2)
            for mode, times in frames.items():
                print(f"accessibility {mode}: start to first frame median "
                      f"{statistics.median(times):.1f} ms (runs: {', '.join(f'{t:.0f}' for t in times)})")
            for mode in modes:
                if mode != "off":
                    ratio = statistics.median(frames[mode]) / statistics.median(frames["off"])
                    print(f"first frame {mode}/off: {ratio:.3f}")

            idle = {mode: [] for mode in modes}
            walks = []
            for _ in range(3):
                for mode, (program, mode_env) in modes.items():
                    process = subprocess.Popen([str(program)], env=mode_env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    try:
                        pump(2.0)
                        if mode == "on":
                            app = application()
                            if app is None:
                                sys.exit("the installer is not on the accessibility bus")
                            started = time.monotonic()
                            count = walk(app)
                            walks.append(((time.monotonic() - started) * 1000, count))
                            pump(1.0)
                        before = cpu_ms(process.pid)
                        pump(SECONDS)
                        idle[mode].append(cpu_ms(process.pid) - before)
                    finally:
                        process.terminate()
                        process.wait(timeout=30)
            for mode, used in idle.items():
                print(f"accessibility {mode}: idle welcome page {statistics.median(used):.2f} ms of CPU "
                      f"over {SECONDS} s (runs: {', '.join(f'{u:.2f}' for u in used)})")
            for elapsed, count in walks:
                print(f"a client walked {count} objects in {elapsed:.0f} ms")


if __name__ == "__main__":
    main()
