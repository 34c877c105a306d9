# The third-party libraries of the Windows build, from the cache scripts/windows-deps.sh fills
# (TOVANEL_MINGW_DEPS), as targets of the same names the Linux build gets from pkg-config and
# CMake's modules, so that the folders' link lines are the same on both systems.
if(NOT TOVANEL_MINGW_DEPS OR NOT EXISTS "${TOVANEL_MINGW_DEPS}/.complete")
  message(FATAL_ERROR "TOVANEL_MINGW_DEPS must name a folder made by scripts/windows-deps.sh")
endif()
set(_deps "${TOVANEL_MINGW_DEPS}")

include(${CMAKE_CURRENT_LIST_DIR}/StaticLibrary.cmake)

find_package(Threads REQUIRED)
tovanel_static_library(ZLIB::ZLIB LIBRARIES libz.a)
tovanel_static_library(tovanel_liblzma LIBRARIES liblzma.a DEFINITIONS LZMA_API_STATIC)
tovanel_static_library(CURL::libcurl LIBRARIES libcurl.a DEFINITIONS CURL_STATICLIB
  SYSTEM ZLIB::ZLIB ws2_32 crypt32 bcrypt secur32 advapi32 iphlpapi)
tovanel_static_library(PkgConfig::JSONCPP LIBRARIES libjsoncpp.a)
tovanel_static_library(PkgConfig::LIBARCHIVE LIBRARIES libarchive_static.a DEFINITIONS LIBARCHIVE_STATIC
  SYSTEM tovanel_liblzma ZLIB::ZLIB bcrypt)
tovanel_static_library(PkgConfig::LIBPNG LIBRARIES libpng16.a SYSTEM ZLIB::ZLIB)
tovanel_static_library(JPEG::JPEG LIBRARIES libjpeg.a)
tovanel_static_library(GIF::GIF LIBRARIES libgif.a)
tovanel_static_library(GTest::gtest LIBRARIES libgtest.a SYSTEM Threads::Threads)
tovanel_static_library(GTest::gmock LIBRARIES libgmock.a SYSTEM GTest::gtest)
tovanel_static_library(GTest::gtest_main LIBRARIES libgtest_main.a SYSTEM GTest::gtest)
