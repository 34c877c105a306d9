#!/usr/bin/env bash
# Builds and runs every test: the default build, the ASan+UBSan build, the tests of threaded
# code under TSan, the Windows build under Wine, and, where the minimal system of
# scripts/clean-machine-test.sh has been made, the release executables on it. Installs what it
# needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== tsan build (threaded tests)"
cmake --preset tsan > /dev/null
cmake --build --preset tsan -j "$jobs" --target threaded_tests
ctest --preset tsan -j "$jobs"

echo "== windows build (tests under Wine)"
TOVANEL_MINGW_DEPS=$(scripts/windows-deps.sh | tail -1)
export TOVANEL_MINGW_DEPS
cmake --preset windows > /dev/null
cmake --build --preset windows -j "$jobs"
# One Wine prefix and one wineserver for the whole run.
(
  source scripts/wine-env.sh
  trap 'wineserver -k' EXIT
  ctest --preset windows -j "$jobs"
)

echo "== release executables on a clean machine"
scripts/clean-machine-test.sh --if-prepared
