#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the sources (not the tests, benchmarks or
# fuzz entry points) and fails on any finding. Arguments: the source tree, the build folder
# whose compile_commands.json describes it. The Windows backend is not in a Linux build's
# compile commands, so it is left out here.
set -euo pipefail
root=$(cd "${1:-.}" && pwd)
build=${2:-$root/build}
cd "$root"
git ls-files 'app/*.cpp' 'util/*.cpp' 'download/*.cpp' 'install/*.cpp' 'analytics/*.cpp' \
  'uikit/*.cpp' 'platform/*.cpp' 'ui/*.cpp' ':!platform/windows/*' \
  | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null
echo "clang-tidy: clean"
