# cmake -DCASE=<name> -DINPUT=<scene seed or detection file> -DFORMAT=zwmot|mot
#       -DRESULT=tracks|debuglog -DTRACK_TOOL=... -DSCENE_TOOL=... [-DEMULATOR="<words>"]
#       -DWORK_DIR=<scratch> -DEXPECTED=<expected.sha256> [-DBUILD_DIR=<build tree>] [-DUPDATE=ON]
#       [-DTRACKS_CASE=<tracks case>] -P CheckGolden.cmake
#
# Replays one input through zwmot-track and compares the SHA-256 of what it
# produced with the value recorded for CASE in EXPECTED:
#   tracks    the output file, byte for byte, debug switches off;
#   debuglog  the library's log lines (those starting "<D|I|W|E>/QLX") with the
#             debug-log switch on; the version banner's commit, time and
#             branch and every pointer value (0x...) are masked, as they
#             differ from build to build and run to run.
# A debuglog case with TRACKS_CASE also compares its output file with the
# value recorded for TRACKS_CASE: the debug log must not change a result.
# INPUT is a zwmot-scene seed (FORMAT zwmot, scene of the default length) or
# a detection file (FORMAT mot). With UPDATE=ON the value is recorded instead.
cmake_minimum_required(VERSION 3.25)
foreach(_var CASE INPUT FORMAT RESULT TRACK_TOOL WORK_DIR EXPECTED)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "CheckGolden.cmake: ${_var} is not set")
  endif()
endforeach()
if(NOT BUILD_DIR)
  set(BUILD_DIR "<build dir>")
endif()
set(_regenerate "cmake --build ${BUILD_DIR} --target zwmot_update_goldens")

# Every switch off, whatever the caller's environment holds; the case turns
# on the one it is about.
foreach(_switch
    vendor.camera.qlx.MotAlgo.bypass vendor.camera.qlx.mot.debuglog.enable vendor.camera.qlx.mot.logi.disable
    vendor.camera.qlx.mot.time.enable vendor.camera.qlx.mot.systrace.enable vendor.camera.qlx.mot.dumpfile.enable
    vendor.camera.qlx.mot.memorydebug.enable vendor.camera.qlx.mot.acckernelversionshow.enable
    debug.atrace.tags.enableflags ZWMOT_TRACE_FILE ZWMOT_VENDOR_ROOT)
  unset(ENV{${_switch}})
endforeach()

