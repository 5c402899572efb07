cmake_minimum_required(VERSION 3.25)
# Compressed input gives the output of the plain input, from a file and
# from standard input, for every format whose compressor is installed
# (gzip, zstd, xz, bzip2); gzip in several members too. A gzip file cut
# short or corrupted is an error that names the file, with status 1.
# A format pirclean was built without (its --version line "Compressed
# input: ..." leaves it out) must instead be refused with status 1, no
# output and the library it needs. INPUT is a plain input made by the
# caller.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
include(${CMAKE_CURRENT_LIST_DIR}/check.cmake)
# Runs a shell command line; its output, messages and status land in out,
# err and status of the caller.
function(run line)
  execute_process(COMMAND sh -c "${line}" WORKING_DIRECTORY ${WORKDIR}
    OUTPUT_VARIABLE output ERROR_VARIABLE messages RESULT_VARIABLE result)
  set(out "${output}" PARENT_SCOPE)
  set(err "${messages}" PARENT_SCOPE)
  set(status "${result}" PARENT_SCOPE)
endfunction()

file(COPY_FILE ${INPUT} ${WORKDIR}/plain.pir)
run("'${PROGRAM}' plain.pir")
set(expected "${out}")
set(expected_err "${err}")
set(expected_status "${status}")
check("the plain input gave nothing" "NOT expected STREQUAL \"\"")

run("'${PROGRAM}' --version")
string(REGEX MATCH "\nCompressed input: ([a-z0-9 ]+)\n" line "${out}")
check("--version has no line \"Compressed input: ...\": ${out}" "NOT line STREQUAL \"\"")
separate_arguments(built UNIX_COMMAND "${CMAKE_MATCH_1}")
message(STATUS "pirclean decodes: ${built}")

set(tools gzip zstd xz bzip2)
set(suffixes gz zst xz bz2)
set(made 0)
foreach(tool suffix IN ZIP_LISTS tools suffixes)
  find_program(compressor ${tool})
  if(NOT compressor)
    message(STATUS "${tool} is not installed: its format is not checked")
    unset(compressor CACHE)
    continue()
  endif()
  run("'${compressor}' -c plain.pir > plain.${suffix}")
  foreach(way "'${PROGRAM}' plain.${suffix}" "'${PROGRAM}' < plain.${suffix}" "cat plain.${suffix} | '${PROGRAM}' -")
    run("${way}")
    if(tool IN_LIST built)
      check("${way}: status ${status}, messages ${err}"
            "status EQUAL expected_status AND err STREQUAL expected_err")
      check("${way}: the output differs from that of the plain input" "out STREQUAL expected")
    else()
      string(LENGTH "${out}" written)
      check("${way}, ${tool} not built: status ${status}, ${written} bytes written, messages ${err}"
            "status EQUAL 1 AND out STREQUAL \"\" AND err MATCHES \"${tool} input needs pirclean built with [^\\n]+ \\\\(Debian package lib[a-z0-9]+-dev\\\\)\\n$\"")
    endif()
  endforeach()
  unset(compressor CACHE)
  math(EXPR made "${made} + 1")
endforeach()
check("no compressor installed" "made GREATER 0")

if(NOT gzip IN_LIST built)
  message(STATUS "pirclean is built without gzip input: its several members and faults are not checked")
  return()
endif()

# gzip in two members, and BGZF-like blocks: the output of the two halves.
run("head -c 100000 plain.pir | gzip -c > two.gz && tail -c +100001 plain.pir | gzip -c >> two.gz && '${PROGRAM}' two.gz")
check("two gzip members: status ${status}, messages ${err}" "status EQUAL expected_status AND out STREQUAL expected")

# Cut short, and corrupted in the middle: a failure that names the file.
run("gzip -c plain.pir > whole.gz && head -c $(( $(wc -c < whole.gz) - 100 )) whole.gz > short.gz && '${PROGRAM}' short.gz")
check("a gzip file cut short: status ${status}, messages ${err}" "status EQUAL 1 AND err MATCHES \"pirclean: short.gz: [^\\n]+\\n$\"")
run("cp whole.gz bad.gz && printf 'XXXXXXXX' | dd of=bad.gz bs=1 seek=2000 conv=notrunc 2>/dev/null && '${PROGRAM}' bad.gz")
check("a corrupted gzip file: status ${status}, messages ${err}" "status EQUAL 1 AND err MATCHES \"pirclean: bad.gz: [^\\n]+\\n$\"")

# Followed by other bytes: every entry before them is written, the last
# one included (a FASTA entry, which only the end of the data completes),
# then the fault is said, naming the file, with status 1.
run("'${PROGRAM}' --to fasta plain.pir > plain.fa && '${PROGRAM}' plain.fa")
set(expected_fasta "${out}")
run("gzip -c plain.fa > junk.gz && printf 'junk after the data\\n' >> junk.gz && '${PROGRAM}' junk.gz")
check("a gzip file followed by junk: status ${status}, messages ${err}"
      "status EQUAL 1 AND err STREQUAL \"pirclean: junk.gz: gzip data is followed by other data\\n\"")
check("a gzip file followed by junk: the output differs from that of the plain input" "out STREQUAL expected_fasta")

# zstd written with --long=28 from a pipe (the window in the frame header,
# 256 MiB, beyond libzstd's default limit) is read.
find_program(zstdtool zstd)
if(zstdtool AND zstd IN_LIST built)
  run("'${zstdtool}' -q --long=28 -c < plain.pir > long.zst && '${PROGRAM}' long.zst")
  check("zstd --long=28: status ${status}, messages ${err}" "status EQUAL expected_status AND err STREQUAL expected_err")
  check("zstd --long=28: the output differs from that of the plain input" "out STREQUAL expected")
endif()
unset(zstdtool CACHE)
