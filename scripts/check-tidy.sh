#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the sources (not the tests, benchmarks or
# fuzz entry points) and fails on any finding. Arguments: the source tree, the build folder
# whose compile_commands.json describes it. A Linux build describes every source but the Windows
# backend; a MinGW build (build-windows) describes the Windows backend and the code above it,
# which clang reads as a Windows target with the cross compiler's C++ library.
set -euo pipefail
root=$(cd "${1:-.}" && pwd)
build=${2:-$root/build}
cd "$root"
args=()
backend=':!platform/windows/*'
if grep -q 'x86_64-w64-mingw32' "$build/CMakeCache.txt" 2>/dev/null; then
  cxx=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ | sort -V | tail -1)
  args=(--extra-arg=--target=x86_64-w64-mingw32 "--extra-arg=-isystem$cxx"
        "--extra-arg=-isystem$cxx/x86_64-w64-mingw32" "--extra-arg=-isystem$cxx/backward")
  backend=':!platform/linux/*'
fi
git ls-files 'app/*.cpp' 'util/*.cpp' 'download/*.cpp' 'install/*.cpp' 'analytics/*.cpp' \
  'uikit/*.cpp' 'platform/*.cpp' 'ui/*.cpp' "$backend" \
  | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
      ${args[@]+"${args[@]}"} 2>/dev/null
echo "clang-tidy: clean"
