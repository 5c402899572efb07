# Makes the manual page that is installed from docs/pirclean.1: the source
# field of its .TH line, a plain "pirclean", becomes "pirclean VERSION", so
# the page names the release it came with. With GZIP set it also writes
# PAGE.gz, compressed as Debian wants it (-n: no name or time stamp, so the
# same page gives the same bytes).
#   cmake -DSOURCE=docs/pirclean.1 -DPAGE=build/pirclean.1 -DVERSION=0.3.0
#         [-DGZIP=/usr/bin/gzip] -P cmake/manpage.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} page)
string(REGEX REPLACE "(^|\n)(\\.TH +[^ \n]+ +[^ \n]+ +[^ \n]+ +)pirclean( |\n)"
  "\\1\\2\"pirclean ${VERSION}\"\\3" versioned "${page}")
if(versioned STREQUAL page)
  message(FATAL_ERROR "${SOURCE}: its .TH line must have the source field "
    "\"pirclean\" alone (.TH PIRCLEAN 1 DATE pirclean ...): the build puts the version there")
endif()
file(WRITE ${PAGE} "${versioned}")
if(GZIP)
  execute_process(COMMAND ${GZIP} -9nc ${PAGE}
    OUTPUT_FILE ${PAGE}.gz
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${PAGE}.gz)
    message(FATAL_ERROR "${GZIP} could not compress ${PAGE}: status ${status}")
  endif()
endif()
