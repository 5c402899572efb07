cmake_minimum_required(VERSION 3.25)
# -o PATH does what the kind of path asks for: a device, FIFO or symbolic
# link is written through, a replaced file keeps its mode, owner and hard
# links, a folder fails before anything is read, and so on; standard output
# onto an input file is refused. Every path is made in a new folder under
# /tmp; the cases that make devices or act as another user run as root
# only. PROGRAM runs in GOLDEN (tests/golden).
include(${CMAKE_CURRENT_LIST_DIR}/check.cmake)
execute_process(COMMAND mktemp -d /tmp/pirclean-output-paths-XXXXXX OUTPUT_VARIABLE dir
  OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND chmod 755 ${dir})
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
file(READ ${GOLDEN}/basic.out expected)

# run(NAME SCRIPT): runs SCRIPT with sh in the folder, $P the program and
# $G the golden folder; sets NAME_status, NAME_out and NAME_err.
function(run name script)
  execute_process(COMMAND sh -c "P='${PROGRAM}'; G='${GOLDEN}'; ${script}" WORKING_DIRECTORY ${dir}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${name}_status "${status}" PARENT_SCOPE)
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

# A FIFO: its reader gets the output, and it stays a FIFO.
run(fifo "mkfifo fifo && { timeout 10 cat fifo > fromfifo & $P -o fifo $G/basic.in; s=$?; wait; test -p fifo && exit $s; }")
file(READ ${dir}/fromfifo got)
check("FIFO: status ${fifo_status}, ${fifo_err}" "fifo_status EQUAL 0 AND got STREQUAL expected")

# A link to the process's standard output writes into the pipe there.
run(stdoutlink "ln -s /proc/self/fd/1 s && $P -o s $G/basic.in && test -L s")
check("link to standard output: ${stdoutlink_status}, '${stdoutlink_out}'"
  "stdoutlink_status EQUAL 0 AND stdoutlink_out STREQUAL expected")

# A link to a file replaces the file; the link stays.
run(filelink "mkdir sub && echo old > sub/real && ln -s sub/real link && $P -o link $G/basic.in && test -L link")
file(READ ${dir}/sub/real got)
check("link to a file: ${filelink_status} ${filelink_err}" "filelink_status EQUAL 0 AND got STREQUAL expected")

# Hard links stay links, each with the new output.
run(hardlink "echo old > one && ln one two && $P -o one $G/basic.in && test one -ef two")
file(READ ${dir}/two got)
check("hard link: ${hardlink_status} ${hardlink_err}" "hardlink_status EQUAL 0 AND got STREQUAL expected")

# A name of 252 bytes, too long for a six-digit suffix.
string(REPEAT "n" 252 long)
run(longname "$P -o ${long} $G/basic.in")
check("long name: ${longname_status} ${longname_err}" "longname_status EQUAL 0 AND EXISTS ${dir}/${long}")

# A folder fails at once, before reading an input that would never end.
run(folder "mkdir folder && mkfifo never && timeout 10 $P -o folder never")
check("folder: status ${folder_status}, '${folder_err}'"
  "folder_status EQUAL 1 AND folder_err STREQUAL \"pirclean: folder: Is a directory\\n\"")

# Standard output onto an input: refused before anything is written.
run(same "cp $G/basic.in in.pir && $P in.pir >> in.pir; echo $?; $P < in.pir >> in.pir; echo $?; $P - $G/basic.in < in.pir >> in.pir; echo $?; cmp in.pir $G/basic.in")
check("input file is output file: '${same_out}', '${same_err}'"
  "same_status EQUAL 0 AND same_out STREQUAL \"1\\n1\\n1\\n\" AND same_err STREQUAL \"pirclean: in.pir: input file is output file\\npirclean: standard input: input file is output file\\npirclean: standard input: input file is output file\\n\"")

# Another file beside it: standard output that is not an input is fine.
run(other "$P $G/basic.in > other.pir && cmp other.pir $G/basic.out")
check("output beside the input: ${other_status} ${other_err}" "other_status EQUAL 0")

# Every signal that ends the run leaves no temporary file; the run dies by
# it (status 128 + N, Linux's numbers), here while it waits to open a
# FIFO no one writes. SIGXFSZ comes from a file size limit of 1 KiB.
foreach(pair QUIT:3 ABRT:6 USR1:10 USR2:12 PIPE:13 ALRM:14 TERM:15 XCPU:24 VTALRM:26 PROF:27 RTMIN:34)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 signal)
  list(GET pair 1 number)
  run(signalled "mkdir sig${signal} && timeout --preserve-status -s ${signal} 0.5 $P -o sig${signal}/out.pir never; echo $?; ls sig${signal}")
  math(EXPR status "128 + ${number}")
  check("SIG${signal}: '${signalled_out}', expected ${status} and no file" "signalled_out STREQUAL \"${status}\\n\"")
endforeach()
run(xfsz "mkdir big && (ulimit -f 1; for i in $(seq 100); do cat $G/basic.in; done | $P -o big/out.pir; echo $?); ls big")
check("SIGXFSZ: '${xfsz_out}'" "xfsz_out STREQUAL \"153\\n\"")

if(uid EQUAL 0)
  # A device stays a device.
  run(device "mknod null c 1 3 && $P -o null $G/basic.in && test -c null")
  check("device: ${device_status} ${device_err}" "device_status EQUAL 0")

  # The replaced file keeps its permission bits, owner and group.
  run(mode "echo old > mode.pir && chown 1234:2345 mode.pir && chmod 640 mode.pir && $P -o mode.pir $G/basic.in && stat -c '%a %u %g' mode.pir")
  check("mode and owner: ${mode_status} '${mode_out}'" "mode_status EQUAL 0 AND mode_out STREQUAL \"640 1234 2345\\n\"")

  # A file the user may write in a folder the user may not: written in
  # place; a new file there cannot be made. The other user runs a copy of
  # the program in this folder: the build tree may lie in a folder only
  # its owner may enter (a clone in a mktemp -d folder).
  run(locked "mkdir locked && echo old > locked/f && chown 65534 locked/f && chmod 555 locked && cp $G/basic.in locked.in && chmod 644 locked.in && cp $P program && chmod 755 program && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \"./program -o locked/f locked.in; echo \\$?; ./program -o locked/new locked.in; echo \\$?\"; ls locked")
  file(READ ${dir}/locked/f got)
  check("locked folder: '${locked_out}' '${locked_err}'"
    "locked_out STREQUAL \"0\\n1\\nf\\n\" AND got STREQUAL expected AND locked_err STREQUAL \"pirclean: locked/new: Permission denied\\n\"")
endif()

file(REMOVE_RECURSE ${dir})
