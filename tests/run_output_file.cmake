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
