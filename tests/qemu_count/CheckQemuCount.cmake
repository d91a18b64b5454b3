# Runs the guest program marked_spans under qemu-aarch64 with the counting
# plugin and checks the exact counts of its spans, the plugin's refusals and
# that a run repeats its counts.
#   cmake -DQEMU=<qemu-aarch64> [-DQEMU_X86_64=<qemu-x86_64>] -DPLUGIN=<.so>
#         -DGUEST=<marked_spans> -DWORK=<dir> -P CheckQemuCount.cmake
foreach(var QEMU PLUGIN GUEST WORK)
  if(NOT ${var})
    message(FATAL_ERROR "CheckQemuCount: ${var} not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)

# count(<case> <output var> [UNORDERED]): the plugin's report for one case,
# "all=" cut off (it counts the program's start-up too), in the variable.
# Spans are numbered in the order they close; with UNORDERED (threads close
# theirs in any order) the numbers are dropped and the lines sorted.
function(count case out)
  set(file ${WORK}/${case}.txt)
  execute_process(COMMAND ${QEMU} -plugin ${PLUGIN},out=${file},each=on ${GUEST} ${case}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${file})
    message(FATAL_ERROR "CheckQemuCount: ${case}: exit ${rc}: ${err}")
  endif()
  file(STRINGS ${file} lines)
  list(POP_FRONT lines summary)
  if(NOT summary MATCHES " all=([0-9]+)$")
    message(FATAL_ERROR "CheckQemuCount: ${case}: no all= in '${summary}'")
  endif()
  string(REGEX REPLACE " all=[0-9]+$" "" summary "${summary}")
  list(FIND ARGN UNORDERED unordered)
  if(unordered GREATER -1)
    list(TRANSFORM lines REPLACE "^span [0-9]+ " "span ")
    list(SORT lines COMPARE NATURAL)
  endif()
  list(PREPEND lines "${summary}")
  list(JOIN lines "\n" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect case expected)
  count(${case} got ${ARGN})
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${case}: expected\n${expected}\ngot\n${got}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

# Loops of 1, 2, 1000 and 100000 turns: 2 n + 2 each, over translated
# blocks entered again and again.
expect(loops [[
spans=4 instructions=202014 min=4 max=200002 mean=50503.5 unbalanced=0
span 1 4
span 2 6
span 3 2002
span 4 200002]])
# Marks inside a block, back to back, and across a taken branch.
expect(inline [[
spans=3 instructions=8 min=1 max=4 mean=2.7 unbalanced=0
span 1 4
span 2 1
span 3 3]])
expect(macros [[
spans=1 instructions=1 min=1 max=1 mean=1.0 unbalanced=0
span 1 1]])
# Two threads at once: each span holds its own thread's instructions only.
expect(threads [[
spans=2 instructions=8000004 min=2000002 max=6000002 mean=4000002.0 unbalanced=0
span 2000002
span 6000002]] UNORDERED)
# A stray end, a begin inside an open span and a span never closed are
# reported, not counted.
expect(unbalanced [[
spans=1 instructions=22 min=22 max=22 mean=22.0 unbalanced=3
span 1 22]])
# A span left open by a thread that ends is reported, and closes with no
# later thread's end mark.
expect(thread-exit [[
spans=1 instructions=12 min=12 max=12 mean=12.0 unbalanced=2
span 1 12]])

# The same run twice gives the same report, start-up included.
foreach(run 1 2)
  execute_process(COMMAND ${QEMU} -plugin ${PLUGIN},out=${WORK}/again${run}.txt ${GUEST} loops RESULT_VARIABLE rc)
  file(READ ${WORK}/again${run}.txt again${run})
endforeach()
if(NOT again1 STREQUAL again2)
  message(SEND_ERROR "two runs of the same program differ:\n${again1}${again2}")
  math(EXPR failures "${failures} + 1")
endif()

# refused(<stderr pattern> <qemu> <plugin argument>...): the plugin refuses to
# start: qemu exits with an error naming the reason, and writes no report.
function(refused pattern qemu)
  list(JOIN ARGN "," args)
  execute_process(COMMAND ${qemu} -plugin ${PLUGIN},${args} ${GUEST} loops
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "${pattern}")
    message(SEND_ERROR "-plugin ...,${args}: expected a refusal matching '${pattern}', got exit ${rc}: ${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()
refused("unknown or malformed argument 'colour=red'" ${QEMU} colour=red)
refused("unknown or malformed argument 'each=perhaps'" ${QEMU} each=perhaps)
refused("unknown or malformed argument 'out='" ${QEMU} out=)
refused("cannot write ${WORK}/missing/count.txt" ${QEMU} out=${WORK}/missing/count.txt)
if(EXISTS ${WORK}/missing)
  message(SEND_ERROR "a refused run created ${WORK}/missing")
  math(EXPR failures "${failures} + 1")
endif()
if(QEMU_X86_64)
  refused("the span marks are aarch64 instructions; this qemu runs x86_64" ${QEMU_X86_64} out=${WORK}/x86.txt)
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "CheckQemuCount: ${failures} checks failed")
endif()
message(STATUS "CheckQemuCount: every count and refusal as expected")
