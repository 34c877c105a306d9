#!/usr/bin/env python3
"""Silent installations end to end: the real installer, our loopback server, real packages."""
import configparser
import hashlib
import json
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "demo"))
import demo_env  # noqa: E402
sys.path.insert(0, str(ROOT / "tests" / "servers"))
from test_server import generated  # noqa: E402

INSTALLER, DEMO_PACKAGE, FAKE_PACKAGE = (pathlib.Path(p) for p in sys.argv[1:4])
del sys.argv[1:4]


class InstallerCase(unittest.TestCase):
    """A contained per-user environment, our server, and an installer pointed at it."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        self.env = demo_env.contained_environment(self.root / "home")
        self.server = demo_env.DemoServer().__enter__()
        self.installer = demo_env.prepare_installer(INSTALLER, self.root / "setup", self.server.base)

    def tearDown(self):
        self.server.__exit__(None, None, None)
        self.dir.cleanup()

    def install(self, *switches):
        result = subprocess.run([str(self.installer), "-silent=true", *switches], env=self.env,
                                capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout.splitlines()


class SilentInstallTest(InstallerCase):
    def test_the_demo_package_installs_with_exit_code_0(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        folder = self.root / "Program Files" / "Tovanel"
        code, lines = self.install(f"-installdir={folder}")
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines[0], "1001 0%")
        self.assertEqual(lines[-1], "2003 100%")
        self.assertIn(f"3000 97% {folder}", lines)
        self.assertTrue((folder / "Tovanel").is_file())
        self.assertTrue((folder / "uninst.ep").is_file())
        self.assertFalse((folder / "__Package_Pelinora.exe").exists(), "the package is deleted")
        self.assertFalse((folder / "__Package_Pelinora.exe.part").exists())
        desktop = pathlib.Path(self.env["XDG_DESKTOP_DIR"]) / "Tovanel.desktop"
        menu = pathlib.Path(self.env["XDG_DATA_HOME"]) / "applications" / "Tovanel.desktop"
        self.assertIn(str(folder / "Tovanel"), desktop.read_text(), "both shortcut flags are on")
        self.assertTrue(menu.is_file())
        product = subprocess.run([str(folder / "Tovanel")], capture_output=True, text=True)
        self.assertIn("Tovanel (demo) is running", product.stdout)

        # The uninstall entry it left speaks the status output and removes the product.
        uninstall = subprocess.run([str(folder / "uninst.ep"), "/S", "-console=show", f"_?={folder}"],
                                   env=self.env, capture_output=True, text=True)
        self.assertEqual(uninstall.stdout.splitlines()[-1], "State=Success")
        self.assertFalse((folder / "Tovanel").exists())
        self.assertFalse(desktop.exists())

    def test_an_offline_package_installs_without_the_server_and_so_does_one_named(self):
        # The server has no package; the user has one, beside the installer or anywhere.
        (self.installer.parent / "PelinoraPackage.bin").write_bytes(DEMO_PACKAGE.read_bytes())
        folder = self.root / "beside" / "Tovanel"
        code, lines = self.install(f"-installdir={folder}")
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines[0], "1001 0%")
        self.assertTrue((folder / "Tovanel").is_file())
        self.assertTrue((self.installer.parent / "PelinoraPackage.bin").is_file(), "left as it was")
        (self.installer.parent / "PelinoraPackage.bin").unlink()
        named = self.root / "my package.bin"
        named.write_bytes(DEMO_PACKAGE.read_bytes())
        folder = self.root / "named" / "Tovanel"
        code, lines = self.install(f"-installdir={folder}", f"-package={named}")
        self.assertEqual(code, 0, lines)
        self.assertTrue((folder / "Tovanel").is_file())
        code, lines = self.install(f"-installdir={self.root / 'x'}", f"-package={self.root / 'gone.bin'}")
        self.assertEqual(code, 2, lines)  # a failed "download"

    def test_a_package_reporting_failure_gives_exit_code_3(self):
        self.server.serve_package(FAKE_PACKAGE.read_bytes())
        folder = self.root / "Tovanel"
        folder.mkdir()
        (folder / "__Package_Pelinora.exe.script").write_text("out State=Fail\\n\n")
        code, lines = self.install(f"-installdir={folder}")
        self.assertEqual(code, 3, lines)
        self.assertEqual(lines[-1], "2004 74% 安装包安装失败")
        self.assertFalse((folder / "__Package_Pelinora.exe").exists())

    def test_a_failed_download_gives_exit_code_2(self):
        code, lines = self.install(f"-installdir={self.root / 'Tovanel'}")  # nothing served
        self.assertEqual(code, 2, lines)
        self.assertEqual(lines[-1], "1004 0% LibCurl")

    def test_an_unusable_folder_gives_exit_code_5(self):
        (self.root / "file").write_text("x")
        code, _ = self.install(f"-installdir={self.root / 'file' / 'Tovanel'}")
        self.assertEqual(code, 5)

    def test_without_a_folder_the_recorded_one_then_the_default_is_used(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        default = demo_env.default_folder(self.env)
        code, _ = self.install()
        self.assertEqual(code, 0)
        self.assertTrue((default / "Tovanel").is_file())

        recorded = self.root / "recorded"
        store = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "ValkoSoft" / "Pelinora" / "registry.json"
        store.parent.mkdir(parents=True, exist_ok=True)
        store.write_text(json.dumps({"format": 1, "values": {"InstallPath": str(recorded)}}))
        code, _ = self.install()
        self.assertEqual(code, 0)
        self.assertTrue((recorded / "Tovanel").is_file())


class InstallRecordsTest(InstallerCase):
    """What a silent installation records, and how the next one uses it."""

    def store(self):
        path = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "ValkoSoft" / "Pelinora" / "registry.json"
        return json.loads(path.read_text())["values"]

    @staticmethod
    def ini(path):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(path, encoding="utf-8")
        return parser

    def test_a_successful_installation_leaves_its_records(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        folder = self.root / "first" / "Tovanel"
        code, _ = self.install(f"-installdir={folder}")
        self.assertEqual(code, 0)
        self.assertEqual(self.store(), {"InstallPath": str(folder),
                                        "UnInstallEp": str(folder / "uninst.ep")})
        facts = self.ini(folder / "set.ini")["Install"]
        analytics = pathlib.Path(self.env["XDG_DATA_HOME"]) / "ValkoData" / "QZPelinora" / "ZQUsageAnalytics.ini"
        self.assertEqual(facts["APPStore"], "TovanelSetup")
        self.assertEqual(facts["AppName"], "Pelinora")
        self.assertRegex(facts["DeviceID"], r"^[0-9A-F]{12}[0-9a-f]{4}[0-9A-F]{16}$")
        self.assertEqual(facts["ZQUsageAnalyticsIni"], str(analytics))
        self.assertRegex(self.ini(analytics)["Init"]["UpdateTime"],
                         r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$")

    def test_another_folder_removes_the_previous_version_first(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        first = self.root / "first" / "Tovanel"
        second = self.root / "second" / "Tovanel"
        self.assertEqual(self.install(f"-installdir={first}")[0], 0)
        code, lines = self.install(f"-installdir={second}")
        self.assertEqual(code, 0, lines)
        codes = [line.split()[0] for line in lines]
        self.assertLess(codes.index("5003"), codes.index("1001"), "uninstalled before downloading")
        self.assertFalse((first / "Tovanel").exists(), "the first version is gone")
        self.assertTrue((second / "Tovanel").exists())
        self.assertEqual(self.store()["InstallPath"], str(second))

    def test_the_same_folder_is_installed_over_unless_set_ini_forbids_it(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        folder = self.root / "Tovanel"
        self.assertEqual(self.install(f"-installdir={folder}")[0], 0)
        code, lines = self.install(f"-installdir={folder}")
        self.assertEqual(code, 0)
        self.assertNotIn("5002", [line.split()[0] for line in lines])
        with open(folder / "set.ini", "a") as ini:
            ini.write("[Uninstall]\nIsOverride=false\n")
        code, lines = self.install(f"-installdir={folder}")
        self.assertEqual(code, 0)
        self.assertIn("5003", [line.split()[0] for line in lines])

    def test_a_failed_removal_gives_exit_code_4(self):
        old = self.root / "old"
        old.mkdir()
        (old / "uninst.ep").write_bytes(FAKE_PACKAGE.read_bytes())
        copy_script = pathlib.Path(self.env["XDG_RUNTIME_DIR"]) / "~ValkoTemp.92482B06FB471E17"
        copy_script.mkdir(parents=True)
        (copy_script / "QZPelinora_un_asa.exe.script").write_text("out State=Fail\\n\n")
        store = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "ValkoSoft" / "Pelinora" / "registry.json"
        store.parent.mkdir(parents=True)
        store.write_text(json.dumps({"format": 1, "values": {"InstallPath": str(old)}}))
        code, lines = self.install(f"-installdir={self.root / 'new'}")
        self.assertEqual(code, 4, lines)
        self.assertEqual(lines[-1], "5004 0% 安装包卸载失败")


class SilentInstallFaultsTest(InstallerCase):
    """What hostile folders, packages and servers, and a request to end, do to a silent run."""

    def store(self):
        path = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "ValkoSoft" / "Pelinora" / "registry.json"
        return json.loads(path.read_text())["values"]

    def serve_fake_package(self, folder, script):
        self.server.serve_package(FAKE_PACKAGE.read_bytes())
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "__Package_Pelinora.exe.script").write_text(script)

    def start(self, *switches):
        return subprocess.Popen([str(self.installer), "-silent=true", *switches], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    @staticmethod
    def read_until(process, code):
        """The lines printed up to and including the first one with `code`."""
        lines = []
        for line in process.stdout:
            lines.append(line.rstrip("\n"))
            if line.split()[0] == code:
                return lines
        raise AssertionError(f"no {code} before the end: {lines}")

    def test_a_file_in_place_of_the_folder_gives_exit_code_5(self):
        (self.root / "file").write_text("x")
        code, lines = self.install(f"-installdir={self.root / 'file'}")
        self.assertEqual(code, 5, lines)
        self.assertEqual((self.root / "file").read_text(), "x")

    def test_a_read_only_folder_gives_exit_code_5(self):
        folder = self.root / "read-only"
        folder.mkdir()
        if os.geteuid() != 0:
            folder.chmod(0o555)
            code, lines = self.install(f"-installdir={folder}")
            self.assertEqual(code, 5, lines)
            return
        # Root may write anywhere: the folder is read-only for another user, who runs the installer.
        self.root.chmod(0o755)
        for path in (self.root / "setup", self.root / "home"):
            subprocess.run(["chown", "-R", "65534:65534", str(path)], check=True)
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 str(self.installer), "-silent=true", f"-installdir={folder}"],
                                env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn("install folder unusable", result.stderr)

    def test_a_relative_folder_is_recorded_whole(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        work = self.root / "work"
        work.mkdir()
        result = subprocess.run([str(self.installer), "-silent=true", "-installdir=sub/../Tovanel"],
                                env=self.env, cwd=work, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(self.store()["InstallPath"], str(work / "Tovanel"))

    def test_numbers_and_texts_of_a_package_are_printed_safely(self):
        folder = self.root / "Tovanel"
        self.serve_fake_package(folder, "out Progress=1e300\\nProgress=nan\\nProgress=-1e300\\n\n"
                                        "out Message=\\x1b]0;owned\\x07\\x1b[2Jred\\r\\n\n"
                                        "out State=Success\\n\n")
        code, lines = self.install(f"-installdir={folder}")
        self.assertEqual(code, 0, lines)
        for line in lines:
            self.assertRegex(line, r"^\d+ \d{1,3}% ?", "a percentage between 0 and 100")
            self.assertNotRegex(line, "[\x00-\x1f\x7f]")
        messages = [line.split(" ", 2)[2] for line in lines if line.startswith("3009 ")]
        self.assertEqual(messages, ["\\x1b]0;owned\\x07\\x1b[2Jred\\r"])

    def test_a_request_to_end_lets_a_running_package_finish_and_records_it(self):
        folder = self.root / "Tovanel"
        self.serve_fake_package(folder, "sleep 1500\nout InstPath=%s\\nState=Success\\n\n" % folder)
        installer = self.start(f"-installdir={folder}")
        self.read_until(installer, "2001")
        installer.send_signal(signal.SIGTERM)
        out, err = installer.communicate(timeout=60)
        self.assertEqual(installer.returncode, 0, (out, err))
        self.assertIn("2003 100%", out)
        self.assertEqual(self.store()["InstallPath"], str(folder))
        self.assertFalse((folder / "__Package_Pelinora.exe").exists())

    def test_a_request_to_end_stops_a_download_at_once(self):
        self.server.serve_package(bytes(200000))
        self.server.fault("/files/TovanelPackage.exe", "trickle", "0.05")
        folder = self.root / "Tovanel"
        installer = self.start(f"-installdir={folder}")
        self.read_until(installer, "1001")
        sent = time.monotonic()
        installer.send_signal(signal.SIGINT)
        out, err = installer.communicate(timeout=30)
        self.assertEqual(installer.returncode, 128 + signal.SIGINT, (out, err))
        self.assertLess(time.monotonic() - sent, 10, "not after the whole download")
        self.assertEqual([p.name for p in folder.iterdir()], [], "no package, no part file")


class InstallerAnalyticsTest(InstallerCase):
    """The installer's task events reach the collector through the tracker."""

    def test_task_events_carry_the_super_properties_and_the_ab_group(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        code, _ = self.install(f"-installdir={self.root / 'Tovanel'}")
        self.assertEqual(code, 0)
        events = [e for e in self.server.collected_events() if e.get("event") == "ZqEventTask"]
        names = [e["properties"]["zq_task_name"] for e in events]
        self.assertEqual(names, ["下载器启动", "开始下载大包", "大包下载完毕", "安装成功"])
        for event in events:
            properties = event["properties"]
            self.assertEqual(properties["zq_app_id"], "Pelinora.downloader")
            self.assertEqual(properties["$app_version"], "1.7.20")
            self.assertEqual(properties["zq_app_store"], "TovanelSetup")
            self.assertEqual(properties["$lib"], "cpp")
            self.assertEqual(properties["$lib_version"], "0.7")
            self.assertEqual(properties["zqc_ab"], "IN")
            self.assertEqual(properties["zq_task_result"], "Success")
            self.assertEqual(len(event["distinct_id"]), 36)
        self.assertEqual(len({e["distinct_id"] for e in events}), 1)

    def test_the_command_line_can_turn_analytics_off(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        code, _ = self.install(f"-installdir={self.root / 'Tovanel'}", "-isenableappanalytics=false")
        self.assertEqual(code, 0)
        self.assertEqual(self.server.collected_events(), [])

    def test_the_identity_is_kept_between_runs(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        self.assertEqual(self.install(f"-installdir={self.root / 'a'}")[0], 0)
        self.assertEqual(self.install(f"-installdir={self.root / 'b'}")[0], 0)
        ids = {e["distinct_id"] for e in self.server.collected_events()}
        self.assertEqual(len(ids), 1)
        identity = pathlib.Path(self.env["XDG_STATE_HOME"]) / "ZQLocal" / "Pelinora.downloader" / \
            "Pelinora.downloader_ZQSConfigure.ini"
        self.assertIn(f"DistinctId={ids.pop()}", identity.read_text())


class DownloadTrustTest(InstallerCase):
    """Digests, kept downloads, mirrors and proxies, with the real installer."""

    PACKAGE_PATH = "/files/TovanelPackage.exe"

    def configure(self, **keys):
        config = self.installer.parent / "ValkoInstallerConfig.ini"
        config.write_text(config.read_text() + "".join(f"{k}={v}\n" for k, v in keys.items()))

    def reasons(self):
        return [e["properties"].get("zq_reason", "") for e in self.server.collected_events()
                if e.get("event") == "ZqEventTask"]

    def test_only_a_package_of_the_configured_digest_runs(self):
        package = DEMO_PACKAGE.read_bytes()
        self.server.serve_package(package)
        folder = self.root / "Tovanel"
        code, lines = self.install(f"-installdir={folder}", "-packagesha256=" + "00" * 32)
        self.assertEqual(code, 2, lines)
        self.assertEqual(lines[-1], "1004 0% package verification failed")
        self.assertFalse((folder / "__Package_Pelinora.exe").exists())
        self.assertTrue(any("2.msg=package verification failed" in r for r in self.reasons()),
                        self.reasons())
        # The right digest in the configuration, in capitals: installed.
        self.configure(PackageSha256=hashlib.sha256(package).hexdigest().upper())
        code, lines = self.install(f"-installdir={folder}")
        self.assertEqual(code, 0, lines)

    def test_mirrors_take_over_from_a_failing_primary(self):
        self.server.control("PUT", f"file?path=/mirror/pkg.exe", DEMO_PACKAGE.read_bytes())
        self.configure(DownloadMirrors=f" {self.server.base}/gone.exe ; ;{self.server.base}/mirror/pkg.exe")
        code, lines = self.install(f"-installdir={self.root / 'Tovanel'}")
        self.assertEqual(code, 0, lines)
        # The package's requests (the analytics services ask too): the primary fails, then the
        # first mirror; the empty entry is no address; the second mirror serves.
        asked = []
        for r in json.loads(self.server.control("GET", "requests")):
            if r["method"] in ("HEAD", "GET") and not r["path"].startswith(("/api/", "/sa")) \
                    and (not asked or asked[-1] != r["path"]):
                asked.append(r["path"])
        self.assertEqual(asked, [demo_env.DOWNLOAD_ROUTE, "/gone.exe", "/mirror/pkg.exe"])

    def test_a_killed_download_is_continued_by_the_next_run_from_where_it_stopped(self):
        size = 256 << 20
        self.server.control("PUT", f"file?path={self.PACKAGE_PATH}&size={size}")
        self.server.control("PUT", f"redirect?from={demo_env.DOWNLOAD_ROUTE}&to={self.PACKAGE_PATH}")
        # The first transfer runs at 64 MiB/s, so that it can be caught half way.
        self.server.control("PUT", f"fault?path={self.PACKAGE_PATH}&kind=rate&value={64 << 20}"
                                   "&times=1&method=GET")
        digest = hashlib.sha256(generated(size)).hexdigest()
        log = self.root / "second.log"
        folder = self.root / "Tovanel"
        kept = pathlib.Path(self.env["XDG_CACHE_HOME"]) / "Pelinora-downloads"

        first = subprocess.Popen([str(self.installer), "-silent=true", f"-installdir={folder}",
                                  f"-packagesha256={digest}"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        part_size = 0
        while time.monotonic() < deadline and part_size < size // 2:
            parts = list(kept.glob("*.part")) if kept.is_dir() else []
            part_size = parts[0].stat().st_size if parts else 0
            time.sleep(0.01)
        first.kill()
        first.wait()
        parts = list(kept.glob("*.part"))
        self.assertEqual(len(parts), 1)
        kept_bytes = parts[0].stat().st_size
        self.assertGreaterEqual(kept_bytes, size // 2)
        self.assertLess(kept_bytes, size)

        code, lines = self.install(f"-installdir={folder}", f"-packagesha256={digest}", f"-log={log}")
        # The bytes are no program: they arrive whole and verified, then fail to run.
        self.assertEqual(code, 3, lines)
        self.assertIn("1003", [line.split()[0] for line in lines])
        self.assertIn(f"package verified: SHA-256 {digest}", log.read_text())
        gets = [r for r in json.loads(self.server.control("GET", "requests"))
                if r["method"] == "GET" and r["path"] == self.PACKAGE_PATH]
        self.assertEqual(len(gets), 2, "one GET per run")
        self.assertEqual(gets[1]["headers"].get("Range"), f"bytes={kept_bytes}-",
                         "the second run fetches exactly the remainder")
        self.assertEqual(gets[1]["headers"].get("If-Range"), '"v1"')
        self.assertEqual(list(kept.glob("*.part")), [], "nothing kept once it arrived")

    def test_every_request_goes_through_the_proxy_of_the_environment(self):
        self.server.serve_package(DEMO_PACKAGE.read_bytes())
        proxy_log = self.root / "proxy.log"
        proxy = subprocess.Popen([sys.executable, str(ROOT / "tests" / "servers" / "proxy.py"),
                                  str(proxy_log), "--auth", "setup:s3cret"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(proxy.wait, 10)
        self.addCleanup(proxy.stdin.close)
        self.addCleanup(proxy.stdout.close)
        port = int(proxy.stdout.readline().split()[1])
        self.env["HTTP_PROXY"] = f"http://setup:s3cret@127.0.0.1:{port}"
        run_log = self.root / "run.log"
        code, lines = self.install(f"-installdir={self.root / 'Tovanel'}", f"-log={run_log}")
        self.assertEqual(code, 0, lines)
        forwarded = [line.split("): ", 1)[1] for line in proxy_log.read_text().splitlines()
                     if "Request (file descriptor" in line]
        self.assertTrue(any(line.startswith(f"GET {self.server.base}{self.PACKAGE_PATH}")
                            for line in forwarded), forwarded)
        self.assertTrue(any(line.startswith(f"POST {self.server.base}/sa") for line in forwarded),
                        forwarded)
        text = run_log.read_text()
        self.assertIn(f"through the proxy http://127.0.0.1:{port}", text)
        self.assertNotIn("s3cret", text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
