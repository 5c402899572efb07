cmake_minimum_required(VERSION 3.25)
# On every PIR file of DATADIR (read where it is): PIR -> FASTA -> PIR gives
# the output of PIR -> PIR; and for the alignments (*.ali), --keep-gaps keeps
# every gap "-", ligand "." and chain break "/" of the bodies, counted in
# the input and in the output (those of MORE too, when it exists). Skipped
# when DATADIR is absent.
if(NOT IS_DIRECTORY ${DATADIR})
  message("${DATADIR} is absent: skipped")
  return()
endif()
file(GLOB files ${DATADIR}/*.pir ${DATADIR}/*.ali ${DATADIR}/*.nbrf)
set(failed "")
foreach(file ${files})
  execute_process(COMMAND ${PROGRAM} ${file} OUTPUT_VARIABLE direct ERROR_QUIET)
  execute_process(COMMAND ${PROGRAM} --to fasta ${file} COMMAND ${PROGRAM} --from fasta
    OUTPUT_VARIABLE through ERROR_QUIET)
  if(NOT direct STREQUAL through)
    string(APPEND failed "${file}: PIR -> FASTA -> PIR differs from PIR -> PIR\n")
  endif()
endforeach()

# The gap marks of the bodies: between the title line and the "*".
set(count_in [=[
  /^>/ { title = 1; body = 0; next }
  title { title = 0; body = 1; next }
  body { line = $0; star = index(line, "*"); if (star) { line = substr(line, 1, star - 1); body = 0 }
         n += gsub(/[-.\/]/, "", line) }
  END { print n + 0 }
]=])
set(count_out [=[ NR % 3 == 0 { n += gsub(/[-.\/]/, "") } END { print n + 0 } ]=])
file(GLOB alignments ${DATADIR}/*.ali ${MORE}/*.ali)
set(checked 0)
foreach(file ${alignments})
  execute_process(COMMAND awk "${count_in}" ${file} OUTPUT_VARIABLE marks_in OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${PROGRAM} --keep-gaps ${file} COMMAND awk "${count_out}"
    OUTPUT_VARIABLE marks_out OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT marks_in STREQUAL marks_out OR marks_in EQUAL 0)
    string(APPEND failed "${file}: ${marks_in} gap marks in the bodies, ${marks_out} in the output\n")
  endif()
  message("${file}: ${marks_out} gap marks kept")
  math(EXPR checked "${checked} + 1")
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
list(LENGTH files count)
message("${count} files read back alike through FASTA; ${checked} alignments keep every gap mark")
