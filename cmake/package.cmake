# The Debian package: `cpack -G DEB` in the build folder makes
# pirclean_VERSION_ARCH.deb holding everything cmake/install.cmake installs,
# under /usr.
set(PIRCLEAN_PACKAGE_CONTACT "pirclean maintainers <maintainers@pirclean.example>"
  CACHE STRING "Maintainer of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pirclean)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PIRCLEAN_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clean sequence files into PIR (NBRF) form")
# The long description, in lines of the width Debian wants.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "pirclean reads sequence entries on standard input and writes each one to"
  "standard output in PIR (NBRF) form: the cleaned identifier, the title"
  "line, and the letters of the body on one line closed by an asterisk. It"
  "streams in constant memory and is meant for pipelines."
  ""
  "The package also holds the C++ static libraries the program is built"
  "from (the sequence entry reader and writer, run parameters, checked"
  "memory and utilities) with their headers, a CMake package and a"
  "pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The program without its debugging sections; the static libraries stay as
# they are.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: computed by dpkg-shlibdeps from what the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A program built on the static seqio links the decoders of compressed
# input too; the program itself needs only their shared libraries.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libisal-dev, libzstd-dev, liblzma-dev, libbz2-dev")

# With the Python module built, a second package: python3-pirclean, the
# module under /usr/lib/python3/dist-packages for the python3 it was built
# for (the cpack files are named pirclean_VERSION_ARCH.deb and
# python3-pirclean_VERSION_ARCH.deb).
if(TARGET pirclean_python)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified python)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME pirclean)
  # Each package's description begins with its own summary line, which
  # cpack would otherwise take from the project's summary for both.
  set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
      "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-pirclean)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor})")
  string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
    "pirclean's sequence entry reader and writers for Python"
    "The Python module pirclean reads the sequence entries of PIR, FASTA, FASTQ,"
    "GenBank, EMBL, Swiss-Prot, Clustal, Stockholm, A2M and A3M files, plain or"
    "compressed (gzip, zstd, xz, bzip2), as the program pirclean reads them, and"
    "writes them in PIR or FASTA form with the program's bytes. Entries are read"
    "on a thread of their own while Python builds them.")
endif()

include(CPack)
