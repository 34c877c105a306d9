#!/usr/bin/env python3
"""The main job: serves the demo package and a theme with two slides on loopback, and installs
the package with the installer's window: on the desktop when there is one; else in a private X
server (Xvfb), clicking through the pages as a user would and saving a picture of each page to
BUILD_DIR/demo/. With -silent=true it installs without a window, as before.

usage: run_demo.py BUILD_DIR [--windows] [installer switches...]
With --windows, BUILD_DIR is the Windows build and the installer runs under Wine.
Everything it writes stays below BUILD_DIR/demo (install folder, per-user folders, records).
"""
import os
import pathlib
import shutil
import subprocess
import sys
import time

import demo_env


def install_silently(installer, env, folder, switches):
    print(f"installing into {folder} without a window", flush=True)
    result = subprocess.run([str(installer), *switches, f"-installdir={folder}"], env=env,
                            stderr=subprocess.DEVNULL)
    return result.returncode, folder


def install_on_the_desktop(installer, env, switches):
    print("the installer window is open on your desktop; install, then close it", flush=True)
    result = subprocess.run([str(installer), *switches], env=env, stderr=subprocess.DEVNULL)
    return result.returncode, demo_env.default_folder(env)


def click_through(window, demo):
    """Terms, the custom page, install, the finished page and the product started, with a
    picture of each page; the installer's exit code."""
    time.sleep(0.5)
    window.shot(demo / "page0-welcome.png")
    window.click("treatyCb", page=0)
    window.click("customeBtn", page=0)
    window.wait_for("page 1", "the custom page")
    time.sleep(0.3)
    window.shot(demo / "page1-custom.png")
    window.click("customeInstallBtn", page=1)
    window.wait_for("page 2", "the progress page")
    time.sleep(3.0)  # the first slide, the bar under way
    window.shot(demo / "page2-progress.png")
    window.wait_for("page 3", "the finished page")
    time.sleep(1.0)  # the check mark drawn
    window.shot(demo / "page3-finished.png")
    window.click("openProduceBtn", page=3)
    code = window.process.wait(timeout=60)
    window.close()
    return code


def install_under_xvfb(installer, env, switches, build, demo, server):
    from installer_window import InstallerWindow
    from xdisplay import start_xvfb

    xvfb, display = start_xvfb()
    env = demo_env.on_display(env, display)
    print(f"no desktop: the installer window runs on a private X server ({display}); "
          f"pictures of its pages go to {demo}", flush=True)
    # A slower download, so that the progress page and the theme's slides can be seen.
    package = build / "TovanelDemoPackage"
    server.fault("/files/TovanelPackage.exe", "rate", str(package.stat().st_size // 5))
    try:
        code = click_through(InstallerWindow(installer, build / "skin-preview", env, switches),
                             demo)
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=20)
    return code, demo_env.default_folder(env)


def install_under_wine(build, demo, switches):
    """The Windows build under Wine: silently, or with its window (on the desktop when there is
    one, else clicked through on a private X server, with pictures of its pages in `demo`). The
    window runs in a prefix of its own with Wine's X11 driver."""
    sys.path.insert(0, str(demo_env.ROOT / "tests" / "e2e"))
    import windows_installer_e2e as wine_session
    from installer_window import InstallerWindow
    from xdisplay import start_xvfb

    silent = "-silent=true" in switches
    folder = demo / "install" / "Tovanel"
    if silent:
        switches = [*switches, f"-installdir={demo_env.windows_path(folder)}"]
    env = demo_env.wine_environment()
    xvfb = None
    with demo_env.DemoServer() as server:
        server.serve_package((build / "TovanelDemoPackage.exe").read_bytes())
        server.serve_theme(sorted((build / "skin" / "demo").glob("slide*.png")))
        installer = demo_env.prepare_installer(build / "TovanelSetup.exe", demo / "setup",
                                               server.base)
        print(f"demo server on {server.base}", flush=True)
        if silent:
            print(f"installing into {folder} under Wine, without a window", flush=True)
            code = subprocess.run(["wine", str(installer), *switches], env=env,
                                  stderr=subprocess.DEVNULL).returncode
        elif os.environ.get("DISPLAY"):
            env = wine_session.start_wine(os.environ["DISPLAY"])
            print("the installer window is open on your desktop; install, then close it",
                  flush=True)
            code = subprocess.run(["wine", str(installer), *switches], env=env,
                                  stderr=subprocess.DEVNULL).returncode
            folder = wine_session.installed_folder(env) or folder
            wine_session.stop_wine(env)
            env = demo_env.wine_environment()
        else:
            xvfb, display = start_xvfb()
            print(f"no desktop: the installer window runs under Wine on a private X server "
                  f"({display}); pictures of its pages go to {demo}", flush=True)
            layouts = (["wine", str(build / "skin-preview.exe")], env)
            env = wine_session.start_wine(display)
            package = build / "TovanelDemoPackage.exe"
            server.fault("/files/TovanelPackage.exe", "rate", str(package.stat().st_size // 5))
            try:
                code = click_through(InstallerWindow(installer, layouts, env, switches,
                                                     launcher=["wine"]), demo)
                # In the window's own prefix, where its records say.
                folder = wine_session.installed_folder(env) or folder
            finally:
                wine_session.stop_wine(env)
                xvfb.terminate()
                xvfb.wait(timeout=20)
            env = demo_env.wine_environment()  # the product runs in the prefix without display
    print(f"TovanelSetup.exe exited with {code}")
    product = folder / "Tovanel.exe"
    if code == 0 and product.exists():
        print(subprocess.run(["wine", str(product)], env=env, capture_output=True,
                             text=True).stdout.strip())
    return code


def main():
    windows = "--windows" in sys.argv[2:]
    build = pathlib.Path(sys.argv[1]).resolve()
    switches = [s for s in sys.argv[2:] if s != "--windows"]
    demo = build / "demo"
    shutil.rmtree(demo, ignore_errors=True)
    if windows:
        return install_under_wine(build, demo, switches)
    env = demo_env.contained_environment(demo / "home")
    with demo_env.DemoServer() as server:
        server.serve_package((build / "TovanelDemoPackage").read_bytes())
        server.serve_theme(sorted((build / "skin" / "demo").glob("slide*.png")))
        installer = demo_env.prepare_installer(build / "TovanelSetup", demo / "setup", server.base)
        print(f"demo server on {server.base}", flush=True)
        if "-silent=true" in switches:
            code, folder = install_silently(installer, env, demo / "install" / "Tovanel", switches)
        elif os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"):
            code, folder = install_on_the_desktop(installer, env, switches)
        else:
            code, folder = install_under_xvfb(installer, env, switches, build, demo, server)
    print(f"TovanelSetup exited with {code}")
    product = folder / "Tovanel"
    if code == 0 and product.exists():
        print(subprocess.run([str(product)], capture_output=True, text=True).stdout.strip())
    return code


if __name__ == "__main__":
    sys.exit(main())
