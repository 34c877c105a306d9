#!/usr/bin/env python3
"""Checks the release executables before they are published: that each needs nothing a user's
machine may lack, that it fits its size, and that the Windows one carries a valid signature.

usage: check_release.py LINUX_EXECUTABLE WINDOWS_EXECUTABLE
Prints what it found; exits non-zero, naming the fault, when a check fails.
"""
import pathlib
import re
import subprocess
import sys

SIZE_LIMIT = 8_000_000
# The newest C library version the Linux executable may ask for: Ubuntu 22.04's. (The static
# C++ runtime's unwinder needs 2.35's _dl_find_object.)
NEWEST_GLIBC = (2, 35)
# What every Linux desktop has: the C library, X11, fonts, cairo, Pango, GLib and zlib.
LINUX_LIBRARIES = {
    "libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "libX11.so.6", "libXext.so.6",
    "libxcb.so.1", "libfontconfig.so.1", "libfreetype.so.6", "libcairo.so.2",
    "libpango-1.0.so.0", "libpangocairo-1.0.so.0", "libpangoft2-1.0.so.0", "libfribidi.so.0",
    "libharfbuzz.so.0", "libglib-2.0.so.0", "libgobject-2.0.so.0", "libgio-2.0.so.0",
    "libz.so.1",
}
# DLLs of every Windows 10 installation.
WINDOWS_LIBRARIES = {
    "advapi32.dll", "bcrypt.dll", "comdlg32.dll", "crypt32.dll", "dbghelp.dll", "dwrite.dll",
    "gdi32.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
    "oleaut32.dll", "secur32.dll", "shell32.dll", "shlwapi.dll", "urlmon.dll", "user32.dll",
    "userenv.dll", "uxtheme.dll", "winhttp.dll", "wininet.dll", "winspool.drv", "ws2_32.dll",
}

faults = []


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def check_size(path):
    size = path.stat().st_size
    print(f"{path}: {size:,} bytes (limit {SIZE_LIMIT:,})")
    if size > SIZE_LIMIT:
        faults.append(f"{path} is {size:,} bytes, over {SIZE_LIMIT:,}")


def check_linux(path):
    check_size(path)
    dynamic = output("readelf", "--dynamic", "--wide", str(path))
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*?)\]", dynamic)
    print(f"  needs: {' '.join(needed)}")
    for library in needed:
        if library not in LINUX_LIBRARIES:
            faults.append(f"{path} needs {library}, which a desktop may lack")
    if re.search(r"\((RPATH|RUNPATH)\)", dynamic):
        faults.append(f"{path} has a library search path of the build machine's")
    if ".debug_info" in output("readelf", "--section-headers", "--wide", str(path)):
        faults.append(f"{path} is not stripped")
    # SDL's dynamic API would load whatever library this environment variable names.
    if b"SDL_DYNAMIC_API" in path.read_bytes():
        faults.append(f"{path} carries SDL's dynamic API")
    symbols = output("objdump", "-T", str(path))
    versions = {tuple(int(part) for part in found.split("."))
                for found in re.findall(r"GLIBC_(\d+(?:\.\d+)+)", symbols)}
    newest = max(versions)
    print(f"  oldest C library it runs on: glibc {'.'.join(map(str, newest))}")
    if newest > NEWEST_GLIBC:
        needing = [line.split()[-1] for line in symbols.splitlines()
                   if f"GLIBC_{'.'.join(map(str, newest))}" in line]
        faults.append(f"{path} needs glibc {'.'.join(map(str, newest))} for {', '.join(needing)}")


def check_windows(path):
    check_size(path)
    headers = output("x86_64-w64-mingw32-objdump", "-p", str(path))
    imported = re.findall(r"DLL Name: (\S+)", headers)
    print(f"  imports: {' '.join(imported)}")
    for library in imported:
        if library.lower() not in WINDOWS_LIBRARIES:
            faults.append(f"{path} imports {library}, which is not part of Windows")
    # A build without a publisher's certificate was signed with its own test certificate.
    test_certificate = path.parent / "signing" / "test-cert.pem"
    authority = ["-CAfile", str(test_certificate)] if test_certificate.exists() else []
    result = subprocess.run(["osslsigncode", "verify", *authority, "-in", str(path)],
                            capture_output=True, text=True)
    signer = re.search(r"Subject: (.*)", result.stdout)
    print(f"  signed by: {signer.group(1) if signer else 'nobody'}"
          f"{' (test certificate)' if authority else ''}")
    if result.returncode != 0:
        faults.append(f"{path}: its signature does not verify:\n{result.stdout}{result.stderr}")


def main():
    check_linux(pathlib.Path(sys.argv[1]))
    check_windows(pathlib.Path(sys.argv[2]))
    sys.stdout.flush()
    for fault in faults:
        print(f"check_release: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
