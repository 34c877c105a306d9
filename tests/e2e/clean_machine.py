#!/usr/bin/env python3
"""The release executables on machines that have nothing of the build, against our loopback demo
server: each installs the demo package silently and then through its window, clicked page by page
as a user would, and the finished page starts the product.

  - Linux: a copy of the minimal Debian system (an overlay over ROOT, fresh for each run), the
    installer in the Downloads folder of its user "tester" and run as that user, its window on a
    private X server of ours;
  - Windows: a new Wine prefix that has nothing but the installer.

usage: clean_machine.py ROOT LINUX_BUILD WINDOWS_BUILD OUTPUT
Run as root in a mount namespace of its own (scripts/clean-machine-test.sh). The pictures of the
pages, the logs and the times go to OUTPUT.
"""
import contextlib
import os
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "demo"))
import demo_env  # noqa: E402
from installer_window import InstallerWindow  # noqa: E402
from run_demo import click_through  # noqa: E402
from xdisplay import TIMEOUT, fail, start_xvfb  # noqa: E402

USER_ID = 1000  # "tester", made with the system
HOME = pathlib.PurePosixPath("/home/tester")
DOWNLOADS = HOME / "Downloads"
# Where an installation by that user goes when nothing else is said.
PRODUCT_FOLDER = HOME / ".local" / "share" / "Valko" / "QZPelinora"


def expect(condition, message):
    if not condition:
        fail(message)


def run(command, log, env=None, timeout=TIMEOUT * 6):
    """Runs `command` with its output appended to `log` (never to a pipe: Wine's desktop process,
    started by the first program with a window, would hold a pipe open after the program ends)."""
    with open(log, "a") as output:
        output.write(f"$ {' '.join(map(str, command))}\n")
        output.flush()
        return subprocess.run(list(map(str, command)), env=env, stdout=output,
                              stderr=subprocess.STDOUT, timeout=timeout).returncode


@contextlib.contextmanager
def fresh_system(root, scratch):
    """A writable copy of the minimal system for one run: an overlay over `root`, with the
    kernel's /dev and /proc, an empty /tmp and the user's runtime folder. Yields its top."""
    shutil.rmtree(scratch, ignore_errors=True)
    upper, work, top = scratch / "upper", scratch / "work", scratch / "top"
    for folder in (upper, work, top):
        folder.mkdir(parents=True)
    mounts = []

    def mount(*arguments):
        subprocess.run(["mount", *map(str, arguments)], check=True, timeout=TIMEOUT)
        mounts.append(arguments[-1])

    try:
        mount("-t", "overlay", "overlay", "-o", f"lowerdir={root},upperdir={upper},workdir={work}", top)
        mount("--rbind", "/dev", top / "dev")
        mount("-t", "proc", "proc", top / "proc")
        mount("-t", "tmpfs", "-o", "mode=1777", "tmpfs", top / "tmp")
        runtime = top / "run" / "user" / str(USER_ID)
        runtime.mkdir(parents=True)
        os.chown(runtime, USER_ID, USER_ID)
        runtime.chmod(0o700)
        yield top
    finally:
        for target in reversed(mounts):
            subprocess.run(["umount", "--lazy", "--recursive", str(target)], timeout=TIMEOUT)


def inside(top, path):
    return top / str(path).lstrip("/")


def user_environment(display=None):
    """The environment of a desktop user's session on the minimal system."""
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(HOME), "USER": "tester",
           "LOGNAME": "tester", "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": f"/run/user/{USER_ID}"}
    if display:
        env["DISPLAY"] = display
    return env


def as_user(top):
    # By its full name: the user's environment has no sbin folder on its PATH.
    return [shutil.which("chroot"), f"--userspec={USER_ID}:{USER_ID}", str(top)]


def place_installer(top, installer, server):
    """The installer as the user downloaded it, with the configuration pointing at the server."""
    downloads = inside(top, DOWNLOADS)
    demo_env.prepare_installer(installer, downloads, server.base)
    for path in (downloads, *downloads.iterdir()):
        os.chown(path, USER_ID, USER_ID)
    return DOWNLOADS / pathlib.Path(installer).name


