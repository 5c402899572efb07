# What `cmake --install` puts under the prefix:
#   bin/pirclean
#   lib/libpirclean_{qvutil,seqio,params}.a
#   include/pirclean/{qvutil/qvutil.h, qvutil/qvtimes.h, qvutil/version.h,
#                     seqio/seqio.h, params/params.h}
#   lib/cmake/pirclean/  the CMake package: find_package(pirclean CONFIG) gives
#                        pirclean::qvutil, pirclean::seqio, pirclean::params
#   lib/pkgconfig/pirclean.pc
#   share/man/man1/pirclean.1.gz
#   share/doc/pirclean/copyright  the licence, in Debian's machine-readable form
# (lib is the platform's library folder, as GNUInstallDirs names it.)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PIRCLEAN_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/pirclean)
set(PIRCLEAN_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/pirclean)

# Installed under names of their own: a bare libparams.a would say nothing
# among a system's libraries. The aliases give the build tree the names an
# installed package has.
foreach(library qvutil seqio params)
  set_target_properties(${library} PROPERTIES OUTPUT_NAME pirclean_${library})
  add_library(pirclean::${library} ALIAS ${library})
endforeach()

install(TARGETS pirclean RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Callers include the headers by module, as the project does
# ("seqio/seqio.h"), so include/pirclean goes on their include path.
install(TARGETS qvutil seqio params EXPORT pirclean-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${PIRCLEAN_INCLUDEDIR})
install(FILES qvutil/qvutil.h qvutil/qvtimes.h ${PROJECT_BINARY_DIR}/include/qvutil/version.h
  DESTINATION ${PIRCLEAN_INCLUDEDIR}/qvutil)
install(FILES seqio/seqio.h DESTINATION ${PIRCLEAN_INCLUDEDIR}/seqio)
install(FILES params/params.h DESTINATION ${PIRCLEAN_INCLUDEDIR}/params)

install(EXPORT pirclean-targets NAMESPACE pirclean:: DESTINATION ${PIRCLEAN_CMAKEDIR})
configure_package_config_file(cmake/pirclean-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/pirclean-config.cmake
  INSTALL_DESTINATION ${PIRCLEAN_CMAKEDIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/pirclean-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pirclean-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/pirclean-config-version.cmake
  DESTINATION ${PIRCLEAN_CMAKEDIR})

# The pkg-config file finds the prefix from its own place, so it stays right
# whatever prefix the tree is installed or packaged under.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_prefix ${CMAKE_INSTALL_PREFIX})
  set(pc_libdir ${CMAKE_INSTALL_FULL_LIBDIR})
  set(pc_includedir ${CMAKE_INSTALL_FULL_INCLUDEDIR}/pirclean)
else()
  file(RELATIVE_PATH up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(pc_prefix "\${pcfiledir}/${up}")
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(pc_includedir "\${prefix}/${PIRCLEAN_INCLUDEDIR}")
endif()
configure_file(cmake/pirclean.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pirclean.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pirclean.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The manual page with the version on its .TH line, compressed when gzip is
# there (cmake/manpage.cmake).
set(manpage ${CMAKE_CURRENT_BINARY_DIR}/pirclean.1)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(manpage_outputs ${manpage} ${manpage}.gz)
  set(manpage_gzip -DGZIP=${GZIP_PROGRAM})
  set(manpage_installed ${manpage}.gz)
else()
  set(manpage_outputs ${manpage})
  set(manpage_gzip)
  set(manpage_installed ${manpage})
endif()
add_custom_command(OUTPUT ${manpage_outputs}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/docs/pirclean.1 -DPAGE=${manpage}
          -DVERSION=${PROJECT_VERSION} ${manpage_gzip} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/pirclean.1 ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
  VERBATIM)
add_custom_target(pirclean_manpage ALL DEPENDS ${manpage_outputs})
install(FILES ${manpage_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence as Debian's copyright file in its machine-readable form, made
# from LICENSE so that the text is written once: the holder from its
# Copyright line, then the text from "Permission" on, each line indented by
# one blank and each empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)" licence_holder "${licence}")
set(licence_holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" licence_start)
if(licence_holder STREQUAL "" OR licence_start EQUAL -1)
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) HOLDER\" line or no \"Permission is hereby granted\" text")
endif()
string(SUBSTRING "${licence}" ${licence_start} -1 licence_text)
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
configure_file(cmake/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
