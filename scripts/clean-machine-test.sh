#!/usr/bin/env bash
# Proves the release executables where nothing of the build is installed: builds them
# (scripts/release.sh), then installs the demo package with each, silently and through the
# window, against our loopback demo server:
#   - the Linux one in a minimal Debian 12 system that has only a desktop's runtime libraries
#     (made once with debootstrap and kept outside the clone), as a user of that system, on a
#     private X server;
#   - the Windows one under Wine in a new prefix that has nothing but the executable.
# Pictures of the pages and the logs go to build/clean-machine/. Needs root (chroot, mounts).
#
#   scripts/clean-machine-test.sh                 makes the minimal system when missing, then tests
#   scripts/clean-machine-test.sh --if-prepared   tests only when the minimal system is there
set -euo pipefail
cd "$(dirname "$0")/.."

readonly cache_root=${TOVANEL_CLEAN_MACHINE_CACHE:-/var/cache/tovanel-clean-machine}
# What a desktop has: the C library (in every Debian system), X11 and its extensions, fonts
# (Latin and, as on the product's users' desktops, Chinese) and their libraries, cairo, Pango
# and GLib, zlib, the certificate authorities.
readonly packages=(
  libx11-6 libx11-xcb1 libxcb1 libxext6 libxrender1 libxcursor1 libxi6 libxfixes3 libxrandr2
  libxss1 libfontconfig1 libfreetype6 fonts-dejavu-core fonts-wqy-microhei libcairo2 libpango-1.0-0
  libpangocairo-1.0-0 libpangoft2-1.0-0 libfribidi0 libglib2.0-0 zlib1g ca-certificates
)
# Raised whenever the system is made differently.
readonly recipe=1
key=$(printf '%s\n' "bookworm" "$recipe" "${packages[@]}" | sha256sum | cut -c1-16)
readonly root=$cache_root/bookworm-$key

if [[ $(id -u) -ne 0 ]]; then
  echo "clean-machine: needs root (a chroot and mounts)" >&2
  [[ ${1:-} == --if-prepared ]] && exit 0
  exit 1
fi
if [[ ! -f $root/.complete ]]; then
  if [[ ${1:-} == --if-prepared ]]; then
    echo "clean-machine: no minimal system at $root; scripts/clean-machine-test.sh makes it"
    exit 0
  fi
  if ! command -v debootstrap > /dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  fi
  echo "clean-machine: making a minimal Debian 12 system in $root" >&2
  rm -rf "$root.partial"
  mkdir -p "$cache_root"
  debootstrap --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" bookworm \
    "$root.partial" http://deb.debian.org/debian > "$cache_root/debootstrap.log" 2>&1 \
    || { tail -n 20 "$cache_root/debootstrap.log" >&2; exit 1; }
  # A user of that system, as on a desktop.
  chroot "$root.partial" useradd --create-home --uid 1000 --shell /bin/sh tester
  chroot "$root.partial" apt-get clean
  touch "$root.partial/.complete"
  mv "$root.partial" "$root"
fi

scripts/release.sh
# Its own mount namespace: what the test mounts ends with it.
exec unshare --mount --propagation private \
  python3 tests/e2e/clean_machine.py "$root" build-release build-windows-release build/clean-machine