def check_product(top, log, what):
    product = inside(top, PRODUCT_FOLDER / "Tovanel")
    expect(product.exists(), f"{what}: no product at {PRODUCT_FOLDER}")
    expect(run([*as_user(top), PRODUCT_FOLDER / "Tovanel"], log, user_environment()) == 0,
           f"{what}: the installed product does not run on the minimal system")


def certificates(folder):
    """An authority made for this run and a certificate it signed for 127.0.0.1: the server's
    certificate, its key and the authority, as files."""
    folder.mkdir(parents=True)
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for command in (
            ["req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=Clean machine test authority"],
            ["req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"],
            ["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-out", "server.pem", "-extfile", "server.ext"]):
        (folder / "server.ext").write_text("subjectAltName=IP:127.0.0.1\n")
        subprocess.run(["openssl", *command], cwd=folder, check=True, capture_output=True,
                       timeout=TIMEOUT)
    return folder / "server.pem", folder / "server.key", folder / "ca.pem"


def https(root, build, output):
    """Over HTTPS, the system's own authorities decide: the release executable carries its TLS
    library, and finds the store where the system keeps it."""
    installer = build / "TovanelSetup"
    log = output / "linux-https.log"
    tls = certificates(output / "certificates")
    with demo_env.DemoServer(tls=tls) as server, fresh_system(root, output / "system") as top:
        server.serve_package((build / "TovanelDemoPackage").read_bytes())
        place_installer(top, installer, server)
        command = [*as_user(top), DOWNLOADS / "TovanelSetup", "-silent=true"]
        code = run(command, log, user_environment())
        expect(code != 0 and not inside(top, PRODUCT_FOLDER / "Tovanel").exists(),
               f"a server whose authority the system does not trust was accepted (exit {code})")
        store = inside(top, "/etc/ssl/certs/ca-certificates.crt")
        store.write_text(store.read_text() + tls[2].read_text())
        started = time.monotonic()
        code = run(command, log, user_environment())
        elapsed = time.monotonic() - started
        expect(code == 0, f"the installation over HTTPS exited with {code} (see {log})")
        check_product(top, log, "the installation over HTTPS")
    return {"Linux, silent over HTTPS": elapsed}


def linux(root, build, output, server, display):
    installer = build / "TovanelSetup"
    log = output / "linux.log"
    times = {}
    with fresh_system(root, output / "system") as top:
        # Every library the installer needs is found on the minimal system.
        listed = subprocess.run(["chroot", str(top), "ldd", str(place_installer(top, installer, server))],
                                capture_output=True, text=True, timeout=TIMEOUT)
        (output / "linux-ldd.txt").write_text(listed.stdout + listed.stderr)
        expect(listed.returncode == 0 and "not found" not in listed.stdout,
               f"the minimal system lacks libraries of the installer:\n{listed.stdout}{listed.stderr}")

        started = time.monotonic()
        code = run([*as_user(top), DOWNLOADS / "TovanelSetup", "-silent=true"], log,
                   user_environment())
        times["Linux, silent"] = time.monotonic() - started
        expect(code == 0, f"the silent installation on the minimal system exited with {code} "
                          f"(see {log})")
        check_product(top, log, "the silent installation")

    with fresh_system(root, output / "system") as top:
        place_installer(top, installer, server)
        server.reset()
        server.serve_package((build / "TovanelDemoPackage").read_bytes())
        pictures = output / "linux"
        pictures.mkdir(exist_ok=True)
        started = time.monotonic()
        window = InstallerWindow(DOWNLOADS / "TovanelSetup", build / "skin-preview",
                                 user_environment(display), launcher=as_user(top))
        code = click_through(window, pictures)
        times["Linux, through the window"] = time.monotonic() - started
        expect(code == 0, f"the installation through the window exited with {code}; "
                          f"last lines: {window.seen[-5:]}")
        check_product(top, log, "the installation through the window")
        expect(inside(top, PRODUCT_FOLDER / "last-run").exists(),
               "the finished page's button did not start the product")
    return times


