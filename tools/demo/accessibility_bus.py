"""A private session bus with the desktop's accessibility bus launched on it, for as long as a
`with` block lasts: what a screen reader's desktop has, without the machine's own session."""
import contextlib
import subprocess
import time


@contextlib.contextmanager
def accessibility_bus(env, timeout=20):
    """Yields `env` with DBUS_SESSION_BUS_ADDRESS set to a new session bus on which the
    accessibility bus runs (org.a11y.Bus answers). The bus starts the launcher itself, as a
    desktop's does, when first asked."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                              text=True)
    try:
        address = daemon.stdout.readline().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=address, GSETTINGS_BACKEND="memory")
        env.pop("AT_SPI_BUS_ADDRESS", None)
        deadline = time.monotonic() + timeout
        while subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env,
                             capture_output=True, timeout=timeout).returncode != 0:
            if time.monotonic() > deadline:
                raise RuntimeError("the accessibility bus did not start")
            time.sleep(0.05)
        yield env
    finally:
        daemon.terminate()
        try:
            daemon.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()

