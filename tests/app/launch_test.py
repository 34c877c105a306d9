#!/usr/bin/env python3
"""Runs the installer executable as a user would start it: single-instance guard and exit codes."""
import fcntl
import os
import stat
import subprocess
import sys
import tempfile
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
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime.name, **{LOCK_FOLDER: self.runtime.name})

    def tearDown(self):
        self.runtime.cleanup()

    def run_installer(self, *arguments, env=None):
        return subprocess.run([EXECUTABLE, *arguments], env=env or self.env, capture_output=True, timeout=60)

    def test_a_lone_installer_configures_itself_and_exits_0(self):
        result = self.run_installer("-downloadtype=2", "-instcmd=/x=1")
        self.assertEqual(result.returncode, 0, result.stderr)
        lock = os.path.join(self.runtime.name, LOCK_NAME)
        self.assertTrue(os.path.exists(lock), "the guard's lock file is where it was named")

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
        self.assertEqual(self.run_installer().returncode, 0)

    def test_without_a_place_for_the_lock_the_installer_says_so(self):
        env = dict(self.env, **{LOCK_FOLDER: os.path.join(self.runtime.name, "missing")})
        result = self.run_installer(env=env)
        self.assertEqual(result.returncode, 255)
        self.assertIn(b"cannot take the single-instance lock", result.stderr)

    def test_the_lock_is_released_when_the_installer_exits(self):
        self.assertEqual(self.run_installer().returncode, 0)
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
