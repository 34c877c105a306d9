#!/usr/bin/env python3
"""The main job: serves the demo package on loopback and runs a silent installation of it.

usage: run_demo.py BUILD_DIR [installer switches...]
Everything it writes stays below BUILD_DIR/demo (install folder, per-user folders, records).
"""
import pathlib
import shutil
import subprocess
import sys

import demo_env


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    demo = build / "demo"
    shutil.rmtree(demo, ignore_errors=True)
    env = demo_env.contained_environment(demo / "home")
    with demo_env.DemoServer() as server:
        server.serve_package((build / "TovanelDemoPackage").read_bytes())
        installer = demo_env.prepare_installer(build / "TovanelSetup", demo / "setup", server.base)
        folder = demo / "install" / "Tovanel"
        print(f"demo server on {server.base}; installing into {folder}", flush=True)
        result = subprocess.run([str(installer), "-silent=true", f"-installdir={folder}",
                                 *sys.argv[2:]], env=env, stderr=subprocess.DEVNULL)
    print(f"TovanelSetup exited with {result.returncode}")
    if result.returncode == 0:
        product = folder / "Tovanel"
        print(subprocess.run([str(product)], capture_output=True, text=True).stdout.strip())
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
