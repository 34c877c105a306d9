#!/usr/bin/env python3
"""Fails when an include crosses a boundary of the layers.

Only platform/ (and the tests of the platform layer) may talk to the operating system, SDL,
cairo or Pango. Everything else may include the C and C++ standard headers, the project's own
headers and the portable libraries of the stack.

The project's own headers follow the layers, lowest first:
platform < util < {download, install, analytics, uikit} < job < ui < app. A folder includes its own
headers and those of the folders LAYERS names for it; tests, benchmarks, fuzz entry points and
tools stand above everything, so no layer includes their headers.

An include is judged by the file the compiler would open for it: for a quoted one the including
file's folder first, then the include roots (the repository root, tests/, and the folder of the
generated header). Judging the spelling instead would let "../app/MainWnd.h" slip past the
layers, so every include is resolved to a path in the repository first. Headers are written in
quotes from an include root; an include that climbs with ".." is reported even where it lands in
an allowed layer, so each header has one spelling and moving the including file cannot change
what it reaches.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
# The platform layer, its tests, the benchmark that watches windows through the X server from
# outside (it stands where a user's eyes would, not in the installer), and the stand-alone
# programs that play a product package (they are packages, not the installer).
EXEMPT = ("platform/", "tests/platform/", "bench/FirstFrame.cpp", "tests/fixtures/FakePackage.cpp",
          "tools/demo/DemoPackage.cpp")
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

# What each layer may include besides itself. The engines (download, install, analytics, the
# toolkit) know nothing of one another; the installation's flow (job) puts downloads and package
# runs together; the installer's pages (ui) and the front ends (app) stand on all of them.
LAYERS = {
    "platform": set(),
    "util": {"platform"},
    "install": {"platform", "util"},
    "download": {"platform", "util"},
    "analytics": {"platform", "util"},
    "uikit": {"platform", "util"},
    "job": {"platform", "util", "download", "install"},
    "ui": {"platform", "util", "download", "install", "analytics", "uikit", "job"},
    "app": {"platform", "util", "download", "install", "analytics", "uikit", "job", "ui"},
}

# Inside the toolkit the same, one level down: attribute parsing at the bottom, then resources
# (archives, decoded images), then markup and drawing, then the paint manager, then controls,
# then containers and layouts, then the controls made of them (lists, trees, combo boxes, the
# rich text box, pop-ups), then the window builder, then the window classes.
UIKIT_LAYERS = {
    "attributes": set(),
    "resources": {"attributes"},
    "markup": {"attributes", "resources"},
    "render": {"attributes", "resources"},
    "core": {"attributes", "resources", "markup", "render"},
    "controls": {"attributes", "resources", "markup", "render", "core"},
    "layout": {"attributes", "resources", "markup", "render", "core", "controls"},
    "compound": {"attributes", "resources", "markup", "render", "core", "controls", "layout"},
    "builder": {"attributes", "resources", "markup", "render", "core", "controls", "layout",
                "compound"},
    "window": {"attributes", "resources", "markup", "render", "core", "controls", "layout",
               "compound", "builder"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def allowed_angle(name: str) -> bool:
    if "." not in name and "/" not in name:
        return True  # C++ standard library headers have no extension
    return name in C_STANDARD or name in LIBRARY_HEADERS or name.startswith(LIBRARIES)


# Headers the build generates outside the tree, with the place in the layers of the target that
# owns them: BuildDefaults.h comes from app/BuildDefaults.h.in for app/'s configuration.
GENERATED = {"BuildDefaults.h": "app/BuildDefaults.h"}


def resolve(source: pathlib.Path, name: str, quoted: bool):
    """The header the compiler would open for `name`, as a path from the repository root, or
    None when that is no file of the repository (nothing found, or a file outside it).

    Paths are looked up on the file system rather than normalised by hand, as the compiler does:
    "sub/../x.h" needs sub/ to exist, and a symbolic link counts where it points."""
    folders = [ROOT, ROOT / "tests"]
    if quoted:
        folders.insert(0, source.parent)
    for folder in folders:
        candidate = folder / name
        if candidate.is_file():
            # The first hit ends the search, even one outside the repository.
            try:
                return candidate.resolve().relative_to(ROOT).as_posix()
            except ValueError:
                return None
    return GENERATED.get(name)


def shown(name: str, target: str) -> str:
    return f'"{name}"' if name == target else f'"{name}" ({target})'


def uikit_problem(relative: str, name: str, target: str):
    """Why a toolkit file may not include the toolkit header `target`, or None."""
    source_parts = relative.split("/")
    target_parts = target.split("/")
    if len(source_parts) < 3 or len(target_parts) < 3:
        return None
    if source_parts[0] != "uikit" or target_parts[0] != "uikit":
        return None
    source_level, target_level = source_parts[1], target_parts[1]
    if source_level not in UIKIT_LAYERS or source_level == target_level:
        return None
    if target_level in UIKIT_LAYERS[source_level]:
        return None
    return f"{shown(name, target)} is above uikit/{source_level}/ in the toolkit's layers"


def layer_problem(relative: str, name: str, target: str):
    """Why `relative` may not include `name`, found at `target`, or None."""
    if problem := uikit_problem(relative, name, target):
        return problem
    source_layer = relative.split("/", 1)[0]
    target_layer = target.split("/", 1)[0]
    if source_layer not in LAYERS or source_layer == target_layer:
        return None
    if target_layer not in LAYERS:
        return f"{shown(name, target)} is outside the layers; {source_layer}/ may not use it"
    if target_layer in LAYERS[source_layer]:
        return None
    return f"{shown(name, target)} is above {source_layer}/ in the layers"


def climb_problem(name: str, target):
    if ".." not in pathlib.PurePosixPath(name).parts:
        return None
    if target is None:
        return f'"{name}" climbs with ".."; write it from the repository root'
    # Test helpers are written from tests/, which is an include root of its own.
    spelling = target.removeprefix("tests/")
    return f'"{name}" climbs with ".."; write it from the repository root ("{spelling}")'


def include_problems(source: pathlib.Path, relative: str, kind: str, name: str):
    quoted = kind == '"'
    target = resolve(source, name, quoted)
    if not quoted:
        if target is not None:
            # Found through the include roots, so it is ours and the layers apply to it.
            yield f'<{name}> is the project header {target}; include it in quotes'
        elif not relative.startswith(EXEMPT) and not allowed_angle(name):
            yield f"system header <{name}> outside platform/"
    elif target is None:
        yield f'"{name}" is not a project header'
    if quoted and (problem := climb_problem(name, target)):
        yield problem
    if target is not None and (problem := layer_problem(relative, name, target)):
        yield problem


def main() -> int:
    problems = []
    for source in sorted(ROOT.rglob("*")):
        relative = source.relative_to(ROOT).as_posix()
        if source.suffix not in SOURCES or not source.is_file():
            continue
        if any(part in SKIP_DIRS or part.startswith("build-") for part in source.relative_to(ROOT).parts):
            continue
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            if match := INCLUDE.match(line):
                kind, name = match.groups()
                problems += (f"{relative}:{number}: {problem}"
                             for problem in include_problems(source, relative, kind, name))
    for problem in problems:
        print(problem)
    print(f"include boundary: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
