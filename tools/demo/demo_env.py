"""The demo set-up shared by the main job and the end-to-end tests: our loopback server with a
package on it, and an installer copy whose configuration file points at that server."""
import contextlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
SERVER = ROOT / "tests" / "servers" / "test_server.py"
DOWNLOAD_ROUTE = "/redirect/ver1/Pelinora/download_silent/1.0/installer/123456"


class DemoServer:
    """The loopback server, running while the `with` block lasts. With `tls` (the server's
    certificate, its key and the authority that signed it, as files) it speaks HTTPS."""

    def __init__(self, tls=None):
        self.tls = tls

    def __enter__(self):
        arguments = ["--tls", str(self.tls[0]), str(self.tls[1])] if self.tls else []
        self.process = subprocess.Popen([sys.executable, str(SERVER), *arguments],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        banner = self.process.stdout.readline().decode()
        if not banner.startswith("PORT "):
            raise RuntimeError("the demo server did not start")
        self.port = int(banner.split()[1])
        self.base = f"{'https' if self.tls else 'http'}://127.0.0.1:{self.port}"
        self.context = None
        if self.tls:
            import ssl
            self.context = ssl.create_default_context(cafile=str(self.tls[2]))
        self.serve_location()
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()

    def control(self, method, path, body=b""):
        request = urllib.request.Request(self.base + "/_control/" + path, data=body, method=method)
        with urllib.request.urlopen(request, context=self.context) as reply:
            return reply.read()

    def reset(self):
        """Forgets everything served and asked so far; the location service answers again."""
        self.control("POST", "reset")
        self.serve_location()

    def serve_location(self):
        """The location and time service answers as the real one does when it knows the
        address (without one, the installer asks again every second)."""
        reply = {"ip": "127.0.0.1", "country": "Loopback", "country_code": "ZZ", "province": "",
                 "city": "", "current_time": int(time.time())}
        self.control("PUT", "location", json.dumps([{"body": json.dumps(reply)}]).encode())

    def serve_package(self, package_bytes):
        """The configured download address redirects to the package, as the real one does."""
        self.control("PUT", "file?path=/files/TovanelPackage.exe", package_bytes)
        self.control("PUT", f"redirect?from={DOWNLOAD_ROUTE}&to=/files/TovanelPackage.exe")

    def serve_theme(self, pictures, interval=3):
        """The theme service answers with these pictures as slides, `interval` seconds each."""
        media = []
        for index, picture in enumerate(pictures):
            path = f"/media/slide{index}.png"
            self.control("PUT", f"file?path={path}", pathlib.Path(picture).read_bytes())
            media.append(self.base + path)
        reply = {"code": 10000, "mediainfo": {"media_type": "image", "media_width": 760,
                                              "media_height": 480, "media_count": len(media),
                                              "frame_interval": interval, "media": media}}
        self.control("PUT", "theme", json.dumps([json.dumps(reply)]).encode())

    def fault(self, path, kind, value=""):
        self.control("PUT", f"fault?path={path}&kind={kind}&value={value}")

    def collected_events(self):
        """Every analytics message the collector received, decoded."""
        return [event for batch in json.loads(self.control("GET", "collected")) for event in json.loads(batch)]


def prepare_installer(installer, folder, server_base):
    """Copies the installer into `folder` with a configuration file pointing at the server."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    copy = folder / pathlib.Path(installer).name
    shutil.copy2(installer, copy)
    (folder / "ValkoInstallerConfig.ini").write_text(
        "[Install]\n"
        f"RedirectBase={server_base}\n"
        f"CollectorBase={server_base}\n"
        f"LocationServiceBase={server_base}\n"
        f"ThemeServiceBase={server_base}\n"
        "IsCheckNet=false\n"
        "IsEnableAppAnalytics=true\n")
    return copy


def contained_environment(home):
    """An environment whose per-user folders all lie below `home`."""
    home = pathlib.Path(home)
    env = dict(os.environ)
    for name, sub in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                      ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime"),
                      ("XDG_DESKTOP_DIR", "Desktop"), ("TMPDIR", "tmp"),
                      ("XDG_CACHE_HOME", "cache"), ("TOVANEL_PROGRAMS_FOLDER", "programs")):
        path = home / sub
        path.mkdir(parents=True, exist_ok=True)
        env[name] = str(path)
    # The single-instance lock of this environment alone, so that contained runs side by side
    # (the tests) do not see each other.
    env["TOVANEL_INSTANCE_LOCK_FOLDER"] = env["XDG_RUNTIME_DIR"]
    return env


def console_user_is_admin():
    """Whether the user of the machine's active seat is in an administrators' group, as the
    installer judges it (no seat, no administrator)."""
    import grp
    import pwd
    try:
        seat = pathlib.Path("/run/systemd/seats/seat0").read_text()
        uid = int(next(line.split("=", 1)[1] for line in seat.splitlines()
                       if line.startswith("ACTIVE_UID=")))
        account = pwd.getpwuid(uid)
    except (OSError, StopIteration, ValueError, KeyError):
        return False
    groups = {g.gr_gid for g in grp.getgrall() if account.pw_name in g.gr_mem} | {account.pw_gid}
    for name in ("sudo", "wheel", "admin"):
        try:
            if grp.getgrnam(name).gr_gid in groups:
                return True
        except KeyError:
            pass
    return False


def default_folder(env):
    """Where an installation goes when nothing else is said: the user's own data folder, but
    the folder for every user when the installer runs as root for a console user who is no
    administrator (or with no one at the console: test machines, CI)."""
    if os.geteuid() != 0 or console_user_is_admin():
        return pathlib.Path(env["XDG_DATA_HOME"]) / "Valko" / "QZPelinora"
    return pathlib.Path(env["TOVANEL_PROGRAMS_FOLDER"]) / "Valko" / "QZPelinora"


def on_display(env, display, home=None):
    """`env` for windows on the private X server `display`: SDL's X11 driver, no session bus
    (so no desktop portal of the machine's own), and `home` as HOME when given."""
    env = dict(env, DISPLAY=display, SDL_VIDEODRIVER="x11")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    if home is not None:
        env["HOME"] = str(home)
    return env


@contextlib.contextmanager
def private_session():
    """A private X server, a temporary folder with a contained environment on that display (its
    home in "home"), and the demo server, for as long as the block lasts: (xvfb process, root
    folder, environment, server). The X server may be ended inside the block."""
    from xdisplay import TIMEOUT, start_xvfb
    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as root, DemoServer() as server:
            root = pathlib.Path(root)
            env = on_display(contained_environment(root / "home"), display, home=root / "home")
            yield xvfb, root, env, server
    finally:
        if xvfb.poll() is None:
            xvfb.terminate()
        xvfb.wait(timeout=TIMEOUT)


def windows_path(path):
    """A Linux path as a Windows program under Wine sees it (the root is drive Z:)."""
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def wine_environment():
    """The environment for Windows programs under Wine, with the test run's prefix (prepared and
    served by scripts/wine-env.sh)."""
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", str(ROOT / "build-windows" / "wine-prefix"))
    env.update(WINEARCH="win64", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    return env
