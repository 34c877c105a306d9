#!/usr/bin/env python3
"""The Windows installer's window under Wine in a real X server against the demo services,
measured from outside, as installer_bench.py measures the Linux one:

- start-up to the first frame on the screen while the theme service hangs (median of 7 runs),
  with the prefix's wineserver and desktop process already running, the installer stripped as
  shipped;
- CPU used over 10 s while nobody touches it, on pages 0 and 1, and on page 3 once its check
  mark is drawn, with the pointer over the window and away from it; Wine's own processes
  (wineserver, the desktop) over the same spans, apart;
- peak resident memory (VmHWM) of a windowed installation of a 1 GiB package.

usage: windows_installer_bench.py BUILD_FOLDER WINDOWS_BUILD_FOLDER
(BUILD_FOLDER holds the Linux bench/first_frame.)
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools" / "demo"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import demo_env  # noqa: E402
import windows_installer_e2e as e2e  # noqa: E402
from installer_bench import SECONDS, cpu_ms, peak_rss_mb  # noqa: E402
from installer_window import InstallerWindow  # noqa: E402
from xdisplay import start_xvfb  # noqa: E402


def wine_helpers():
    """The Linux processes of the prefix's own programs: the server and the desktop."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            command = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ")
        except OSError:
            continue
        if b"wineserver" in command or b"explorer.exe" in command:
            found.append(int(pid))
    return found


def idle(window, what, env):
    """With the pointer resting over the window, where the last click left it, and then away
    from it: Wine looks at the pointer every 400 ms in the process while a window asks to hear
    when the pointer leaves (Windows tells without looking)."""
    helpers = wine_helpers()
    for where in ("pointer over the window", "pointer away"):
        if where == "pointer away":
            subprocess.run(["xdotool", "mousemove", "0", "0"], env=env, check=True, timeout=30)
            time.sleep(1.0)
        before = cpu_ms(window.process.pid)
        helpers_before = sum(cpu_ms(pid) for pid in helpers)
        time.sleep(SECONDS)
        used = cpu_ms(window.process.pid) - before
        helpers_used = sum(cpu_ms(pid) for pid in helpers) - helpers_before
        print(f"{what}, {where}: {used:.2f} ms of CPU over {SECONDS} s "
              f"({used / SECONDS / 10:.2f} % of one core); Wine's own processes meanwhile: "
              f"{helpers_used:.2f} ms")


def main():
    build, windows = (pathlib.Path(p).resolve() for p in sys.argv[1:3])
    package = windows / "TovanelDemoPackage.exe"
    layouts = (["wine", str(windows / "skin-preview.exe")], demo_env.wine_environment())
    xvfb, display = start_xvfb()
    env = None
    try:
        env = e2e.start_wine(display)
        with demo_env.DemoServer() as server, tempfile.TemporaryDirectory() as root:
            root = pathlib.Path(root)
            e2e.forget_installation(env)
            server.serve_package(package.read_bytes())
            # As shipped: without the debugging information of the build, which Windows maps
            # with the program (the build's own file starts about 75 ms slower under Wine).
            shipped = root / "TovanelSetup.exe"
            subprocess.run(["x86_64-w64-mingw32-strip", "-o", str(shipped),
                            str(windows / "TovanelSetup.exe")], check=True, timeout=120)
            installer = demo_env.prepare_installer(shipped, root / "setup", server.base)

            # The theme service hangs for a minute at every request.
            server.fault("/api/v4/InstallerTheme", "stall", "60")
            times = []
            for _ in range(7):
                result = subprocess.run([str(build / "bench" / "first_frame"), "760", "480", shutil.which("wine"),
                                         str(installer)], env=env, capture_output=True, text=True,
                                        timeout=120)
                if result.returncode != 0:
                    sys.exit(f"first_frame: {result.stderr.strip()}")
                times.append(float(result.stdout))
            print(f"start to first frame under Wine, theme service hanging: median "
                  f"{statistics.median(times):.1f} ms (runs: {', '.join(f'{t:.0f}' for t in times)})")
            server.reset()
            server.serve_package(package.read_bytes())

            window = InstallerWindow(installer, layouts, env, launcher=["wine"])
            time.sleep(1.0)
            idle(window, "page 0, idle", env)
            print(f"page 0 shown: peak resident memory {peak_rss_mb(window.process.pid):.1f} MB "
                  f"(Wine's own libraries, fonts and heaps included)")
            window.click("treatyCb", page=0)
            window.click("customeBtn", page=0)
            window.wait_for("page 1", "the custom page")
            time.sleep(1.0)
            idle(window, "page 1, idle", env)
            window.click("customeInstallBtn", page=1)
            window.wait_for("page 3", "the finished page", timeout=120)
            time.sleep(2.0)  # the check mark is drawn
            idle(window, "page 3, idle", env)
            window.close()

            # 1 GiB: generated bytes, not a program: its run fails at once, after the whole
            # download has gone through the installer.
            size = 1 << 30
            server.control("PUT", f"file?path=/files/Big.exe&size={size}")
            server.control("PUT", f"redirect?from={demo_env.DOWNLOAD_ROUTE}&to=/files/Big.exe")
            e2e.forget_installation(env)
            window = InstallerWindow(installer, layouts, env, launcher=["wine"])
            window.click("treatyCb", page=0)
            window.click("defaultInstallBtn", page=0)
            window.wait_for("dialog MessageBox2Wnd.xml", "the failed run of the big package",
                            timeout=600)
            print(f"windowed installation of a 1 GiB package under Wine: peak resident memory "
                  f"{peak_rss_mb(window.process.pid):.1f} MB")
            window.close()
            e2e.forget_installation(env)
    finally:
        if env is not None:
            e2e.stop_wine(env)
        xvfb.terminate()
        xvfb.wait(timeout=60)


if __name__ == "__main__":
    main()
