#!/usr/bin/env python3
"""Silent installations end to end with the Windows build under Wine: the real installer, our
loopback server on the Linux side, the demo package built for Windows, the records in Wine's
registry.

usage: windows_silent_install_test.py TovanelSetup.exe TovanelDemoPackage.exe FakePackage.exe
The Wine prefix is WINEPREFIX's (the test run's, served by one wineserver)."""
import configparser
import hashlib
import pathlib
import re
import subprocess
import sys
import tempfile
import threading
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "demo"))
import demo_env  # noqa: E402

INSTALLER, DEMO_PACKAGE, FAKE_PACKAGE = (pathlib.Path(p) for p in sys.argv[1:4])
del sys.argv[1:4]

RECORD_KEY = r"HKCU\Software\ValkoSoft\Pelinora"
ENV = demo_env.wine_environment()


def wine(*arguments, **options):
    return subprocess.run(["wine", *arguments], env=ENV, capture_output=True, timeout=180,
                          **options)


def records():
    """The values of the install record key, {} when it is missing (exported as a file: the
    console would show them in its own code page)."""
    with tempfile.TemporaryDirectory() as folder:
        exported = pathlib.Path(folder) / "records.reg"
        if wine("reg", "export", RECORD_KEY, demo_env.windows_path(exported)).returncode != 0:
            return {}
        text = exported.read_bytes().decode("utf-16")
    values = {}
    for line in text.splitlines():
        match = re.match(r'^"([^"]+)"="(.*)"$', line)
        if match:
            values[match.group(1)] = match.group(2).replace("\\\\", "\\").replace('\\"', '"')
    return values


class WindowsInstallerCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        # What an earlier run left in the prefix would be read as a previous installation.
        wine("reg", "delete", RECORD_KEY, "/f")
        self.server = demo_env.DemoServer().__enter__()
        self.installer = demo_env.prepare_installer(INSTALLER, self.root / "setup", self.server.base)

    def tearDown(self):
        self.server.__exit__(None, None, None)
        self.dir.cleanup()
        wine("reg", "delete", RECORD_KEY, "/f")

    def install(self, *switches):
        result = wine(str(self.installer), "-silent=true", *switches)
        return (result.returncode, result.stdout.decode("utf-8", "replace").splitlines(),
                result.stderr.decode("utf-8", "replace"))


class WindowsSilentInstallTest(WindowsInstallerCase):
    def test_the_demo_package_installs_and_leaves_its_records_and_log(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        folder = self.root / "Program Files" / "中文 Tovanel"
        log = self.root / "run.log"
        code, lines, _ = self.install(f"-installdir={demo_env.windows_path(folder)}",
                                      f"-log={demo_env.windows_path(log)}")
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines[0], "1001 0%")
        self.assertEqual(lines[-1], "2003 100%")
        self.assertIn(f"3000 97% {demo_env.windows_path(folder)}", lines)
        self.assertTrue((folder / "Tovanel.exe").is_file())
        self.assertTrue((folder / "uninst.ep").is_file())
        self.assertFalse((folder / "__Package_Pelinora.exe").exists(), "the package is deleted")
        self.assertFalse((folder / "__Package_Pelinora.exe.part").exists())

        # The records are in the registry, the facts beside the product.
        self.assertEqual(records(), {"InstallPath": demo_env.windows_path(folder),
                                     "UnInstallEp": demo_env.windows_path(folder / "uninst.ep")})
        facts = configparser.ConfigParser(interpolation=None)
        facts.optionxform = str
        facts.read(folder / "set.ini", encoding="utf-8")
        self.assertEqual(facts["Install"]["AppName"], "Pelinora")
        self.assertRegex(facts["Install"]["DeviceID"], r"^[0-9A-F]{12}[0-9a-f]{4}[0-9A-F]{16}$")

        # Analytics reached the collector; the log tells the story.
        events = self.server.collected_events()
        self.assertTrue(any(e.get("event") == "ZqEventTask" for e in events), events)
        text = log.read_text(encoding="utf-8")
        self.assertIn("job stage Downloading -> Installing", text)
        self.assertIn("INSTALL_SUCCESS", text)

        product = wine(str(folder / "Tovanel.exe"))
        self.assertIn("Tovanel (demo) is running", product.stdout.decode("utf-8", "replace"))

    def test_a_package_of_another_digest_is_refused(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        folder = self.root / "Tovanel"
        code, lines, _ = self.install(f"-installdir={demo_env.windows_path(folder)}",
                                      "-packagesha256=" + "00" * 32)
        self.assertEqual(code, 2, lines)
        self.assertEqual(lines[-1], "1004 0% package verification failed")
        self.assertFalse((folder / "__Package_Pelinora.exe").exists())
        self.assertFalse((folder / "Tovanel.exe").exists())
        digest = hashlib.sha256(DEMO_PACKAGE.read_bytes()).hexdigest()
        code, lines, _ = self.install(f"-installdir={demo_env.windows_path(folder)}",
                                      f"-packagesha256={digest}")
        self.assertEqual(code, 0, lines)

    def test_failures_give_their_exit_codes(self):
        # Nothing served: the download fails.
        code, lines, _ = self.install(f"-installdir={demo_env.windows_path(self.root / 'a')}")
        self.assertEqual((code, lines[-1:]), (2, ["1004 0% LibCurl"]))
        # A package that reports failure.
        self.server.serve_package(FAKE_PACKAGE.read_bytes())
        folder = self.root / "Tovanel"
        folder.mkdir()
        (folder / "__Package_Pelinora.exe.script").write_text("out State=Fail\\n\n")
        code, lines, _ = self.install(f"-installdir={demo_env.windows_path(folder)}")
        self.assertEqual((code, lines[-1:]), (3, ["2004 74% 安装包安装失败"]))
        # A file where the folder should be.
        (self.root / "file").write_text("x")
        code, _, _ = self.install(
            f"-installdir={demo_env.windows_path(self.root / 'file' / 'Tovanel')}")
        self.assertEqual(code, 5)

    def test_a_second_instance_exits_with_255(self):
        package = DEMO_PACKAGE.read_bytes()
        self.server.serve_package(package)
        # A slow download keeps the first installer running.
        self.server.fault("/files/TovanelPackage.exe", "rate", str(max(1, len(package) // 8)))
        folder = self.root / "Tovanel"
        first = subprocess.Popen(["wine", str(self.installer), "-silent=true",
                                  f"-installdir={demo_env.windows_path(folder)}"], env=ENV,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        started = threading.Event()
        lines = []

        def read():
            for line in first.stdout:
                lines.append(line.decode("utf-8", "replace").strip())
                started.set()

        reader = threading.Thread(target=read)
        reader.start()
        self.assertTrue(started.wait(60), "the first installer never reported")
        code, _, error = self.install(f"-installdir={demo_env.windows_path(self.root / 'b')}")
        self.assertEqual(code, 255)
        self.assertIn("another installation is running", error)
        self.assertEqual(first.wait(timeout=120), 0, lines)
        reader.join()
        first.stdout.close()


if __name__ == "__main__":
    unittest.main()
