#!/usr/bin/env python3
"""The installer as a user sees it, in a real X server against the local demo services: the
one-click installation to the finished page and the product started from it; a custom folder
typed, with the question about the previous installation; Escape, the exit question and Alt+F4;
a download failure back on the page it started from, with its dialog; a failed installation with
the package's text and back to the welcome page; a second start while the window is open; a
folder chosen with the desktop's chooser (a stand-in portal, zenity); a termination request while
the chooser is open; the display lost while the package runs.
Controls are found through skin-preview's layout report.

usage: installer_e2e.py TOVANEL_SETUP SKIN_PREVIEW DEMO_PACKAGE FAKE_PORTAL_SERVICE OUTPUT_FOLDER
"""
import os
import pathlib
import signal
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo"))
import demo_env  # noqa: E402
from installer_window import InstallerWindow  # noqa: E402
from xdisplay import TIMEOUT, fail  # noqa: E402


def expect(condition, message):
    if not condition:
        fail(message)


def main():
    if len(sys.argv) != 6:
        fail(__doc__)
    setup, preview, package, fake_portal, output = sys.argv[1:]
    output = pathlib.Path(output)
    output.mkdir(parents=True, exist_ok=True)
    with demo_env.private_session() as (_, root, env, server):
        # The desktop's opener notes what it was asked to open instead of starting a browser.
        bin_folder = root / "bin"
        bin_folder.mkdir()
        opener = bin_folder / "xdg-open"
        opener.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{root / 'opened'}'\n")
        opener.chmod(0o755)
        env["PATH"] = f"{bin_folder}:{env['PATH']}"
        server.serve_package(pathlib.Path(package).read_bytes())
        installer = demo_env.prepare_installer(setup, root / "setup", server.base)
        default_folder = demo_env.default_folder(env)

        # One click: terms, install, progress, finished; "立即体验" starts the product. The
        # download goes slowly enough to see the progress page.
        server.fault("/files/TovanelPackage.exe", "rate", str(os.path.getsize(package) // 2))
        window = InstallerWindow(installer, preview, env)
        window.shot(output / "installer-welcome.png")
        window.click("treatyCb", page=0)
        window.click("defaultInstallBtn", page=0)
        window.wait_for("page 2", "the progress page")
        window.shot(output / "installer-progress.png")
        window.wait_for("page 3", "the finished page")
        window.shot(output / "installer-finished.png")
        window.click("openProduceBtn", page=3)
        expect(window.process.wait(timeout=TIMEOUT) == 0, "the finish button closes with 0")
        window.close()
        expect((default_folder / "Tovanel").exists(), f"no product in {default_folder}")
        wait_for_file(default_folder / "last-run", "the product started by the finish button")

        # A second start while the window is open exits 255 at once, saying nothing.
        window = InstallerWindow(installer, preview, env)
        second = subprocess.run([str(installer)], env=env, capture_output=True, timeout=TIMEOUT)
        expect(second.returncode == 255, f"a second start exited {second.returncode}")

        # Escape does nothing; the exit question keeps the window with "继续安装".
        window.key("Escape")
        window.click("closebtn", page=0)
        window.answer_dialog("ExitTipWnd.xml", "cancelBtn")
        expect(window.process.poll() is None, "the window went after Escape or 继续安装")

        # A custom folder typed into the box; the previous installation lies elsewhere, so the
        # question comes, and "继续使用新目录" keeps the folder typed.
        window.click("treatyCb", page=0)
        window.click("customeBtn", page=0)
        window.wait_for("page 1", "the custom page")
        window.shot(output / "installer-custom.png")
        window.click("installDirEdit", page=1)
        window.key("ctrl+a")
        typed = root / "apps dir"
        window.type_text(str(typed))
        window.click("customeInstallBtn", page=1)
        window.answer_dialog("InstalledPathTipWnd.xml", "cancelBtn")
        window.wait_for("page 2", "the progress page of the custom installation")
        window.key("alt+F4")  # nothing closes the window while it installs
        window.wait_for("page 3", "the finished page of the custom installation")
        expect(window.process.poll() is None, "Alt+F4 closed the window while installing")
        expect((typed / "QZPelinora" / "Tovanel").exists(), f"no product in {typed}/QZPelinora")
        window.key("alt+F4")  # finished: it closes at once
        expect(window.process.wait(timeout=TIMEOUT) == 0, "Alt+F4 on the finished page")
        window.close()

        # A failed download goes back to the page it started from, with the network dialog;
        # a failed installation shows the package's text and goes back to the welcome page.
        server.fault("/files/TovanelPackage.exe", "status", "404")
        window = InstallerWindow(installer, preview, env, ["-downloadtype=2"])
        window.click("treatyCb", page=0)
        window.click("customeBtn", page=0)
        window.wait_for("page 1", "the custom page")
        window.click("customeInstallBtn", page=1)  # the folder of the last installation
        window.answer_dialog("NetworkTipWnd.xml", "okBtn")
        window.wait_for("page 1", "the custom page after the failed download")

        # A package that fails: its text in the dialog, then the welcome page.
        server.reset()
        server.serve_package(b"#!/bin/sh\necho 'Error=the disk is full'\n")
        window.click("backBtn", page=1)
        window.wait_for("page 0", "the welcome page")
        window.click("defaultInstallBtn", page=0)
        window.answer_dialog("MessageBox2Wnd.xml", "okBtn")
        window.wait_for("page 0", "the welcome page after the failed installation")
        window.close()
    choosing_a_folder(setup, preview, fake_portal)
    display_lost_while_installing(setup, preview)
    print("installer_e2e: installed through the window, answered its questions, saw its failures,"
          " chose a folder, outlived its display")


def open_chooser(window):
    """Terms accepted, the custom page, Browse."""
    window.click("treatyCb", page=0)
    window.click("customeBtn", page=0)
    window.wait_for("page 1", "the custom page")
    window.click("chDirBtn", page=1)


def choosing_a_folder(setup, preview, fake_portal):
    """Browse ("浏览") through the desktop portal (a stand-in on a private bus) that answers after
    two seconds: the folder fills the box and is the one installed into. With zenity open
    instead, a termination request ends the chooser and the installer at once."""
    with demo_env.private_session() as (_, root, env, server):
        chosen = root / "chosen by the portal"
        chosen.mkdir()
        bin_folder = root / "bin"
        bin_folder.mkdir()
        zenity = bin_folder / "zenity"
        zenity_pid = root / "zenity.pid"
        zenity.write_text(f"#!/bin/sh\necho $$ > '{zenity_pid}.part'\n"
                          f"mv '{zenity_pid}.part' '{zenity_pid}'\nexec sleep 600\n")
        zenity.chmod(0o755)
        env["PATH"] = f"{bin_folder}:{env['PATH']}"
        server.serve_package(b"#!/bin/sh\necho 'State=Success'\n")
        installer = demo_env.prepare_installer(setup, root / "setup", server.base)

        portal = subprocess.Popen([fake_portal, str(chosen), "2000"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        banner = portal.stdout.readline().decode()
        expect(banner.startswith("BUS "), f"the stand-in portal said {banner!r}")
        window = InstallerWindow(installer, preview,
                                 dict(env, DBUS_SESSION_BUS_ADDRESS=banner.split()[1]))
        open_chooser(window)
        time.sleep(3)  # the portal answers after two seconds
        window.click("customeInstallBtn", page=1)
        window.wait_for("page 3", "the finished page of the folder chosen")
        window.key("alt+F4")
        expect(window.process.wait(timeout=TIMEOUT) == 0, "Alt+F4 on the finished page")
        window.close()
        portal.stdin.close()
        expect(portal.stdout.read().decode().strip() == "REQUESTS 1", "the portal was not asked once")
        portal.wait(timeout=TIMEOUT)
        store = pathlib.Path(env["XDG_CONFIG_HOME"]) / "ValkoSoft" / "Pelinora" / "registry.json"
        expect(str(chosen / "QZPelinora") in store.read_text(encoding="utf-8"),
               "not installed into the folder the portal gave")
        expect(not zenity_pid.exists(), "zenity was asked beside the portal")

        # No portal: zenity, which waits; SIGTERM ends it and the installer.
        window = InstallerWindow(installer, preview, env)
        open_chooser(window)
        wait_for_file(zenity_pid, "the chooser")
        window.process.send_signal(signal.SIGTERM)
        code = window.process.wait(timeout=TIMEOUT)
        expect(code == 128 + signal.SIGTERM, f"SIGTERM with the chooser open: exit {code}")
        pid = zenity_pid.read_text().strip()
        deadline = time.monotonic() + TIMEOUT
        while pathlib.Path(f"/proc/{pid}").exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        expect(not pathlib.Path(f"/proc/{pid}").exists(), "the chooser outlived the installer")
        window.close()


def display_lost_while_installing(setup, preview):
    """Browse with zenity fills the folder box; then the display goes away (logout, a lost
    remote session) while the package runs: the package finishes, the installation is recorded,
    the package file goes and the installer exits with the outcome's code."""
    with demo_env.private_session() as (xvfb, root, env, server):
        chosen = root / "chosen 'by' the user"
        chosen.mkdir()
        bin_folder = root / "bin"
        bin_folder.mkdir()
        zenity = bin_folder / "zenity"
        zenity.write_text("#!/bin/sh\nsleep 1\ncat \"$(dirname \"$0\")/answer\"\n")
        zenity.chmod(0o755)
        (bin_folder / "answer").write_text(f"{chosen}\n")
        env["PATH"] = f"{bin_folder}:{env['PATH']}"
        server.serve_package(b"#!/bin/sh\nsleep 3\necho 'State=Success'\n")
        installer = demo_env.prepare_installer(setup, root / "setup", server.base)
        folder = chosen / "QZPelinora"

        window = InstallerWindow(installer, preview, env)
        open_chooser(window)
        time.sleep(2)  # the chooser answers after a second
        window.click("customeInstallBtn", page=1)
        window.wait_for("IST_CODE_START", "the package started")
        xvfb.kill()
        xvfb.wait(timeout=TIMEOUT)
        code = window.process.wait(timeout=TIMEOUT * 3)
        expect(not any(line.rstrip().endswith("dialog MessageBox2Wnd.xml") for line in window.seen),
               "a dialog said the chooser was missing")
        expect(code == 0, f"the installer exited {code} after its display went")
        store = pathlib.Path(env["XDG_CONFIG_HOME"]) / "ValkoSoft" / "Pelinora" / "registry.json"
        expect(store.exists() and str(folder) in store.read_text(encoding="utf-8"),
               "the installation was not recorded")
        expect(not (folder / "__Package_Pelinora.exe").exists(), "the package file stayed")
        window.close()


def wait_for_file(path, what):
    deadline = time.monotonic() + TIMEOUT
    while not path.exists():
        if time.monotonic() > deadline:
            fail(f"{what}: {path} never appeared")
        time.sleep(0.1)


if __name__ == "__main__":
    main()
