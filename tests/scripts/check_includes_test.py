#!/usr/bin/env python3
"""The include checker fails on planted violations of each kind and passes a clean tree."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"


class CheckIncludesTest(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            headers = {"app/InstallerConfig.h", "util/Log.h", "platform/FileSystem.h",
                       "download/CurlClient.h", "install/ChildProcess.h", "uikit/core/PaintManager.h",
                       "analytics/Sdk.h", "uikit/render/Renderer.h",
                       "uikit/resources/ImageLoader.h"}
            for name in headers:
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text("#pragma once\n")
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            result = subprocess.run([sys.executable, str(CHECKER), str(root)],
                                    capture_output=True, text=True)
            return result.returncode, result.stdout

    def test_includes_down_the_layers_pass(self):
        code, out = self.check({
            "util/Folders.cpp": '#include "platform/FileSystem.h"\n#include "util/Log.h"\n#include <vector>\n',
            "download/Job.cpp": '#include "install/ChildProcess.h"\n#include <curl/curl.h>\n',
            "app/Launch.cpp": '#include "download/CurlClient.h"\n#include "analytics/Sdk.h"\n',
            "tests/AnyTest.cpp": '#include "app/InstallerConfig.h"\n',
            "platform/linux/File.cpp": "#include <unistd.h>\n",
            "uikit/core/PaintManager.cpp": '#include "uikit/render/Renderer.h"\n',
            "uikit/render/Renderer.cpp": '#include "uikit/resources/ImageLoader.h"\n',
        })
        self.assertEqual(code, 0, out)

    def test_each_kind_of_violation_fails(self):
        cases = {
            "a lower layer reads the configuration": (
                "download/Job.cpp", '#include "app/InstallerConfig.h"\n', "above download/"),
            "siblings that the matrix keeps apart": (
                "analytics/Upload.cpp", '#include "download/CurlClient.h"\n', "above analytics/"),
            "the toolkit reaching for the installer": (
                "uikit/core/Window.cpp", '#include "install/ChildProcess.h"\n', "above uikit/"),
            "drawing reaching for the paint manager (a loop)": (
                "uikit/render/Renderer.cpp", '#include "uikit/core/PaintManager.h"\n',
                "above uikit/render/"),
            "the platform layer reaching up": (
                "platform/linux/File.cpp", '#include "util/Log.h"\n', "above platform/"),
            "a system header outside the platform layer": (
                "util/Clock.cpp", "#include <unistd.h>\n", "system header <unistd.h>"),
            "a header that does not exist": (
                "util/Clock.cpp", '#include "util/Missing.h"\n', "not a project header"),
        }
        for name, (path, text, message) in cases.items():
            with self.subTest(name):
                code, out = self.check({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertIn(path, out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
