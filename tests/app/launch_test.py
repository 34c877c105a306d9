#!/usr/bin/env python3
"""Runs the installer executable as a user would start it: single-instance guard, exit codes, and
its window (under SDL's offscreen driver) closed by a termination request as by a user."""
import fcntl
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

EXECUTABLE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/TovanelSetup"
LOCK_NAME = "D1A547DB89C0BC61_Installer_Pelinora"
LOCK_FOLDER = "TOVANEL_INSTANCE_LOCK_FOLDER"


def users_lock_file():
    """Where the guard's lock lies for this user when no folder is named for it."""
    runtime = f"/run/user/{os.geteuid()}"
    try:
        info = os.stat(runtime)
        if stat.S_ISDIR(info.st_mode) and info.st_uid in (os.geteuid(), 0) and \
                not info.st_mode & (stat.S_IWGRP | stat.S_IWOTH):
            return os.path.join(runtime, LOCK_NAME)
    except FileNotFoundError:
        pass
    return f"/tmp/{LOCK_NAME}-{os.geteuid()}"


class LaunchTest(unittest.TestCase):
    def setUp(self):
        self.runtime = tempfile.TemporaryDirectory()
        # The runs' logs stay in the temporary folder too, not in the user's state folder.
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime.name, SDL_VIDEODRIVER="offscreen",
                        XDG_STATE_HOME=os.path.join(self.runtime.name, "state"),
                        **{LOCK_FOLDER: self.runtime.name})

    def tearDown(self):
        self.runtime.cleanup()

    def run_installer(self, *arguments, env=None):
        return subprocess.run([EXECUTABLE, *arguments], env=env or self.env, capture_output=True, timeout=60)

    def lock_is_held(self):
        try:
            with open(os.path.join(self.runtime.name, LOCK_NAME), "w") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return False
        except (FileNotFoundError, BlockingIOError):
            return os.path.exists(os.path.join(self.runtime.name, LOCK_NAME))

    def run_window(self, *arguments):
        """Starts the installer with its window, and once it holds its lock asks it to end (as
        Ctrl+C or a session's end would); its exit code and standard error."""
        child = subprocess.Popen([EXECUTABLE, *arguments], env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 30
            while not self.lock_is_held():
                self.assertIsNone(child.poll(), "the installer ended before its window was up")
                self.assertLess(time.monotonic(), deadline, "the installer never took its lock")
                time.sleep(0.05)
            time.sleep(0.5)  # the window is up and idle
            child.send_signal(signal.SIGTERM)
            _, errors = child.communicate(timeout=30)
            return child.returncode, errors
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()

    def test_a_lone_installer_opens_its_window_and_a_termination_request_closes_it(self):
        code, errors = self.run_window("-downloadtype=2", "-instcmd=/x=1")
        self.assertEqual(code, 128 + signal.SIGTERM, errors)
        self.assertIn(b"signal 15: closing the installer", errors)
        lock = os.path.join(self.runtime.name, LOCK_NAME)
        self.assertTrue(os.path.exists(lock), "the guard's lock file is where it was named")

    def test_without_a_display_the_installer_says_so_and_points_to_silent_mode(self):
        env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["SDL_VIDEODRIVER"] = "x11"
        result = self.run_installer(env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"-silent=true", result.stderr)

    def test_a_second_instance_exits_255_and_a_silent_one_says_why(self):
        lock_path = os.path.join(self.runtime.name, LOCK_NAME)
        with open(lock_path, "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            result = self.run_installer()
            self.assertEqual(result.returncode, 255)
            self.assertEqual(result.stdout + result.stderr, b"", "a window says nothing")
            result = self.run_installer("-silent=true")
            self.assertEqual(result.returncode, 255)
            self.assertEqual(result.stdout, b"")
            self.assertEqual(result.stderr, b"another installation is running\n")
        # Once the first instance is gone the next one runs normally.
        self.assertEqual(self.run_window()[0], 128 + signal.SIGTERM)

    def test_each_run_keeps_a_log_the_last_five_stay_and_a_failed_silent_run_names_its_own(self):
        state = os.path.join(self.runtime.name, "state")
        env = dict(self.env, XDG_STATE_HOME=state)
        folder = os.path.join(state, "Pelinora", "logs")
        # A download that fails: the run names its log, which holds the diagnostic entries.
        result = self.run_installer("-silent=true", f"-installdir={self.runtime.name}/inst",
                                    "-downloadurl=http://127.0.0.1:9/x", "-isenableappanalytics=false",
                                    env=env)
        self.assertEqual(result.returncode, 2, result.stderr)
        named = result.stderr.decode().strip().splitlines()[-1]
        self.assertTrue(named.startswith("the log of this run: "), named)
        path = named[len("the log of this run: "):]
        self.assertEqual(os.path.dirname(path), folder)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        with open(path, "rb") as log:
            self.assertIn(b"(CurlClient::", log.read())
        # Six more runs: five logs stay, the oldest (the one above) went.
        for _ in range(6):
            time.sleep(0.01)  # names carry the time to the millisecond
            self.run_installer("-silent=true", "-installdir=/proc/nowhere", env=env)
        logs = sorted(os.listdir(folder))
        self.assertEqual(len(logs), 5, logs)
        self.assertNotIn(os.path.basename(path), logs)

    def test_a_log_named_on_the_command_line_is_the_one_written(self):
        path = os.path.join(self.runtime.name, "support.log")
        result = self.run_installer("-silent=true", "-installdir=/proc/nowhere", f"-log={path}")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f"the log of this run: {path}".encode(), result.stderr)
        self.assertTrue(os.path.exists(path))

    def test_without_a_place_for_the_lock_the_installer_says_so(self):
        env = dict(self.env, **{LOCK_FOLDER: os.path.join(self.runtime.name, "missing")})
        result = self.run_installer(env=env)
        self.assertEqual(result.returncode, 255)
        self.assertIn(b"cannot take the single-instance lock", result.stderr)

    def test_the_lock_is_released_when_the_installer_exits(self):
        self.assertEqual(self.run_window()[0], 128 + signal.SIGTERM)
        with open(os.path.join(self.runtime.name, LOCK_NAME), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)  # raises if still held

    def test_the_users_lock_holds_whatever_the_runtime_variable_says(self):
        path = users_lock_file()
        try:
            held = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        except OSError as error:
            self.skipTest(f"the user's lock file can't be made here: {error}")
        try:
            if os.fstat(held).st_uid != os.geteuid():
                self.skipTest("another user's file holds the user's lock place")
            try:
                fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                self.skipTest("a real installer of this user is running")
            for runtime in (self.runtime.name, None):
                env = {k: v for k, v in os.environ.items() if k not in (LOCK_FOLDER, "XDG_RUNTIME_DIR")}
                if runtime:
                    env["XDG_RUNTIME_DIR"] = runtime
                result = self.run_installer("-silent=true", env=env)
                self.assertEqual(result.returncode, 255, (runtime, result.stderr))
                self.assertEqual(result.stderr, b"another installation is running\n")
        finally:
            os.close(held)


if __name__ == "__main__":
    unittest.main(verbosity=2)
