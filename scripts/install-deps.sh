#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone, and apt-get runs only
# when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format clang-tidy python3
  # libraries of the stack
  libcurl4-openssl-dev zlib1g-dev libjsoncpp-dev libstb-dev
  libarchive-dev libarchive-tools libssl-dev
  # picture decoders
  libpng-dev libjpeg62-turbo-dev libgif-dev
  # the skin's pictures are drawn from SVG at build time
  librsvg2-bin
  libsdl2-dev libx11-dev libxext-dev libcairo2-dev libpango1.0-dev libfontconfig-dev
  # fonts: the Latin fallback and the CJK one (reference images are drawn with both)
  fonts-dejavu-core fonts-wqy-microhei
  libsystemd-dev dbus-daemon
  # proxies from the desktop's settings; a real proxy for the tests
  libproxy-dev tinyproxy-bin
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # download benchmarks against a reference server and client
  nginx-light curl libpugixml-dev
  # bounded fuzzing campaigns (scripts/fuzz.sh)
  clang libclang-rt-14-dev
  # end-to-end runs of real windows
  xvfb xdotool imagemagick xcompmgr x11-utils
  # a window manager, for the windows' stacking and focus under one
  openbox
  # screen readers: the accessibility bus and its bridge, and a client for the tests (the
  # system's Python, which has GObject introspection)
  at-spi2-core libatk1.0-dev libatk-bridge2.0-dev gir1.2-atspi-2.0 python3-gi
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
