cmake_minimum_required(VERSION 3.25)
# Whatever pirclean writes, pirclean reads back as itself with the same
# options: on every file of the folders in DATADIRS (read where they are;
# absent folders are passed over), for every set of output options below,
# the output read again gives the same bytes, no message and status 0.
# FASTA output reads back too, except where it cannot: an empty identifier
# (written "> TITLE"), an identifier of the form "XX;..." (read back as
# PIR) and a title that begins with a blank. The reader's own tests show
# those three; here a file whose FASTA output holds one is named and passed
# over for that option set.
set(optionsets
  "-"
  "--keep-gaps"
  "--keep-type"
  "--modeller"
  "--keep-gaps --modeller"
  "-w 10"
  "--type DL"
  "--to fasta"
  "--to fasta -w 0"
  "--to fasta --keep-gaps"
  "--to fasta -w 7")
file(MAKE_DIRECTORY ${WORKDIR})
set(failed "")
set(runs 0)
set(folders 0)
foreach(folder ${DATADIRS})
  if(NOT IS_DIRECTORY ${folder})
    continue()
  endif()
  math(EXPR folders "${folders} + 1")
  file(GLOB files ${folder}/*)
  list(FILTER files EXCLUDE REGEX "/SOURCES\\.md$")
  foreach(file ${files})
    foreach(set ${optionsets})
      set(options "")
      if(NOT set STREQUAL "-")
        separate_arguments(options UNIX_COMMAND "${set}")
      endif()
      execute_process(COMMAND ${PROGRAM} ${options} ${file} OUTPUT_VARIABLE first ERROR_QUIET RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        # A file with a real fault is pinned elsewhere; its output still
        # reads back.
        message("${file} ${options}: status ${status}")
      endif()
      if("--to" IN_LIST options)
        # The three forms FASTA output cannot carry through a reading.
        string(REGEX MATCH "(^|\n)>( |\n|..;|[^\n ]* [ \t])" unreadable "${first}")
        if(unreadable)
          message("${file} ${options}: FASTA output with an empty identifier, a title after blanks or an XX; identifier: passed over")
          continue()
        endif()
      endif()
      file(WRITE ${WORKDIR}/first.out "${first}")
      execute_process(COMMAND ${PROGRAM} ${options} ${WORKDIR}/first.out
        OUTPUT_VARIABLE again ERROR_VARIABLE messages RESULT_VARIABLE status)
      if(NOT again STREQUAL first OR NOT messages STREQUAL "" OR NOT status EQUAL 0)
        string(APPEND failed "${file} ${options}: read back gives other bytes (status ${status}) ${messages}\n")
      endif()
      math(EXPR runs "${runs} + 1")
    endforeach()
  endforeach()
endforeach()
if(folders EQUAL 0)
  message("${DATADIRS} are absent: skipped")
  return()
endif()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message("${runs} outputs read back as themselves")
