# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_SOURCE=... -DC_COMPILER=...
#       [-DTOOLCHAIN_FILE=...] [-DEMULATOR=...] -DPKG_CONFIG=... -DLIBDIR=...
#       -DVERSION=...
#       -P RunInstallConsumer.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR WORK_DIR CONSUMER_SOURCE C_COMPILER PKG_CONFIG LIBDIR VERSION)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

run("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(f include/ZwMotV2.h ${LIBDIR}/libZwMotV2.so
          ${LIBDIR}/cmake/ZwMotV2/ZwMotV2Config.cmake
          ${LIBDIR}/cmake/ZwMotV2/ZwMotV2ConfigVersion.cmake
          ${LIBDIR}/pkgconfig/zwmotv2.pc)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# Installed tools must find the installed library on their own.
file(GLOB tools "${prefix}/bin/*")
foreach(tool IN LISTS tools)
  run("installed ${tool} --help" ${EMULATOR} "${tool}" --help)
endforeach()

# find_package: the consumer's CMake finds the package through the prefix.
set(cross_args "")
if(TOOLCHAIN_FILE)
  list(APPEND cross_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
run("configure consumer" ${CMAKE_COMMAND} -S "${CONSUMER_SOURCE}" -B "${WORK_DIR}/cmake"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}" ${cross_args})
run("build consumer" ${CMAKE_COMMAND} --build "${WORK_DIR}/cmake")
run("run consumer (find_package)" ${EMULATOR} "${WORK_DIR}/cmake/consumer")
message(STATUS "find_package: ${RUN_OUTPUT}")

# pkg-config, isolated from the system's .pc files.
set(pc_env ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH "PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig")
run("pkg-config" ${pc_env} "${PKG_CONFIG}" --cflags --libs zwmotv2)
separate_arguments(pc_flags UNIX_COMMAND "${RUN_OUTPUT}")
run("pkg-config --modversion" ${pc_env} "${PKG_CONFIG}" --modversion zwmotv2)
string(STRIP "${RUN_OUTPUT}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config reports version '${pc_version}', expected '${VERSION}'")
endif()
run("compile consumer (pkg-config)" "${C_COMPILER}" "${CONSUMER_SOURCE}/consumer.c" ${pc_flags}
  "-Wl,-rpath,${prefix}/${LIBDIR}" -o "${WORK_DIR}/consumer-pc")
run("run consumer (pkg-config)" ${EMULATOR} "${WORK_DIR}/consumer-pc")
message(STATUS "pkg-config ${pc_version}: ${RUN_OUTPUT}")
