#!/usr/bin/env bash
# Installs the MinGW-w64 cross compiler and Wine, and cross-builds the third-party libraries of
# the Windows build from Debian's own source packages into a cache outside the clone:
#
#   ${TOVANEL_MINGW_CACHE:-/var/cache/tovanel-mingw}/<key>/{include,lib,VERSIONS}
#
# <key> is a hash of the compiler's, MinGW zlib's and every source package's Debian version
# (listed in VERSIONS), so a second run on the same machine reuses the libraries and a new
# version builds a new folder beside the old one. Prints
# the folder on its last line. Idempotent: packages present are left alone, a complete cache
# folder is used as it is.
set -euo pipefail

readonly host=x86_64-w64-mingw32
readonly cache_root=${TOVANEL_MINGW_CACHE:-/var/cache/tovanel-mingw}
# The source packages, in build order (a later one may need an earlier one).
readonly sources=(xz-utils libpng1.6 libjpeg-turbo giflib libjsoncpp libarchive curl googletest)
# The recipe's revision: raised whenever the build options below change, so that a cache built
# with the old ones is not taken for the new.
readonly recipe=2

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev
  wine wine64 fonts-wqy-microhei
  cmake ninja-build make dpkg-dev
)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
update=no
((${#missing[@]} == 0)) || update=yes
source "$(dirname "$0")/deb-sources.sh"
deb_sources_setup "$update"
if ((${#missing[@]} > 0)); then
  echo "windows-deps: installing ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The compiler and the zlib it is given (Debian's own MinGW packages) are part of the key too.
versions="recipe $recipe"
versions+=$'\n'"gcc-mingw $(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix)"
versions+=$'\n'"zlib-mingw $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
key="recipe_$recipe-"
key+="gcc-mingw_$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix)-"
key+="zlib-mingw_$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)-"
deb_sources_resolve
deb_sources_begin tovanel-mingw
jobs=$(nproc)

toolchain=$work/toolchain.cmake
cat > "$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $out)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

cmake_build() { # source folder, then options
  local src=$1; shift
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" > "$src/_configure.log"
  cmake --build "$src/_build" -j "$jobs" > "$src/_build.log"
  cmake --install "$src/_build" > /dev/null
}

echo "windows-deps: building into $prefix" >&2
start=$SECONDS

# zlib: Debian's MinGW package, copied so the cache is whole by itself.
cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$out/include/"
cp /usr/$host/lib/libz.a "$out/lib/"

src=$(fetch xz-utils)
(cd "$src" && ./configure -q --host=$host --prefix="$out" --enable-static --disable-shared \
  --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
  --disable-scripts --disable-doc --disable-nls > /dev/null && make -s -j "$jobs" > /dev/null \
  && make -s install > /dev/null)

src=$(fetch libpng1.6)
cmake_build "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_INCLUDE_DIR="$out/include" -DZLIB_LIBRARY="$out/lib/libz.a"

src=$(fetch libjpeg-turbo)
cmake_build "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

# giflib builds with a plain makefile for Unix: its library is five C files.
src=$(fetch giflib)
(cd "$src" && for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
   [[ -f $f.c ]] && $host-gcc-posix -O2 -c "$f.c" -o "$f.o"
 done && $host-ar rcs "$out/lib/libgif.a" ./*.o && cp gif_lib.h "$out/include/")

src=$(fetch libjsoncpp)
cmake_build "$src" -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
  -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=ON -DBUILD_STATIC_LIBS=ON \
  -DBUILD_OBJECT_LIBS=OFF

# libarchive asks, by running a test program, whether zlib was built with the WINAPI calling
# convention; this cmake crashes on such a question when cross-compiling without a way to run
# the program. A runner that always fails answers "no", which is right for Debian's zlib.
src=$(fetch libarchive)
cmake_build "$src" -DCMAKE_CROSSCOMPILING_EMULATOR=/bin/false -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_CNG=OFF -DENABLE_NETTLE=OFF -DENABLE_MBEDTLS=OFF \
  -DENABLE_LZMA=ON -DENABLE_ZLIB=ON -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF \
  -DENABLE_XATTR=OFF -DENABLE_LZO=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF \
  -DENABLE_WERROR=OFF -DZLIB_LIBRARY="$out/lib/libz.a" -DZLIB_INCLUDE_DIR="$out/include" \
  -DLIBLZMA_LIBRARY="$out/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$out/include"

src=$(fetch curl)
# HTTP(S), and local files for a package address the user configured as one.
cmake_build "$src" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON \
  -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_IMAP=ON \
  -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_RTSP=ON \
  -DCURL_DISABLE_SMB=ON -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON \
  -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNICODE=ON -DCURL_DISABLE_LDAP=ON \
  -DZLIB_LIBRARY="$out/lib/libz.a" -DZLIB_INCLUDE_DIR="$out/include"

src=$(fetch googletest)
cmake_build "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF

deb_sources_finish