def installed_product(prefix):
    """The product's executable somewhere in the prefix's drive C, or None."""
    found = [path for path in (prefix / "drive_c").rglob("Tovanel.exe")
             if "setup" not in path.parts]
    return found[0] if found else None


def windows(build, linux_build, output, server, display):
    from windows_installer_e2e import forget_installation

    scratch = output / "wine"
    shutil.rmtree(scratch, ignore_errors=True)
    prefix, home = scratch / "prefix", scratch / "home"
    home.mkdir(parents=True)
    log = output / "windows.log"
    # A prefix as Wine makes it, with no add-on installers asked for; its own home folder, so
    # that the user's Desktop and Documents stay inside it.
    env = {"PATH": os.environ["PATH"], "HOME": str(home), "USER": "tester", "LANG": "C.UTF-8",
           "WINEPREFIX": str(prefix), "WINEARCH": "win64", "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "mscoree,mshtml=", "DISPLAY": display}
    times = {}
    try:
        started = time.monotonic()
        expect(run(["wineboot", "--init"], log, env, timeout=600) == 0, "wineboot failed")
        run(["wineserver", "-p"], log, env)
        times["Wine, a new prefix"] = time.monotonic() - started
        installer = demo_env.prepare_installer(build / "TovanelSetup.exe", prefix / "drive_c" / "setup",
                                               server.base)

        server.reset()
        server.serve_package((build / "TovanelDemoPackage.exe").read_bytes())
        started = time.monotonic()
        code = run(["wine", installer, "-silent=true"], log, env)
        times["Windows, silent"] = time.monotonic() - started
        expect(code == 0, f"the silent installation under Wine exited with {code} (see {log})")
        product = installed_product(prefix)
        expect(product is not None, "the silent installation under Wine installed no product")

        forget_installation(env)
        shutil.rmtree(product.parent)
        server.reset()
        server.serve_package((build / "TovanelDemoPackage.exe").read_bytes())
        pictures = output / "windows"
        pictures.mkdir(exist_ok=True)
        started = time.monotonic()
        window = InstallerWindow(installer, linux_build / "skin-preview", env, launcher=["wine"])
        code = click_through(window, pictures)
        times["Windows, through the window"] = time.monotonic() - started
        expect(code == 0, f"the installation through the window under Wine exited with {code}; "
                          f"last lines: {window.seen[-5:]}")
        product = installed_product(prefix)
        expect(product is not None, "the installation through the window installed no product")
        deadline = time.monotonic() + TIMEOUT
        while not (product.parent / "last-run").exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        expect((product.parent / "last-run").exists(),
               "the finished page's button did not start the product under Wine")
    finally:
        run(["wineserver", "-k"], log, env)
    return times


def main():
    if len(sys.argv) != 5:
        fail(__doc__)
    root, linux_build, windows_build, output = map(pathlib.Path, sys.argv[1:])
    linux_build, windows_build = linux_build.resolve(), windows_build.resolve()
    output = output.resolve()
    shutil.rmtree(output, ignore_errors=True)
    output.mkdir(parents=True)
    started = time.monotonic()
    xvfb, display = start_xvfb()
    try:
        with demo_env.DemoServer() as server:
            server.serve_package((linux_build / "TovanelDemoPackage").read_bytes())
            times = linux(root, linux_build, output, server, display)
        times.update(https(root, linux_build, output))
        with demo_env.DemoServer() as server:
            times.update(windows(windows_build, linux_build, output, server, display))
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)
    times["all"] = time.monotonic() - started
    report = "".join(f"{what}: {seconds:.1f} s\n" for what, seconds in times.items())
    (output / "times.txt").write_text(report)
    print(f"clean_machine: both executables installed the demo package, silently (Linux over "
          f"HTTP and HTTPS) and through the window\n{report}", end="")


if __name__ == "__main__":
    main()
