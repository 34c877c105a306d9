#!/usr/bin/env bash
# The main job: builds the installer and the demo package, serves the package from our loopback
# server and runs a silent installation of it. Arguments are passed on to the installer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default > /dev/null
cmake --build --preset default --target TovanelSetup TovanelDemoPackage
exec python3 tools/demo/run_demo.py build "$@"
