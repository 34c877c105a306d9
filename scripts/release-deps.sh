#!/usr/bin/env bash
# Builds the libraries that the Linux release executable carries inside it, from Debian's own
# source packages, into a cache outside the clone:
#
#   ${TOVANEL_RELEASE_CACHE:-/var/cache/tovanel-release}/<key>/{include,lib,VERSIONS}
#
# Each is built for one installer and no more: SDL2 with its video drivers only, opening X11
# and Wayland at run time; OpenSSL for a TLS client and our digests and signatures; libcurl for
# HTTP(S) and local files; libarchive for 7z; jsoncpp. <key> is a hash of the compiler's and
# every source package's version (listed in VERSIONS). Prints the folder on its last line.
# Idempotent: a complete cache folder is used as it is.
set -euo pipefail

readonly cache_root=${TOVANEL_RELEASE_CACHE:-/var/cache/tovanel-release}
sources=(openssl libsdl2 curl libarchive libjsoncpp)
# Raised whenever the build options below change.
readonly recipe=4

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

"$(dirname "$0")/install-deps.sh"
source "$(dirname "$0")/deb-sources.sh"
deb_sources_setup no

versions="recipe $recipe"$'\n'"gcc $(dpkg-query -W -f='${Version}' gcc-12)"
key="recipe_$recipe-gcc_$(dpkg-query -W -f='${Version}' gcc-12)-"
deb_sources_resolve
deb_sources_begin tovanel-release
jobs=$(nproc)
# Built for size (their hot paths, OpenSSL's digests and ciphers, are assembly), every function
# and datum in a section of its own, so that the linker keeps only what the installer calls.
export CFLAGS="-Os -g -fPIE -ffunction-sections -fdata-sections"
export CXXFLAGS="$CFLAGS"

built() { [[ -f $out/.built-$1 ]]; }

failed() { # the step that failed, then its log
  echo "release-deps: building $1 failed; the end of its log:" >&2
  tail -n 30 "$2" >&2
  exit 1
}

cmake_build() { # package, then options
  local src
  src=$(fetch "$1")
  # A package may need its source changed first (a function "change_<package>").
  if [[ $(type -t "change_$1") == function ]]; then "change_$1" "$src"; fi
  shift
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" > "$src/_build.log" 2>&1 \
    && cmake --build "$src/_build" -j "$jobs" >> "$src/_build.log" 2>&1 \
    && cmake --install "$src/_build" >> "$src/_build.log" 2>&1 \
    || failed "${src##*/}" "$src/_build.log"
  touch "$out/.built-${src##*/}"
}

echo "release-deps: building into $prefix" >&2
start=$SECONDS

# OpenSSL: a TLS 1.2/1.3 client with the usual ciphers, SHA-2, MD5 and Ed25519. It reads no
# configuration file of the system's own (which may be written for another OpenSSL) and loads
# no modules; the authorities come from the installer, which finds the system's at run time.
if ! built openssl; then
src=$(fetch openssl)
(cd "$src" && ./Configure linux-x86_64 --prefix="$out" --libdir=lib --openssldir=/usr/lib/ssl \
  no-shared no-module no-legacy no-engine no-dso no-autoload-config no-tests \
  no-aria no-bf no-blake2 no-camellia no-cast no-cmp no-cms no-comp no-ct no-des \
  no-dsa no-dtls no-ec2m no-gost no-idea no-md4 no-mdc2 no-ocb no-ocsp no-rc2 no-rc4 no-rc5 \
  no-rmd160 no-scrypt no-seed no-siphash no-siv no-sm2 no-sm3 no-sm4 no-srp no-srtp no-ssl3 \
  no-sctp no-ssl-trace no-tls1 no-tls1_1 no-ts no-ui-console no-whirlpool no-nextprotoneg \
  $CFLAGS > "$src/_build.log" 2>&1 \
  && make -s -j "$jobs" build_libs >> "$src/_build.log" 2>&1 \
  && make -s install_dev >> "$src/_build.log" 2>&1) || failed openssl "$src/_build.log"
touch "$out/.built-openssl"
fi

# SDL2: video only; X11 and Wayland (and their helper libraries, D-Bus for input methods) are
# opened at run time, so that the executable runs on a desktop with either. Without its dynamic
# API, which lets an environment variable load another SDL into the process and keeps every
# function of SDL in the executable; SDL wants its header edited for that.
change_libsdl2() {
  local header=$1/src/dynapi/SDL_dynapi.h
  sed -i 's/^#define SDL_DYNAMIC_API 1$/#define SDL_DYNAMIC_API 0/' "$header"
  if grep -q '^#define SDL_DYNAMIC_API 1$' "$header"; then
    echo "release-deps: SDL's dynamic API could not be switched off" >&2
    exit 1
  fi
}
built libsdl2 || cmake_build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_STATIC_PIC=ON \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
  -DSDL_POWER=OFF -DSDL_LOCALE=ON -DSDL_FILE=ON -DSDL_RENDER=ON -DSDL_OPENGL=OFF \
  -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_KMSDRM=OFF -DSDL_DIRECTFB=OFF -DSDL_RPI=OFF \
  -DSDL_VIVANTE=OFF -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON -DSDL_X11=ON -DSDL_X11_SHARED=ON \
  -DSDL_WAYLAND=ON -DSDL_WAYLAND_SHARED=ON -DSDL_WAYLAND_LIBDECOR=ON \
  -DSDL_WAYLAND_LIBDECOR_SHARED=ON -DSDL_DBUS=ON -DSDL_IBUS=ON -DSDL_LIBUDEV=OFF \
  -DSDL_PIPEWIRE=OFF -DSDL_PULSEAUDIO=OFF -DSDL_ALSA=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF \
  -DSDL_LIBSAMPLERATE=OFF -DSDL_RPATH=OFF -DSDL_INSTALL_TESTS=OFF

# libcurl: HTTP(S), and local files for a package address the user configured as one.
built curl || cmake_build curl -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_OPENSSL=ON \
  -DOPENSSL_ROOT_DIR="$out" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_IMAP=ON \
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_POP3=ON \
  -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_SMB=ON -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_TELNET=ON \
  -DCURL_DISABLE_TFTP=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_DISABLE_NTLM=ON -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_USE_GSSAPI=OFF \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF -DENABLE_MANUAL=OFF \
  -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON

# libarchive: 7z (LZMA and friends from Debian's static liblzma; zlib the system's).
built libarchive || cmake_build libarchive -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
  -DENABLE_UNZIP=OFF -DENABLE_OPENSSL=OFF -DENABLE_NETTLE=OFF -DENABLE_MBEDTLS=OFF \
  -DENABLE_LZMA=ON -DENABLE_ZLIB=ON -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF \
  -DENABLE_XATTR=OFF -DENABLE_LZO=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF \
  -DENABLE_WERROR=OFF -DLIBLZMA_LIBRARY=/usr/lib/x86_64-linux-gnu/liblzma.a

built libjsoncpp || cmake_build libjsoncpp -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
  -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=OFF -DBUILD_STATIC_LIBS=ON \
  -DBUILD_OBJECT_LIBS=OFF

deb_sources_finish
