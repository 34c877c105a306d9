#!/usr/bin/env bash
# Builds the default configuration and runs the benchmarks; arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default > /dev/null
cmake --build --preset default --target util_bench
build/bench/util_bench "$@"
