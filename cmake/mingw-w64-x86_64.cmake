# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, whose
# std::thread and std::mutex work). Everything is linked statically, so the executable needs no
# MinGW DLLs beside it. The third-party libraries come from the cache that
# scripts/windows-deps.sh fills: TOVANEL_MINGW_DEPS names its folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOVANEL_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVANEL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVANEL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVANEL_MINGW_HOST}-windres)

# Named in the environment, it replaces what the cache remembers from an earlier configuration.
if(NOT "$ENV{TOVANEL_MINGW_DEPS}" STREQUAL "")
  set(TOVANEL_MINGW_DEPS "$ENV{TOVANEL_MINGW_DEPS}" CACHE PATH
      "The third-party libraries cross-built by scripts/windows-deps.sh" FORCE)
else()
  set(TOVANEL_MINGW_DEPS "" CACHE PATH
      "The third-party libraries cross-built by scripts/windows-deps.sh")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TOVANEL_MINGW_HOST} ${TOVANEL_MINGW_DEPS})
set(CMAKE_PREFIX_PATH ${TOVANEL_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
