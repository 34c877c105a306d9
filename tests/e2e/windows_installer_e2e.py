#!/usr/bin/env python3
"""The Windows installer as a user sees it, under Wine in a real X server against the local demo
services: the one-click installation to the finished page and the product started from it; a
second start while the window is open; Escape and the exit question; a custom folder typed,
with the question about the previous installation; the exit question asked while it installs,
still on top when the finished page comes; a failed download back on the page it started from,
with its dialog. Controls are found through the Windows skin-preview's layout report.

usage: windows_installer_e2e.py TovanelSetup.exe skin-preview.exe TovanelDemoPackage.exe OUTPUT
The layouts come from the test run's Wine prefix (WINEPREFIX, no display); the installer runs in
a prefix of its own on the X server, build-windows/wine-prefix-x11, made on first use.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "demo"))
import demo_env  # noqa: E402
from installer_window import DIALOG_SIZE, InstallerWindow  # noqa: E402
from xdisplay import TIMEOUT, expect_white_body, fail, start_xvfb  # noqa: E402

RECORD_KEY = r"HKCU\Software\ValkoSoft\Pelinora"
X11_PREFIX = ROOT / "build-windows" / "wine-prefix-x11"


def expect(condition, message):
    if not condition:
        fail(message)


def start_wine(display):
    """The X prefix's environment, with its server started for this display (its desktop
    process keeps the display it was started with, so the server lasts one run)."""
    env = dict(os.environ, DISPLAY=display, TOVANEL_WINEPREFIX=str(X11_PREFIX),
               TOVANEL_WINE_GRAPHICS="x11")
    env.pop("WINEPREFIX", None)
    subprocess.run(["bash", "-c", 'source "$0"', str(ROOT / "scripts" / "wine-env.sh")], env=env,
                   check=True, timeout=300, stdout=subprocess.DEVNULL)
    env = dict(demo_env.wine_environment(), DISPLAY=display, WINEPREFIX=str(X11_PREFIX))
    return env


def stop_wine(env):
    subprocess.run(["wineserver", "-k"], env=env, timeout=TIMEOUT, capture_output=True)


def linux_path(windows_path):
    """A path under Wine as the Linux side sees it."""
    drive, rest = windows_path[0].lower(), windows_path[2:].replace("\\", "/")
    if drive == "z":
        return pathlib.Path(rest)
    return X11_PREFIX / f"drive_{drive}" / rest.lstrip("/")


def installed_folder(env):
    """Where the record says the product went, or None."""
    with tempfile.TemporaryDirectory() as folder:
        exported = pathlib.Path(folder) / "records.reg"
        result = subprocess.run(["wine", "reg", "export", RECORD_KEY, demo_env.windows_path(exported)],
                                env=env, capture_output=True, timeout=60)
        if result.returncode != 0:
            return None
        text = exported.read_bytes().decode("utf-16")
    match = re.search(r'^"InstallPath"="(.*)"\r?$', text, re.MULTILINE)
    return linux_path(match.group(1).replace("\\\\", "\\")) if match else None


def forget_installation(env):
    subprocess.run(["wine", "reg", "delete", RECORD_KEY, "/f"], env=env, capture_output=True,
                   timeout=60)


def wait_for_file(path, what):
    deadline = time.monotonic() + TIMEOUT
    while not path.exists():
        if time.monotonic() > deadline:
            fail(f"{what}: {path} never appeared")
        time.sleep(0.1)


def main():
    if len(sys.argv) != 5:
        fail(__doc__)
    setup, preview, package, output = sys.argv[1:]
    output = pathlib.Path(output)
    output.mkdir(parents=True, exist_ok=True)
    # The layouts as the Windows build lays the skin out, from the prefix without a display.
    layouts = (["wine", preview], demo_env.wine_environment())
    xvfb, display = start_xvfb()
    env = None
    try:
        env = start_wine(display)
        with tempfile.TemporaryDirectory() as root, demo_env.DemoServer() as server:
            root = pathlib.Path(root)
            forget_installation(env)
            server.serve_package(pathlib.Path(package).read_bytes())
            installer = demo_env.prepare_installer(setup, root / "setup", server.base)

            runs = []

            def open_window(*arguments):
                # Each run's log stays beside the pictures, for whoever looks into a failure.
                runs.append(output / f"run-{len(runs) + 1}.log")
                log = f"-log={demo_env.windows_path(runs[-1])}"
                return InstallerWindow(installer, layouts, env, [*arguments, log],
                                       launcher=["wine"])

            # One click: terms, install, progress, finished; "立即体验" starts the product. The
            # download goes slowly enough to see the progress page.
            server.fault("/files/TovanelPackage.exe", "rate", str(os.path.getsize(package) // 2))
            started = time.monotonic()
            window = open_window()
            print(f"windows_installer_e2e: the window showed after {time.monotonic() - started:.2f} s")
            time.sleep(0.5)  # its first frame
            window.shot(output / "installer-welcome.png")
            window.click("treatyCb", page=0)
            window.click("defaultInstallBtn", page=0)
            window.wait_for("page 2", "the progress page")
            window.shot(output / "installer-progress.png")
            window.wait_for("page 3", "the finished page")
            time.sleep(0.3)
            window.shot(output / "installer-finished.png")
            folder = installed_folder(env)
            expect(folder is not None and (folder / "Tovanel.exe").exists(),
                   f"no product where the record says ({folder})")
            window.click("openProduceBtn", page=3)
            expect(window.process.wait(timeout=TIMEOUT) == 0, "the finish button closes with 0")
            window.close()
            wait_for_file(folder / "last-run", "the product started by the finish button")

            # A second start while the window is open exits 255 at once.
            window = open_window()
            second = subprocess.run(["wine", str(installer)], env=env, capture_output=True,
                                    timeout=TIMEOUT * 3)
            expect(second.returncode == 255, f"a second start exited {second.returncode}")

            # Escape does nothing; the exit question keeps the window with "继续安装".
            window.key("Escape")
            window.click("closebtn", page=0)
            window.answer_dialog("ExitTipWnd.xml", "cancelBtn")
            expect(window.process.poll() is None, "the window went after Escape or 继续安装")

            # A custom folder typed into the box; the previous installation lies elsewhere, so
            # the question comes, and "继续使用新目录" keeps the folder typed.
            window.click("treatyCb", page=0)
            window.click("customeBtn", page=0)
            window.wait_for("page 1", "the custom page")
            time.sleep(0.3)
            window.shot(output / "installer-custom.png")
            window.click("installDirEdit", page=1)
            window.key("ctrl+a")
            typed = root / "apps dir"
            window.type_text(demo_env.windows_path(typed))
            window.click("customeInstallBtn", page=1)
            window.answer_dialog("InstalledPathTipWnd.xml", "cancelBtn")
            window.wait_for("page 3", "the finished page of the custom installation")
            expect((typed / "QZPelinora" / "Tovanel.exe").exists(),
                   f"no product in {typed}/QZPelinora")
            window.key("alt+F4")  # finished: it closes at once
            expect(window.process.wait(timeout=TIMEOUT) == 0, "Alt+F4 on the finished page")
            window.close()

            # The exit question asked while it installs stays on top when the finished page
            # comes; "exit" then ends the installer, which has installed.
            server.fault("/files/TovanelPackage.exe", "rate", str(os.path.getsize(package) // 4))
            window = open_window()
            window.click("treatyCb", page=0)
            window.click("defaultInstallBtn", page=0)
            window.wait_for("page 2", "the progress page")
            window.click("closebtn", page=2)
            window.wait_for("dialog ExitTipWnd.xml", "the exit question")
            dialog = window.window_of_size(DIALOG_SIZE, "the exit question")
            window.wait_for("page 3", "the finished page behind the exit question")
            time.sleep(0.5)
            expect_white_body(dialog, output / "exit-question-over-finished.png",
                              "the exit question over the finished page", env)
            window.click("okBtn", markup="ExitTipWnd.xml", origin=(dialog["X"], dialog["Y"]))
            window.wait_for("dialog ExitTipWnd.xml: 0", "the answer to the exit question")
            expect(window.process.wait(timeout=TIMEOUT) == 0, "exit on the finished page")
            window.close()

            # A failed download goes back to the page it started from, with the network dialog.
            server.fault("/files/TovanelPackage.exe", "status", "404")
            window = open_window("-downloadtype=2")
            window.click("treatyCb", page=0)
            window.click("customeBtn", page=0)
            window.wait_for("page 1", "the custom page")
            window.click("customeInstallBtn", page=1)
            window.answer_dialog("NetworkTipWnd.xml", "okBtn")
            window.wait_for("page 1", "the custom page after the failed download")
            window.close()
            forget_installation(env)
    finally:
        if env is not None:
            stop_wine(env)
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)
    print("windows_installer_e2e: installed through the window under Wine, answered its "
          "questions, saw a failed download")


if __name__ == "__main__":
    main()
