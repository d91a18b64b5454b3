# The Python package python/zwmot: installed by `cmake --install` beside the
# library when a Python 3 interpreter is found (ZWMOT_INSTALL_PYTHON=OFF
# leaves it out). The installed package finds the installed library through
# zwmot/_install_location.py, a path relative to itself, so the tree stays
# relocatable.
option(ZWMOT_INSTALL_PYTHON "Install the zwmot Python package when Python 3 is found" ON)

if(ZWMOT_INSTALL_PYTHON)
  # The distribution's interpreter first: its numpy and scipy are the ones
  # the package is tested with.
  find_program(ZWMOT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(ZWMOT_PYTHON NAMES python3)
  if(ZWMOT_PYTHON)
    execute_process(
      COMMAND ${ZWMOT_PYTHON} -c "import sys; print('%d.%d' % sys.version_info[:2], 'dist-packages' if any(p.endswith('dist-packages') for p in sys.path) else 'site-packages')"
      OUTPUT_VARIABLE _zwmot_py OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _zwmot_py_rc)
  endif()
  if(ZWMOT_PYTHON AND _zwmot_py_rc EQUAL 0)
    string(REPLACE " " ";" _zwmot_py "${_zwmot_py}")
    list(GET _zwmot_py 0 _zwmot_py_version)
    list(GET _zwmot_py 1 _zwmot_py_site)
    set(ZWMOT_PYTHON_INSTALL_DIR "lib/python${_zwmot_py_version}/${_zwmot_py_site}" CACHE STRING
      "Where the zwmot Python package is installed, relative to the prefix")
    if(IS_ABSOLUTE "${ZWMOT_PYTHON_INSTALL_DIR}")
      message(FATAL_ERROR "ZWMOT_PYTHON_INSTALL_DIR must be relative to the prefix: ${ZWMOT_PYTHON_INSTALL_DIR}")
    endif()
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zwmot
      DESTINATION ${ZWMOT_PYTHON_INSTALL_DIR} COMPONENT python
      PATTERN __pycache__ EXCLUDE PATTERN _install_location.py EXCLUDE)
    file(RELATIVE_PATH _zwmot_py_lib "/prefix/${ZWMOT_PYTHON_INSTALL_DIR}/zwmot"
      "/prefix/${CMAKE_INSTALL_LIBDIR}/libZwMotV2.so")
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/python/_install_location.py CONTENT
      "# Written by cmake --install: the installed library, relative to this folder.\nLIBRARY = \"${_zwmot_py_lib}\"\n")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/python/_install_location.py
      DESTINATION ${ZWMOT_PYTHON_INSTALL_DIR}/zwmot COMPONENT python)
    message(STATUS "zwmot Python package: installed into <prefix>/${ZWMOT_PYTHON_INSTALL_DIR}")
  else()
    message(STATUS "zwmot Python package: no python3 found, not installed")
  endif()
endif()
