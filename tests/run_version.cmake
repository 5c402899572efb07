cmake_minimum_required(VERSION 3.25)
# Each file the build writes the version into, below the build folder BUILD,
# holds VERSION, the project's version: the public header's macros, the
# manual page's .TH line, the pkg-config file, the CMake package's version
# file and the Debian package's settings.
set(failures "")

# check_version(FILE PATTERN): the first match of PATTERN in BUILD/FILE
# captures VERSION.
function(check_version file pattern)
  if(NOT EXISTS ${BUILD}/${file})
    set(failures "${failures}${file}: absent\n" PARENT_SCOPE)
    return()
  endif()
  file(READ ${BUILD}/${file} text)
  if(NOT text MATCHES "${pattern}")
    set(failures "${failures}${file}: no version found\n" PARENT_SCOPE)
  elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    set(failures "${failures}${file}: version ${CMAKE_MATCH_1}, project ${VERSION}\n" PARENT_SCOPE)
  endif()
endfunction()

set(header include/qvutil/version.h)
check_version(${header} "#define PIRCLEAN_VERSION \"([^\"]*)\"")
if(EXISTS ${BUILD}/${header})
  file(READ ${BUILD}/${header} text)
  string(REGEX MATCH "MAJOR ([0-9]+)\n.*MINOR ([0-9]+)\n.*PATCH ([0-9]+)\n" parts "${text}")
  if(NOT "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}" STREQUAL VERSION)
    string(APPEND failures "${header}: numbers ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}, project ${VERSION}\n")
  endif()
endif()
check_version(pirclean.1 "\\.TH [^\n]* \"pirclean ([^\"]*)\"")
check_version(pirclean.pc "\nVersion: ([^\n]*)\n")
check_version(pirclean-config-version.cmake "set\\(PACKAGE_VERSION \"([^\"]*)\"\\)")
check_version(CPackConfig.cmake "set\\(CPACK_PACKAGE_VERSION \"([^\"]*)\"\\)")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "The version differs from the project's ${VERSION}:\n${failures}")
endif()
message("version ${VERSION} everywhere")
