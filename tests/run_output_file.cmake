cmake_minimum_required(VERSION 3.25)
# -o FILE: a run that succeeds leaves FILE with the output; a run that fails
# leaves no FILE, or the FILE that was there before, untouched; neither
# leaves a temporary file behind. PROGRAM runs in GOLDEN (tests/golden).
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
include(${CMAKE_CURRENT_LIST_DIR}/check.cmake)

execute_process(COMMAND ${PROGRAM} -o ${WORKDIR}/good.pir basic.in WORKING_DIRECTORY ${GOLDEN}
  RESULT_VARIABLE status ERROR_VARIABLE messages)
file(READ ${GOLDEN}/basic.out expected)
file(READ ${WORKDIR}/good.pir written)
check("a good run: status ${status}, messages ${messages}" "status EQUAL 0 AND messages STREQUAL \"\"")
check("a good run wrote other bytes than basic.out" "written STREQUAL expected")

file(WRITE ${WORKDIR}/kept.pir "what was there\n")
execute_process(COMMAND ${PROGRAM} --output ${WORKDIR}/kept.pir basic.in only_binary_junk.in
  WORKING_DIRECTORY ${GOLDEN} RESULT_VARIABLE status ERROR_VARIABLE messages)
file(READ ${WORKDIR}/kept.pir kept)
check("a failed run: status ${status}" "status EQUAL 1")
check("a failed run replaced the file there" "kept STREQUAL \"what was there\\n\"")
check("a failed run says nothing of the file: ${messages}" "messages MATCHES \"kept.pir: not written, the run failed\\n$\"")

execute_process(COMMAND ${PROGRAM} -o ${WORKDIR}/new.pir no_such_file.pir WORKING_DIRECTORY ${GOLDEN}
  RESULT_VARIABLE status ERROR_VARIABLE messages)
check("a failed run made its file" "status EQUAL 1 AND NOT EXISTS ${WORKDIR}/new.pir")

file(GLOB left ${WORKDIR}/*)
list(LENGTH left count)
check("temporary files left behind: ${left}" "count EQUAL 2")

# A run interrupted by SIGINT, SIGTERM or SIGHUP while it waits for input
# leaves no temporary file and dies by that signal (status 128 + N).
foreach(signal INT TERM HUP)
  file(REMOVE_RECURSE ${WORKDIR}/signalled)
  file(MAKE_DIRECTORY ${WORKDIR}/signalled)
  execute_process(COMMAND sh -c "sleep 2 | timeout --preserve-status -s ${signal} 0.5 '${PROGRAM}' -o '${WORKDIR}/signalled/out.pir'; echo $?"
    OUTPUT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(GLOB left ${WORKDIR}/signalled/*)
  if(signal STREQUAL "INT")
    set(expected 130)
  elseif(signal STREQUAL "TERM")
    set(expected 143)
  else()
    set(expected 129)
  endif()
  check("SIG${signal}: status ${status}, expected ${expected}" "status EQUAL ${expected}")
  check("SIG${signal} left ${left}" "\"${left}\" STREQUAL \"\"")
endforeach()
