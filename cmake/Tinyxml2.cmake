# tinyxml2, used by the XML configuration reader: the installed package when
# there is one; otherwise (e.g. the NDK) its sources, given with
# -DZWMOT_TINYXML2_SOURCE_DIR=<folder holding tinyxml2.cpp and tinyxml2.h>,
# compiled into the library as a static, hidden part. Nothing is downloaded.
set(ZWMOT_TINYXML2_SOURCE_DIR "" CACHE PATH "tinyxml2 sources, used when no tinyxml2 package is found")
find_package(tinyxml2 CONFIG QUIET)
if(tinyxml2_FOUND)
  message(STATUS "tinyxml2: package ${tinyxml2_DIR}")
elseif(ZWMOT_TINYXML2_SOURCE_DIR)
  if(NOT EXISTS "${ZWMOT_TINYXML2_SOURCE_DIR}/tinyxml2.cpp" OR NOT EXISTS "${ZWMOT_TINYXML2_SOURCE_DIR}/tinyxml2.h")
    message(FATAL_ERROR "ZWMOT_TINYXML2_SOURCE_DIR=${ZWMOT_TINYXML2_SOURCE_DIR} holds no tinyxml2.cpp and tinyxml2.h")
  endif()
  add_library(zwmot_tinyxml2 STATIC "${ZWMOT_TINYXML2_SOURCE_DIR}/tinyxml2.cpp")
  target_include_directories(zwmot_tinyxml2 SYSTEM PUBLIC "${ZWMOT_TINYXML2_SOURCE_DIR}")
  # Hidden in the library: the version script exports only the five entry
  # points, whatever visibility tinyxml2's header asks for. Its own code is not
  # held to the project's warning flags.
  set_target_properties(zwmot_tinyxml2 PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(zwmot_tinyxml2 PRIVATE -w)
  add_library(tinyxml2::tinyxml2 ALIAS zwmot_tinyxml2)
  message(STATUS "tinyxml2: compiled from ${ZWMOT_TINYXML2_SOURCE_DIR}")
else()
  message(FATAL_ERROR "tinyxml2 not found: install its development package (find_package(tinyxml2) "
    "needs tinyxml2Config.cmake), or pass -DZWMOT_TINYXML2_SOURCE_DIR=<folder with tinyxml2.cpp and "
    "tinyxml2.h> to compile it into the library")
endif()
