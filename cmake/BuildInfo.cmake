# Build constants shown in the version banner and by GetVersion.
set(ZWMOT_VERSION_INFO "V${PROJECT_VERSION}")
set(ZWMOT_GIT_COMMIT "0000000000000000000000000000000000000000")
set(ZWMOT_GIT_BRANCH "unknown")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE _commit
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  if(_rc EQUAL 0 AND _commit MATCHES "^[0-9a-f]+$")
    string(LENGTH "${_commit}" _len)
    if(_len EQUAL 40)
      set(ZWMOT_GIT_COMMIT "${_commit}")
    endif()
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --abbrev-ref HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE _branch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  if(_rc EQUAL 0 AND NOT _branch STREQUAL "")
    set(ZWMOT_GIT_BRANCH "${_branch}")
  endif()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)
