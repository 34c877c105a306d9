# The libraries of the Linux release executable. What every desktop has is linked as the
# system's shared library (glibc, X11, fontconfig, cairo, Pango, GLib, zlib); everything else
# is inside the executable: SDL2, OpenSSL, libcurl, libarchive and jsoncpp from the cache
# scripts/release-deps.sh fills (TOVANEL_RELEASE_DEPS), the picture decoders from Debian's own
# static libraries, and the C++ runtime. libsystemd and libproxy are opened at run time.
if(NOT EXISTS "${TOVANEL_RELEASE_DEPS}/.complete")
  message(FATAL_ERROR "TOVANEL_RELEASE_DEPS must name a folder made by scripts/release-deps.sh")
endif()
set(_deps "${TOVANEL_RELEASE_DEPS}")
include(${CMAKE_CURRENT_LIST_DIR}/StaticLibrary.cmake)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
set(_system /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
# Headers only: the code opens these libraries itself.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(LIBPROXY REQUIRED IMPORTED_TARGET libproxy-1.0)
pkg_check_modules(ATK REQUIRED IMPORTED_TARGET atk)
pkg_check_modules(XSHAPE REQUIRED IMPORTED_TARGET x11 xext)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET cairo pangocairo fribidi fontconfig)

tovanel_static_library(OpenSSL::Crypto LIBRARIES libcrypto.a SYSTEM ${CMAKE_DL_LIBS} Threads::Threads)
tovanel_static_library(OpenSSL::SSL LIBRARIES libssl.a SYSTEM OpenSSL::Crypto)
tovanel_static_library(CURL::libcurl LIBRARIES libcurl.a DEFINITIONS CURL_STATICLIB
  SYSTEM OpenSSL::SSL ZLIB::ZLIB)
tovanel_static_library(PkgConfig::SDL2 LIBRARIES libSDL2.a DEFINITIONS _REENTRANT
  SYSTEM ${CMAKE_DL_LIBS} Threads::Threads m)
tovanel_static_library(PkgConfig::JSONCPP LIBRARIES libjsoncpp.a)
tovanel_static_library(PkgConfig::LIBARCHIVE LIBRARIES libarchive.a ${_system}/liblzma.a
  SYSTEM ZLIB::ZLIB)
tovanel_static_library(PkgConfig::LIBPNG LIBRARIES ${_system}/libpng16.a SYSTEM ZLIB::ZLIB m)
tovanel_static_library(JPEG::JPEG LIBRARIES ${_system}/libjpeg.a)
tovanel_static_library(GIF::GIF LIBRARIES ${_system}/libgif.a)

# Only what is called is kept; the C++ runtime is linked in.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)
