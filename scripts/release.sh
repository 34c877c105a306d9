#!/usr/bin/env bash
# Builds the two release executables, each one file to publish, and checks them
# (tools/build/check_release.py):
#   build-release/TovanelSetup              Linux, self-contained, stripped
#   build-windows-release/TovanelSetup.exe  Windows, stripped, signed
# Their debug information lies beside them (TovanelSetup.debug, TovanelSetup.exe.debug).
# A publisher's certificate: TOVANEL_SIGNING_CERT, TOVANEL_SIGNING_KEY and, for a key with a
# password, TOVANEL_SIGNING_PASSWORD_FILE (see the README); without them, a test certificate.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
TOVANEL_RELEASE_DEPS=$(scripts/release-deps.sh | tail -1)
export TOVANEL_RELEASE_DEPS
cmake --preset release > /dev/null
cmake --build --preset release -j "$jobs"

TOVANEL_MINGW_DEPS=$(scripts/windows-deps.sh | tail -1)
export TOVANEL_MINGW_DEPS
signing=()
for name in TOVANEL_SIGNING_CERT TOVANEL_SIGNING_KEY TOVANEL_SIGNING_PASSWORD_FILE; do
  signing+=("-D$name=${!name:-}")
done
cmake --preset windows-release --no-warn-unused-cli "${signing[@]}" > /dev/null
cmake --build --preset windows-release -j "$jobs"

python3 tools/build/check_release.py build-release/TovanelSetup build-windows-release/TovanelSetup.exe
