# The Debian package: `cpack -G DEB` in the build directory makes tansy_VERSION_ARCH.deb.
#
# It holds what `cmake --install` installs, under /usr: the shell (stripped, as Debian ships
# programs; the modules are files, not targets, and keep their symbol tables), the manual
# page and the four object modules. What Debian asks of a package beyond that, a gzipped
# manual page and the copyright file and changelog in /usr/share/doc/tansy, is made in the
# package's staging tree only, so an install into a prefix keeps the page as it is and gets
# no Debian files. The dependencies on shared libraries, readline's runtime among them, are
# read from the shell itself by dpkg-shlibdeps.
set(TANSY_MAINTAINER "tansy project <maintainers@tansy-shell.org>")

set(CPACK_PACKAGE_NAME tansy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small interactive command shell")
# Debian shows the lines as they stand here, and asks for at most 80 characters a line.
set(CPACK_PACKAGE_DESCRIPTION
    "tansy reads one command line at a time with GNU readline and runs pipelines
of commands with redirections, here-documents, variable expansion and
quotes, six builtins and the programs found through PATH. At a terminal it
completes commands and file names, keeps a history file and takes pastes as
text. Four object modules of its support library come with it.")
set(CPACK_PACKAGE_CONTACT ${TANSY_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION shells)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(TANSY_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${TANSY_PACKAGE_DIR}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${TANSY_PACKAGE_DIR}/copyright @ONLY)
set(TANSY_PACKAGE_MAN_DIR ${CMAKE_INSTALL_MANDIR})
set(TANSY_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_staging.cmake.in
    ${TANSY_PACKAGE_DIR}/package_staging.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${TANSY_PACKAGE_DIR}/package_staging.cmake)

include(CPack)
