#!/usr/bin/env bash
# The main job: builds the installer and the demo package, serves the package and a theme from
# our loopback server, and installs with the installer's window (on the desktop, or clicked
# through under Xvfb with pictures of its pages in build/demo/ when there is no desktop).
# Arguments are passed on to the installer; -silent=true installs without a window.
# --windows builds the Windows installer instead and installs with it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--windows" ]]; then
  shift
  TOVANEL_MINGW_DEPS=$(scripts/windows-deps.sh | tail -1)
  export TOVANEL_MINGW_DEPS
  cmake --preset windows > /dev/null
  cmake --build --preset windows --target TovanelSetup TovanelDemoPackage skin-preview
  source scripts/wine-env.sh
  trap 'wineserver -k' EXIT
  python3 tools/demo/run_demo.py build-windows --windows "$@"
  exit
fi

scripts/install-deps.sh
cmake --preset default > /dev/null
cmake --build --preset default --target TovanelSetup TovanelDemoPackage skin-preview
exec python3 tools/demo/run_demo.py build "$@"
