#!/usr/bin/env python3
"""Fails when code outside the platform layer includes a system header.

Only platform/ (and the tests of the platform layer) may talk to the operating system, SDL,
cairo or Pango. Everything else may include the C and C++ standard headers, the project's own
headers and the portable libraries of the stack.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
EXEMPT = ("platform/", "tests/platform/")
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
LIBRARY_HEADERS = {"zlib.h", "archive.h", "archive_entry.h", "stb_image.h", "pugixml.hpp"}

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


def main() -> int:
    problems = []
    for source in sorted(ROOT.rglob("*")):
        relative = source.relative_to(ROOT).as_posix()
        if source.suffix not in SOURCES or not source.is_file():
            continue
        if any(part in SKIP_DIRS or part.startswith("build-") for part in source.relative_to(ROOT).parts):
            continue
        if relative.startswith(EXEMPT):
            continue
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            if kind == "<" and not allowed_angle(name):
                problems.append(f"{relative}:{number}: system header <{name}> outside platform/")
            if kind == '"' and not quoted_exists(source, name):
                problems.append(f'{relative}:{number}: "{name}" is not a project header')
    for problem in problems:
        print(problem)
    print(f"include boundary: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
