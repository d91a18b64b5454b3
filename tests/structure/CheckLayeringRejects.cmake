# cmake -DCHECKER=<CheckLayering.cmake> -DROOT=<testdata> -P CheckLayeringRejects.cmake
#
# The layering check must fail on the miniature tree in testdata/ and name
# exactly its broken includes, each by file and line; the includes there that
# keep to the layer order must not be reported.
cmake_minimum_required(VERSION 3.25)
set(_expected
  "platform/host/Stand.cpp:3:"
  "src/algo/ReadsConfig.cpp:4:"
  "src/algo/ReadsConfig.cpp:5:"
  "src/common/Format.h:4:"
  "src/config/Reader.cpp:4:"
  "src/config/Reader.cpp:6:"
  "src/simd/Lanes.h:5:"
  "src/tracker/Upward.cpp:4:"
  "src/tracker/Upward.cpp:5:")

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECKER}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
set(_text "${_out}${_err}")
if(_rc EQUAL 0)
  message(FATAL_ERROR "the layering check passed a tree with upward includes:\n${_text}")
endif()

string(REGEX MATCHALL "[^\n]+:[0-9]+: [^\n]*" _reported "${_text}")
set(_places "")
foreach(_line IN LISTS _reported)
  string(REGEX MATCH "^[^ ]+:[0-9]+:" _place "${_line}")
  list(APPEND _places "${_place}")
endforeach()
list(SORT _places)
if(NOT _places STREQUAL _expected)
  string(REPLACE ";" "\n  " _want "${_expected}")
  string(REPLACE ";" "\n  " _got "${_places}")
  message(FATAL_ERROR "the layering check reported\n  ${_got}\ninstead of\n  ${_want}\nits output:\n${_text}")
endif()
list(LENGTH _places _n)
message(STATUS "the layering check reports all ${_n} broken includes of the sample tree and no other")
