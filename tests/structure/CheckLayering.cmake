# cmake -DROOT=<source tree> -P CheckLayering.cmake
#
# Checks the include directions of the library's sources. Each folder of
# src/ is a layer; a file may include headers of its own layer and of the
# layers below it, never above:
#
#   interface > algo > tracker > estimation > diagnostics > common, bounded, simd > platform
#
# common, bounded and simd (the vector primitives) are side by side and
# include none of each other nor anything above platform. config, the optional XML reader, stands apart:
# it may use diagnostics and everything below, and no library code includes
# it (only its tests do). The public header ZwMotV2.h and the generated
# BuildInfo.h are leaves any layer of src/ may include; platform/ includes
# only its own header. Every quoted include must name a layer folder or one
# of these headers, so a bare relative include cannot slip past the check.
#
# Each violation is reported as <file>:<line>: ...; any violation fails.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P CheckLayering.cmake")
endif()

# What each layer may include besides its own headers.
set(_leaves public generated)
set(_allow_interface algo tracker estimation diagnostics common bounded simd platform ${_leaves})
set(_allow_algo tracker estimation diagnostics common bounded simd platform ${_leaves})
set(_allow_tracker estimation diagnostics common bounded simd platform ${_leaves})
set(_allow_estimation diagnostics common bounded simd platform ${_leaves})
set(_allow_diagnostics common bounded simd platform ${_leaves})
set(_allow_common platform ${_leaves})
set(_allow_bounded platform ${_leaves})
set(_allow_simd platform ${_leaves})
set(_allow_config diagnostics common bounded simd platform ${_leaves})
set(_allow_platform "")
set(_layers interface algo tracker estimation diagnostics common bounded simd config)

# The layer a header belongs to, or "" when the include names none of ours.
function(_target_layer include out)
  if(include STREQUAL "ZwMotV2.h")
    set(${out} public PARENT_SCOPE)
  elseif(include STREQUAL "BuildInfo.h")
    set(${out} generated PARENT_SCOPE)
  elseif(include STREQUAL "PlatformApi.h" OR include MATCHES "^(host|android|android-hosted)/")
    # The platform header and the flavours' own headers beside it.
    set(${out} platform PARENT_SCOPE)
  elseif(include MATCHES "^([A-Za-z_]+)/")
    if(CMAKE_MATCH_1 IN_LIST _layers)
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    else()
      set(${out} "" PARENT_SCOPE)
    endif()
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(_violations "")
set(_checked 0)
file(GLOB_RECURSE _files LIST_DIRECTORIES false
  ${ROOT}/src/*.h ${ROOT}/src/*.hpp ${ROOT}/src/*.c ${ROOT}/src/*.cpp ${ROOT}/src/*.inc
  ${ROOT}/platform/*.h ${ROOT}/platform/*.hpp ${ROOT}/platform/*.c ${ROOT}/platform/*.cpp ${ROOT}/platform/*.inc)
list(SORT _files)
foreach(_file IN LISTS _files)
  file(RELATIVE_PATH _rel ${ROOT} ${_file})
  if(_rel MATCHES "^src/([^/]+)/")
    set(_from ${CMAKE_MATCH_1})
  else()
    set(_from platform)
  endif()
  if(NOT _from STREQUAL "platform" AND NOT _from IN_LIST _layers)
    list(APPEND _violations "${_rel}:1: src/${_from}/ is not a known layer (add it to ${CMAKE_CURRENT_LIST_FILE})")
    continue()
  endif()

  # One list entry per source line: characters that CMake lists treat
  # specially go first (include paths never contain them).
  file(READ ${_file} _text)
  string(REGEX REPLACE "[][;\\\\]" "_" _text "${_text}")
  string(REPLACE "\n" ";" _lines "${_text}")
  set(_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _number "${_number} + 1")
    if(NOT _line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(_kind "${CMAKE_MATCH_1}")
    set(_include "${CMAKE_MATCH_2}")
    math(EXPR _checked "${_checked} + 1")
    _target_layer("${_include}" _to)
    if(_to STREQUAL "")
      if(_kind STREQUAL "\"")
        list(APPEND _violations
          "${_rel}:${_number}: #include \"${_include}\" names no layer (write it as \"<layer>/<header>\")")
      endif()
      continue()  # a system header
    endif()
    if(_to STREQUAL _from OR _to IN_LIST _allow_${_from})
      continue()
    endif()
    string(REPLACE ";" ", " _may "${_allow_${_from}}")
    string(REPLACE "public" "ZwMotV2.h" _may "${_may}")
    string(REPLACE "generated" "BuildInfo.h" _may "${_may}")
    if(_may STREQUAL "")
      set(_may "its own headers only")
    else()
      set(_may "its own and ${_may}")
    endif()
    list(APPEND _violations
      "${_rel}:${_number}: ${_from} includes \"${_include}\" of ${_to} (${_from} may include ${_may})")
  endforeach()
endforeach()

list(LENGTH _files _fileCount)
list(LENGTH _violations _count)
if(_count GREATER 0)
  string(REPLACE ";" "\n" _report "${_violations}")
  message("${_report}")
  message(FATAL_ERROR "${_count} include(s) against the layer order (${_fileCount} files, ${_checked} includes checked); "
    "see the layering rule at the top of ${CMAKE_CURRENT_LIST_FILE}")
endif()
message(STATUS "layering: ${_fileCount} files, ${_checked} includes, all in order")
