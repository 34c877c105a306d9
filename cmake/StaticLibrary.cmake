# Prebuilt static libraries as imported targets, named as the targets pkg-config and CMake's
# modules give the ordinary build, so that the folders' link lines are the same in every build.
# LIBRARIES are file names below `${_deps}/lib` (the folder a dependency script filled) or
# absolute paths; SYSTEM are what they need in turn.
function(tovanel_static_library target)
  cmake_parse_arguments(arg "" "" "LIBRARIES;DEFINITIONS;SYSTEM" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(paths)
  foreach(name IN LISTS arg_LIBRARIES)
    if(IS_ABSOLUTE "${name}")
      set(path "${name}")
    else()
      set(path "${_deps}/lib/${name}")
    endif()
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${path} is missing: run the dependency script again")
    endif()
    list(APPEND paths "${path}")
  endforeach()
  target_include_directories(${target} INTERFACE "${_deps}/include")
  target_link_libraries(${target} INTERFACE ${paths} ${arg_SYSTEM})
  target_compile_definitions(${target} INTERFACE ${arg_DEFINITIONS})
endfunction()
