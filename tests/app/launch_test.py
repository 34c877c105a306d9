#!/usr/bin/env python3
"""Runs the installer executable as a user would start it: single-instance guard and exit codes."""
import fcntl
import os
import subprocess
import sys
import tempfile
import unittest

EXECUTABLE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/TovanelSetup"
LOCK_NAME = "D1A547DB89C0BC61_Installer_Pelinora"


class LaunchTest(unittest.TestCase):
    def setUp(self):
        self.runtime = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime.name)

    def tearDown(self):
        self.runtime.cleanup()

    def run_installer(self, *arguments):
        return subprocess.run([EXECUTABLE, *arguments], env=self.env, capture_output=True, timeout=60)

    def test_a_lone_installer_configures_itself_and_exits_0(self):
        result = self.run_installer("-downloadtype=2", "-instcmd=/x=1")
        self.assertEqual(result.returncode, 0, result.stderr)
        lock = os.path.join(self.runtime.name, LOCK_NAME)
        self.assertTrue(os.path.exists(lock), "the guard's lock file is in the runtime folder")

    def test_a_second_instance_exits_255_without_output_while_the_first_holds_the_guard(self):
        lock_path = os.path.join(self.runtime.name, LOCK_NAME)
        with open(lock_path, "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            result = self.run_installer()
            self.assertEqual(result.returncode, 255)
            self.assertEqual(result.stdout + result.stderr, b"")
        # Once the first instance is gone the next one runs normally.
        self.assertEqual(self.run_installer().returncode, 0)

    def test_the_lock_is_released_when_the_installer_exits(self):
        self.assertEqual(self.run_installer().returncode, 0)
        with open(os.path.join(self.runtime.name, LOCK_NAME), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)  # raises if still held


if __name__ == "__main__":
    unittest.main(verbosity=2)
