# The platform layer chosen by ZWMOT_PLATFORM (cmake/PlatformChoice.cmake),
# as the static library zwmot_platform that the library links.
add_library(zwmot_platform STATIC)
target_include_directories(zwmot_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/platform)

# True when the Android flavour runs on a C library that is not bionic:
# programs built here then provide what the device's libc would
# (platform/android-hosted).
set(ZWMOT_ANDROID_HOSTED OFF)

# Called once the library targets exist: in-tree programs that link the
# internals (tests, benchmarks) get the process stand-ins and the recording
# trace; programs that link the shared library (tools) get the process
# stand-ins. Neither becomes part of the library or of its installed package.
function(zwmot_link_hosted_standins)
  if(NOT ZWMOT_ANDROID_HOSTED)
    return()
  endif()
  target_link_libraries(zwmot_core INTERFACE
    $<TARGET_OBJECTS:zwmot_hosted_process> $<TARGET_OBJECTS:zwmot_hosted_trace> ${ZWMOT_LOG_LIBRARY})
  target_link_libraries(ZwMotV2 INTERFACE
    $<BUILD_INTERFACE:$<TARGET_OBJECTS:zwmot_hosted_process>> $<BUILD_INTERFACE:${ZWMOT_LOG_LIBRARY}>)
  # Objects named in a link interface bring no build order with them: a
  # program's link could start before they exist (seen in parallel builds).
  # Its dependency on the library target brings them in.
  add_dependencies(zwmot_core zwmot_hosted_process zwmot_hosted_trace)
  add_dependencies(ZwMotV2 zwmot_hosted_process)
endfunction()

if(ZWMOT_PLATFORM STREQUAL "host")
  add_subdirectory(platform/host)
  message(STATUS "ZwMotV2 platform: host stand-ins")
  return()
endif()

# ---- android ----------------------------------------------------------------
# The API level of a build that targets Android (the NDK's ANDROID_PLATFORM).
# The library builds and links from 21, arm64's first level, on; checked
# against bionic's headers and symbol maps by .ci/android.sh.
set(ZWMOT_ANDROID_MIN_API 21)
set(_zwmot_android_api "")
if(CMAKE_SYSTEM_NAME STREQUAL "Android")
  if(ANDROID_PLATFORM_LEVEL)
    set(_zwmot_android_api ${ANDROID_PLATFORM_LEVEL})
  elseif(CMAKE_SYSTEM_VERSION MATCHES "^[0-9]+$")
    set(_zwmot_android_api ${CMAKE_SYSTEM_VERSION})
  endif()
  if(_zwmot_android_api AND _zwmot_android_api LESS ZWMOT_ANDROID_MIN_API)
    message(FATAL_ERROR "ZwMotV2 needs Android API level ${ZWMOT_ANDROID_MIN_API} or later "
      "(this build targets ${_zwmot_android_api}): set ANDROID_PLATFORM=android-${ZWMOT_ANDROID_MIN_API} or later")
  endif()
endif()

# The system trace: cutils (libcutils' tagged trace, sections under the
# camera tag), ndk (<android/trace.h> and libandroid, API level 23 and later:
# untagged sections while the process is traced) or OFF. The NDK ships
# libandroid but not libcutils; ON means cutils.
if(CMAKE_ANDROID_NDK OR ANDROID_NDK)
  if(_zwmot_android_api AND _zwmot_android_api LESS 23)
    set(_zwmot_trace_default OFF)
  else()
    set(_zwmot_trace_default ndk)
  endif()
else()
  set(_zwmot_trace_default cutils)
endif()
set(ZWMOT_SYSTEM_TRACE "${_zwmot_trace_default}" CACHE STRING "Android flavour's system trace: cutils, ndk or OFF")
set_property(CACHE ZWMOT_SYSTEM_TRACE PROPERTY STRINGS cutils ndk OFF)
string(TOLOWER "${ZWMOT_SYSTEM_TRACE}" ZWMOT_TRACE_KIND)
if(ZWMOT_TRACE_KIND STREQUAL "on")
  set(ZWMOT_TRACE_KIND cutils)
elseif(NOT ZWMOT_TRACE_KIND MATCHES "^(cutils|ndk)$" AND ZWMOT_SYSTEM_TRACE)
  message(FATAL_ERROR "ZWMOT_SYSTEM_TRACE=${ZWMOT_SYSTEM_TRACE}; use cutils, ndk or OFF")
