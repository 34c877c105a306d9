#!/usr/bin/env python3
"""The include checker fails on planted violations of each kind and passes a clean tree."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"

HEADERS = {"app/InstallerConfig.h", "app/MainWnd.h", "util/Log.h", "util/Text.h",
           "util/detail/Text.h", "platform/FileSystem.h", "download/CurlClient.h",
           "download/sub/Chunk.h", "install/ChildProcess.h", "analytics/Sdk.h",
           "download/Batch.h", "analytics/download/Batch.h",
           "uikit/core/PaintManager.h", "uikit/render/Renderer.h",
           "uikit/resources/ImageLoader.h", "uikit/window/SkinWnd.h",
           "tests/support/TestSupport.h"}


class CheckIncludesTest(unittest.TestCase):
    def check(self, files):
        """Runs the checker on a small repository of HEADERS plus `files`; a header `outside.h`
        lies next to the repository, outside it."""
        with tempfile.TemporaryDirectory() as folder:
            (pathlib.Path(folder) / "outside.h").write_text("#pragma once\n")
            root = pathlib.Path(folder) / "repo"
            for name, text in {**dict.fromkeys(HEADERS, "#pragma once\n"), **files}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            result = subprocess.run([sys.executable, str(CHECKER), str(root)],
                                    capture_output=True, text=True)
            return result.returncode, result.stdout

    def test_includes_down_the_layers_pass(self):
        code, out = self.check({
            "util/Folders.cpp": '#include "platform/FileSystem.h"\n#include "util/Log.h"\n#include <vector>\n',
            "download/Fetch.cpp": '#include "util/Log.h"\n#include <curl/curl.h>\n',
            "job/Job.cpp": '#include "install/ChildProcess.h"\n#include "download/CurlClient.h"\n',
            "app/Launch.cpp": '#include "download/CurlClient.h"\n#include "analytics/Sdk.h"\n',
            "app/InstallerConfig.cpp": '#include "BuildDefaults.h"\n',
            "tests/AnyTest.cpp": '#include "app/InstallerConfig.h"\n#include "BuildDefaults.h"\n',
            "tests/util/LogTest.cpp": '#include "support/TestSupport.h"\n',
            "platform/linux/File.cpp": "#include <unistd.h>\n",
            "uikit/core/PaintManager.cpp": '#include "uikit/render/Renderer.h"\n',
            "uikit/render/Renderer.cpp": '#include "uikit/resources/ImageLoader.h"\n',
            "uikit/window/SkinWnd.cpp": '#include "uikit/core/PaintManager.h"\n',
            # Found next to the including file: they cannot leave its folder.
            "util/Text.cpp": '#include "Text.h"\n#include "./Text.h"\n#include "detail/Text.h"\n',
            # The compiler looks next to the file before the roots, so this is
            # analytics/download/Batch.h, not the download/ layer's header.
            "analytics/Upload.cpp": '#include "download/Batch.h"\n',
        })
        self.assertEqual(code, 0, out)

    def test_each_kind_of_violation_fails(self):
        # name: (file, its text, every problem the checker must report for it)
        cases = {
            "a lower layer reads the configuration": (
                "download/Job.cpp", '#include "app/InstallerConfig.h"\n', ["above download/"]),
            "the download engine running packages (only the job puts them together)": (
                "download/Job.cpp", '#include "install/ChildProcess.h"\n', ["above download/"]),
            "the installation's flow reaching for a front end": (
                "job/Job.cpp", '#include "app/MainWnd.h"\n', ["above job/"]),
            "siblings that the matrix keeps apart": (
                "analytics/Upload.cpp", '#include "download/CurlClient.h"\n',
                ["above analytics/"]),
            "the toolkit reaching for the installer": (
                "uikit/core/Window.cpp", '#include "install/ChildProcess.h"\n', ["above uikit/"]),
            "drawing reaching for the paint manager (a loop)": (
                "uikit/render/Renderer.cpp", '#include "uikit/core/PaintManager.h"\n',
                ["above uikit/render/"]),
            "the paint manager reaching for the window classes": (
                "uikit/core/PaintManager.cpp", '#include "uikit/window/SkinWnd.h"\n',
                ["above uikit/core/ in the toolkit's layers"]),
            "the platform layer reaching up": (
                "platform/linux/File.cpp", '#include "util/Log.h"\n', ["above platform/"]),
            "a relative include up the layers": (
                "download/Job.cpp", '#include "../app/MainWnd.h"\n',
                ['"../app/MainWnd.h" (app/MainWnd.h) is above download/', 'climbs with ".."']),
            "a relative include up the toolkit's levels": (
                "uikit/core/PaintManager.cpp", '#include "../window/SkinWnd.h"\n',
                ["(uikit/window/SkinWnd.h) is above uikit/core/ in the toolkit's layers",
                 'climbs with ".."']),
            "a relative include through a sub-folder": (
                "download/Job.cpp", '#include "sub/../../app/MainWnd.h"\n',
                ["(app/MainWnd.h) is above download/", 'climbs with ".."']),
            "a relative include through a folder that does not exist": (
                "download/Job.cpp", '#include "nosub/../../app/MainWnd.h"\n',
                ["not a project header", 'climbs with ".."']),
            "a relative include to an allowed layer": (
                "app/Launch.cpp", '#include "./../util/Log.h"\n',
                ['climbs with ".."; write it from the repository root ("util/Log.h")']),
            "a relative include out of the repository": (
                "util/Clock.cpp", '#include "../../outside.h"\n',
                ["not a project header", 'climbs with ".."']),
            "a test helper in the installer": (
                "util/Clock.cpp", '#include "support/TestSupport.h"\n',
                ["(tests/support/TestSupport.h) is outside the layers; util/ may not use it"]),
            "the generated configuration below app/": (
                "util/Clock.cpp", '#include "BuildDefaults.h"\n',
                ["(app/BuildDefaults.h) is above util/"]),
            "a project header in angle brackets": (
                "platform/linux/File.cpp", "#include <app/MainWnd.h>\n",
                ["<app/MainWnd.h> is the project header app/MainWnd.h", "above platform/"]),
            "a system header outside the platform layer": (
                "util/Clock.cpp", "#include <unistd.h>\n", ["system header <unistd.h>"]),
            "a header that does not exist": (
                "util/Clock.cpp", '#include "util/Missing.h"\n', ["not a project header"]),
        }
        for name, (path, text, messages) in cases.items():
            with self.subTest(name):
                code, out = self.check({path: text})
                self.assertEqual(code, 1, out)
                lines = out.splitlines()
                for message in messages:
                    self.assertTrue(any(line.startswith(f"{path}:1: ") and message in line
                                        for line in lines), f"{message!r} missing in:\n{out}")
                self.assertIn(f"include boundary: {len(messages)} problem(s)", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
