# The Debian package: `cpack -G DEB` in the build directory makes tansy_VERSION_ARCH.deb.
#
# It holds what `cmake --install` installs, under /usr: the shell (stripped, as Debian ships
# programs; the modules are files, not targets, and keep their symbol tables), the manual
# page and the four object modules. Debian keeps manual pages gzipped, so the page is
# compressed in the package's staging tree only; an install into a prefix keeps it as it
# is. The dependencies on shared libraries, readline's runtime among them, are read from
# the shell itself by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tansy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small interactive command shell")
set(CPACK_PACKAGE_DESCRIPTION
    "tansy reads one command line at a time with GNU readline and runs pipelines of commands
with redirections, here-documents, variable expansion and quotes, six builtins and the
programs found through PATH. Beside the shell come four relocatable object modules of its
support library.")
set(CPACK_PACKAGE_CONTACT "tansy developers <tansy@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION shells)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(TANSY_PACKAGE_MAN_DIR ${CMAKE_INSTALL_MANDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_gzip_man.cmake.in
    ${CMAKE_BINARY_DIR}/package_gzip_man.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/package_gzip_man.cmake)

include(CPack)
