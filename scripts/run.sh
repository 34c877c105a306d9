#!/usr/bin/env bash
# Builds the installer and runs it; arguments are passed on as its command line.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default > /dev/null
cmake --build --preset default --target TovanelSetup
exec build/TovanelSetup "$@"
