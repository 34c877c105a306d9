#!/usr/bin/env bash
# Builds the default configuration and runs the benchmarks: the micro-benchmarks (arguments go
# to Google Benchmark) and the download benchmarks on loopback.
# --windows: the Windows build's window under Wine instead (first frame, idle CPU, memory).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [[ "${1:-}" == "--windows" ]]; then
  cmake --preset default > /dev/null
  cmake --build --preset default --target first_frame
  TOVANEL_MINGW_DEPS=$(scripts/windows-deps.sh | tail -1)
  export TOVANEL_MINGW_DEPS
  cmake --preset windows > /dev/null
  cmake --build --preset windows --target TovanelSetup TovanelDemoPackage skin-preview
  source scripts/wine-env.sh
  trap 'wineserver -k' EXIT
  python3 bench/windows_installer_bench.py build build-windows
  exit
fi
cmake --preset default > /dev/null
cmake --build --preset default --target util_bench markup_bench render_bench window_bench skin-preview curl_client_download \
  track_during_upload TovanelSetup TovanelDemoPackage main_window_bench first_frame
build/bench/util_bench "$@"
build/bench/markup_bench "$@"
build/bench/render_bench "$@"
build/bench/window_bench "$@"
build/bench/main_window_bench "$@"
python3 bench/idle_cpu.py build
python3 bench/installer_bench.py build
python3 bench/hostile_theme_bench.py build
python3 bench/download_bench.py build