# The emulator command of a cross build, words separated by spaces.
separate_arguments(_emulator UNIX_COMMAND "${EMULATOR}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
function(_run what)
  execute_process(COMMAND ${_emulator} ${ARGN}
    RESULT_VARIABLE _rc ERROR_FILE ${WORK_DIR}/${what}.stderr OUTPUT_FILE ${WORK_DIR}/${what}.stdout)
  if(NOT _rc EQUAL 0)
    file(READ ${WORK_DIR}/${what}.stderr _err LIMIT 4000)
    message(FATAL_ERROR "${CASE}: ${what} failed (${_rc}):\n${_err}")
  endif()
endfunction()

if(FORMAT STREQUAL "zwmot")
  _run(scene ${SCENE_TOOL} --output ${WORK_DIR}/detections.txt --seed ${INPUT})
  set(_detections ${WORK_DIR}/detections.txt)
else()
  set(_detections ${INPUT})
endif()
set(_logOption)
if(RESULT STREQUAL "debuglog")
  set(ENV{vendor.camera.qlx.mot.debuglog.enable} 1)
  set(_logOption --verbose)  # every library line as it comes, not the gathered summary
endif()
_run(track ${TRACK_TOOL} --input ${_detections} --format ${FORMAT} --output ${WORK_DIR}/tracks.txt ${_logOption})

if(RESULT STREQUAL "tracks")
  file(SHA256 ${WORK_DIR}/tracks.txt _actual)
elseif(RESULT STREQUAL "debuglog")
  # One list entry per line; the characters CMake lists treat specially are
  # swapped for control characters no log line holds, and back afterwards.
  string(ASCII 1 _semicolon)
  string(ASCII 2 _open)
  string(ASCII 3 _close)
  string(ASCII 4 _backslash)
  file(READ ${WORK_DIR}/track.stderr _text)
  string(REPLACE ";" "${_semicolon}" _text "${_text}")
  string(REPLACE "[" "${_open}" _text "${_text}")
  string(REPLACE "]" "${_close}" _text "${_text}")
  string(REPLACE "\\" "${_backslash}" _text "${_text}")
  string(REPLACE "\n" ";" _lines "${_text}")
  list(FILTER _lines INCLUDE REGEX "^[DIWE]/QLX")
  list(LENGTH _lines _count)
  if(_count EQUAL 0)
    message(FATAL_ERROR "${CASE}: the debug run wrote no library log lines")
  endif()
  list(JOIN _lines "\n" _text)
  string(REGEX REPLACE "Last Commit: [0-9a-f]+ Compiled at [^\n]*" "BANNER" _text "${_text}")
  string(REGEX REPLACE "0x[0-9a-fA-F]+" "ADDR" _text "${_text}")
  string(REPLACE "${_semicolon}" ";" _text "${_text}")
  string(REPLACE "${_open}" "[" _text "${_text}")
  string(REPLACE "${_close}" "]" _text "${_text}")
  string(REPLACE "${_backslash}" "\\" _text "${_text}")
  file(WRITE ${WORK_DIR}/library-log.txt "${_text}\n")
  file(SHA256 ${WORK_DIR}/library-log.txt _actual)
else()
  message(FATAL_ERROR "CheckGolden.cmake: RESULT is tracks or debuglog, not ${RESULT}")
endif()

# EXPECTED holds one "<sha256>  <case>" line per case.
set(_entries "")
if(EXISTS ${EXPECTED})
  file(STRINGS ${EXPECTED} _entries REGEX "^[0-9a-f]+  [^ ]+$")
endif()
set(_expected "")
set(_others "")
foreach(_entry IN LISTS _entries)
  if(_entry MATCHES "^([0-9a-f]+)  (.+)$")
    if(CMAKE_MATCH_2 STREQUAL CASE)
      set(_expected ${CMAKE_MATCH_1})
    else()
      list(APPEND _others "${_entry}")
    endif()
  endif()
endforeach()

if(RESULT STREQUAL "debuglog" AND NOT TRACKS_CASE STREQUAL "" AND NOT UPDATE)
  set(_tracksExpected "")
  foreach(_entry IN LISTS _entries)
    if(_entry MATCHES "^([0-9a-f]+)  (.+)$" AND CMAKE_MATCH_2 STREQUAL TRACKS_CASE)
      set(_tracksExpected ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(SHA256 ${WORK_DIR}/tracks.txt _tracksActual)
  if(NOT _tracksActual STREQUAL _tracksExpected)
    message(FATAL_ERROR "${CASE}: with the debug log on the output file is ${_tracksActual}, "
                        "not ${TRACKS_CASE}'s ${_tracksExpected}; kept in ${WORK_DIR}")
  endif()
endif()

if(UPDATE)
  # Kept in order of the case names, so that a change shows as a small diff.
  list(APPEND _others "${_actual}  ${CASE}")
  set(_keyed "")
  foreach(_entry IN LISTS _others)
    string(REGEX REPLACE "^([0-9a-f]+)  (.+)$" "\\2 \\1" _key "${_entry}")
    list(APPEND _keyed "${_key}")
  endforeach()
  list(SORT _keyed COMPARE STRING)
  set(_content "")
  foreach(_key IN LISTS _keyed)
    string(REGEX REPLACE "^([^ ]+) ([0-9a-f]+)$" "\\2  \\1" _entry "${_key}")
    string(APPEND _content "${_entry}\n")
  endforeach()
  file(WRITE ${EXPECTED} "${_content}")
  if(_expected STREQUAL "")
    message(STATUS "${CASE}: recorded ${_actual}")
  elseif(NOT _actual STREQUAL _expected)
    message(STATUS "${CASE}: recorded ${_actual}, was ${_expected}")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()

if(_expected STREQUAL "")
  message(FATAL_ERROR "${CASE}: no expected value in ${EXPECTED}; record it with\n  ${_regenerate}")
endif()
if(NOT _actual STREQUAL _expected)
  message(FATAL_ERROR
    "${CASE}: the ${RESULT} output changed: SHA-256 ${_actual}, expected ${_expected}.\n"
    "The output is in ${WORK_DIR}. If the change of behaviour is deliberate, record the new values with\n"
    "  ${_regenerate}\n"
    "and commit ${EXPECTED} in the same commit as the change, saying why the output changed.")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "${CASE}: ${RESULT} as recorded (${_actual})")
