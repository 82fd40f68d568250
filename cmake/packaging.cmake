# The Debian package of both programs, built by CPack from the install rules
# (cmake/install.cmake): `make package`, or `cpack -G DEB` in the build tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klopfwerk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KLOPFWERK maintainers")
set(CPACK_PACKAGE_CONTACT "KLOPFWERK maintainers <${KLOPF_CONTACT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tap-tempo meter for DJs, with its intro")
set(CPACK_PACKAGE_DESCRIPTION
    "KLOPFWERK measures the tempo of music: strike keys in time with it and\n\
read the tempo (BPM) and a tolerance in big numbers on a drawn readout\n\
panel. A full-screen PC program with a German interface, from 1993 in\n\
spirit, shown in a window with PC-speaker sound, in a terminal, or by a\n\
scripted headless device. klopfintro is its title animation.\n\
${KLOPF_CONTACT_LINE}.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything an install takes, and the files only the package carries.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps names every runtime library the programs link, with the
# versions this build needs (among them the SDL2 runtime libsdl2-2.0-0 and
# libpng16-16). Without it the two are declared by name.
find_program(KLOPF_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KLOPF_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libpng16-16")
endif()

include(CPack)
