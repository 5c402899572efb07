cmake_minimum_required(VERSION 3.25)
# Input that cannot be read is reported and the run ends with status 1, not
# as an empty input: PROGRAM reads a directory as its standard input.
execute_process(COMMAND sh -c "exec \"$0\" < \"$1\"" ${PROGRAM} ${CMAKE_CURRENT_LIST_DIR}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE messages
  RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT output STREQUAL "" OR NOT messages STREQUAL "Error reading input: Is a directory\n")
  message(FATAL_ERROR "status ${status}, output: ${output}, messages: ${messages}")
endif()
