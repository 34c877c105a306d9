#!/usr/bin/env bash
# Bounded fuzzing campaigns with libFuzzer (clang, ASan+UBSan): every entry point of fuzz/ for
# FUZZ_SECONDS seconds each (default 60), starting from its corpus. New inputs stay in
# build-fuzz/corpus/, not in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${FUZZ_SECONDS:-60}
# A lying size in an archive header makes libarchive ask for terabytes; a failed allocation is
# the answer it handles (and what happens outside the sanitizer), not a crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
# GLib objects (text layouts and their iterators) from malloc, where leak checking sees them.
export G_SLICE=always-malloc

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVANEL_LIBFUZZER=ON -DTOVANEL_SANITIZE="address;undefined;float-cast-overflow" -DBUILD_TESTING=OFF > /dev/null
mapfile -t entries < <(grep -v '^#' fuzz/targets.txt | grep .)
targets=()
for entry in "${entries[@]}"; do targets+=("${entry%% *}"); done
cmake --build build-fuzz --target "${targets[@]}"

for entry in "${entries[@]}"; do
  target=${entry%% *}
  corpus=${entry##* }
  mkdir -p "build-fuzz/corpus/$corpus"
  echo "== $target for ${seconds}s"
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
    "build-fuzz/corpus/$corpus" "fuzz/corpus/$corpus"
done