elseif(NOT ZWMOT_SYSTEM_TRACE)
  set(ZWMOT_TRACE_KIND off)
endif()

target_compile_definitions(zwmot_platform PUBLIC ZWMOT_PLATFORM_ANDROID=1)
add_subdirectory(platform/android)

# Debian installs liblog and libcutils in an android/ subfolder of its
# multiarch library directory.
find_path(ZWMOT_ANDROID_LOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android)
find_library(ZWMOT_LOG_LIBRARY NAMES log PATH_SUFFIXES android)
if(NOT ZWMOT_ANDROID_LOG_INCLUDE_DIR OR NOT ZWMOT_LOG_LIBRARY)
  message(FATAL_ERROR "ZWMOT_PLATFORM=android needs liblog and <android/log.h> "
    "(found library: ${ZWMOT_LOG_LIBRARY}, header dir: ${ZWMOT_ANDROID_LOG_INCLUDE_DIR})")
endif()
target_include_directories(zwmot_platform SYSTEM PUBLIC ${ZWMOT_ANDROID_LOG_INCLUDE_DIR})
target_link_libraries(zwmot_platform PUBLIC ${ZWMOT_LOG_LIBRARY})

if(ZWMOT_TRACE_KIND STREQUAL "cutils")
  find_path(ZWMOT_CUTILS_INCLUDE_DIR cutils/trace.h PATH_SUFFIXES android)
  find_library(ZWMOT_CUTILS_LIBRARY NAMES cutils PATH_SUFFIXES android)
  if(NOT ZWMOT_CUTILS_INCLUDE_DIR OR NOT ZWMOT_CUTILS_LIBRARY)
    message(FATAL_ERROR "ZWMOT_PLATFORM=android with ZWMOT_SYSTEM_TRACE=cutils needs libcutils and "
      "<cutils/trace.h> (found library: ${ZWMOT_CUTILS_LIBRARY}, header dir: ${ZWMOT_CUTILS_INCLUDE_DIR}); "
      "configure with -DZWMOT_SYSTEM_TRACE=ndk (an NDK build) or OFF")
  endif()
  target_include_directories(zwmot_platform SYSTEM PUBLIC ${ZWMOT_CUTILS_INCLUDE_DIR})
  target_link_libraries(zwmot_platform PUBLIC ${ZWMOT_CUTILS_LIBRARY})
  message(STATUS "ZwMotV2 platform: android (${ZWMOT_LOG_LIBRARY}, ${ZWMOT_CUTILS_LIBRARY})")
elseif(ZWMOT_TRACE_KIND STREQUAL "ndk")
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Android" OR (_zwmot_android_api AND _zwmot_android_api LESS 23))
    message(FATAL_ERROR "ZWMOT_SYSTEM_TRACE=ndk needs a build for Android at API level 23 or later "
      "(this one: ${CMAKE_SYSTEM_NAME} ${_zwmot_android_api}); configure with -DZWMOT_SYSTEM_TRACE=OFF")
  endif()
  find_library(ZWMOT_ANDROID_LIBRARY NAMES android)
  if(NOT ZWMOT_ANDROID_LIBRARY)
    message(FATAL_ERROR "ZWMOT_SYSTEM_TRACE=ndk needs libandroid (the NDK's sysroot has it)")
  endif()
  target_compile_definitions(zwmot_platform PUBLIC ZWMOT_NDK_TRACE=1)
  target_link_libraries(zwmot_platform PUBLIC ${ZWMOT_ANDROID_LIBRARY})
  message(STATUS "ZwMotV2 platform: android (${ZWMOT_LOG_LIBRARY}, ${ZWMOT_ANDROID_LIBRARY}); "
    "system trace through <android/trace.h>: untagged sections while the process is traced")
else()
  target_compile_definitions(zwmot_platform PUBLIC ZWMOT_NO_SYSTEM_TRACE=1)
  message(STATUS "ZwMotV2 platform: android (${ZWMOT_LOG_LIBRARY}); system trace OFF: "
    "trace sections are not recorded and the systrace switch has no effect")
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Android")
  set(ZWMOT_ANDROID_HOSTED ON)
  add_subdirectory(platform/android-hosted)
  message(STATUS "ZwMotV2 platform: not bionic; tests and tools here bring their own "
    "__system_property_get and log sink, the library leaves the property call to its program")
endif()

