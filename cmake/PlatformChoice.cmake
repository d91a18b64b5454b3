# Which platform layer the library is built for:
#   host     the stand-ins in platform/host (log to standard error, properties
#            from the environment, trace records to a file);
#   android  the device's own liblog, libcutils and C library.
# Targeting Android selects android; anything else selects host. Tests, tools
# and benchmarks are built by default only when not targeting Android, so a
# device build needs neither GoogleTest, libpng nor Google Benchmark.
if(ANDROID OR CMAKE_SYSTEM_NAME STREQUAL "Android")
  set(_zwmot_platform_default android)
  set(ZWMOT_OPTIONAL_PARTS_DEFAULT OFF)
else()
  set(_zwmot_platform_default host)
  set(ZWMOT_OPTIONAL_PARTS_DEFAULT ON)
endif()
set(ZWMOT_PLATFORM "${_zwmot_platform_default}" CACHE STRING "Platform layer: host or android")
set_property(CACHE ZWMOT_PLATFORM PROPERTY STRINGS host android)
if(NOT ZWMOT_PLATFORM MATCHES "^(host|android)$")
  message(FATAL_ERROR "ZWMOT_PLATFORM=${ZWMOT_PLATFORM}; use host or android")
endif()
