#!/usr/bin/env python3
"""Fails when an include crosses a boundary of the layers.

Only platform/ (and the tests of the platform layer) may talk to the operating system, SDL,
cairo or Pango. Everything else may include the C and C++ standard headers, the project's own
headers and the portable libraries of the stack.

The project's own headers follow the layers, lowest first:
platform < util < {download, install, analytics, uikit} < ui < app. A folder includes its own
headers and those of the folders LAYERS names for it; tests, benchmarks, fuzz entry points and
tools stand above everything.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
# The platform layer, its tests, and the benchmark that watches windows through the X server from
# outside (it stands where a user's eyes would, not in the installer).
EXEMPT = ("platform/", "tests/platform/", "bench/FirstFrame.cpp")
SKIP_DIRS = {"build", ".git"}
SOURCES = {".h", ".hpp", ".c", ".cc", ".cpp"}

C_STANDARD = {
    "assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h",
    "iso646.h", "limits.h", "locale.h", "math.h", "setjmp.h", "signal.h", "stdalign.h",
    "stdarg.h", "stdatomic.h", "stdbool.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h",
    "stdnoreturn.h", "string.h", "tgmath.h", "time.h", "uchar.h", "wchar.h", "wctype.h",
}
# Portable libraries of the stack that any subsystem may use directly.
LIBRARIES = ("curl/", "json/", "openssl/", "gtest/", "gmock/", "benchmark/", "stb/")
LIBRARY_HEADERS = {"zlib.h", "archive.h", "archive_entry.h", "pugixml.hpp",
                   # the picture decoders
                   "png.h", "jpeglib.h", "jerror.h", "gif_lib.h",
                   # the compiler's vector intrinsics (portable across systems, guarded by use)
                   "emmintrin.h"}

# What each layer may include besides itself. The job in download/ runs the package
# installation, so download/ stands on install/.
LAYERS = {
    "platform": set(),
    "util": {"platform"},
    "install": {"platform", "util"},
    "download": {"platform", "util", "install"},
    "analytics": {"platform", "util"},
    "uikit": {"platform", "util"},
    "ui": {"platform", "util", "download", "install", "analytics", "uikit"},
    "app": {"platform", "util", "download", "install", "analytics", "uikit", "ui"},
}

# Inside the toolkit the same, one level down: attribute parsing at the bottom, then resources
# (archives, decoded images), then markup and drawing, then the paint manager, then controls and
# layouts, then the window builder, then the window classes.
UIKIT_LAYERS = {
    "attributes": set(),
    "resources": {"attributes"},
    "markup": {"attributes", "resources"},
    "render": {"attributes", "resources"},
    "core": {"attributes", "resources", "markup", "render"},
    "controls": {"attributes", "resources", "markup", "render", "core"},
    "layout": {"attributes", "resources", "markup", "render", "core", "controls"},
    "builder": {"attributes", "resources", "markup", "render", "core", "controls", "layout"},
    "window": {"attributes", "resources", "markup", "render", "core", "controls", "layout",
               "builder"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def allowed_angle(name: str) -> bool:
    if "." not in name and "/" not in name:
        return True  # C++ standard library headers have no extension
    return name in C_STANDARD or name in LIBRARY_HEADERS or name.startswith(LIBRARIES)


def quoted_exists(source: pathlib.Path, name: str) -> bool:
    if name == "BuildDefaults.h":  # generated into the build folder
        return True
    roots = (ROOT, ROOT / "tests", source.parent)
    return any((root / name).is_file() for root in roots)


def uikit_problem(relative: str, name: str):
    """Why a toolkit file may not include a toolkit header, or None."""
    source = relative.split("/")
    target = name.split("/")
    if len(source) < 3 or len(target) < 3 or source[0] != "uikit" or target[0] != "uikit":
        return None
    source_level, target_level = source[1], target[1]
    if source_level not in UIKIT_LAYERS or source_level == target_level:
        return None
    if target_level in UIKIT_LAYERS[source_level]:
        return None
    return f'"{name}" is above uikit/{source_level}/ in the toolkit\'s layers'


def layer_problem(relative: str, name: str):
    """Why `relative` may not include the project header `name`, or None."""
    if problem := uikit_problem(relative, name):
        return problem
    source_layer = relative.split("/", 1)[0]
    target_layer = name.split("/", 1)[0]
    if source_layer not in LAYERS or target_layer not in LAYERS or source_layer == target_layer:
        return None
    if target_layer in LAYERS[source_layer]:
        return None
    return f'"{name}" is above {source_layer}/ in the layers'


def main() -> int:
    problems = []
    for source in sorted(ROOT.rglob("*")):
        relative = source.relative_to(ROOT).as_posix()
        if source.suffix not in SOURCES or not source.is_file():
            continue
        if any(part in SKIP_DIRS or part.startswith("build-") for part in source.relative_to(ROOT).parts):
            continue
        may_use_system = relative.startswith(EXEMPT)
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            if kind == "<" and not may_use_system and not allowed_angle(name):
                problems.append(f"{relative}:{number}: system header <{name}> outside platform/")
            if kind == '"' and not quoted_exists(source, name):
                problems.append(f'{relative}:{number}: "{name}" is not a project header')
            elif kind == '"' and (problem := layer_problem(relative, name)):
                problems.append(f"{relative}:{number}: {problem}")
    for problem in problems:
        print(problem)
    print(f"include boundary: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
