# Installing like any Linux program: the programs in libexec/klopfwerk, their
# driver and font files in share/klopfwerk, and in bin/ a launcher per program
# that starts it from the data directory, where it looks for those files.
# Desktop entries, icons, man pages and documents go where desktops, man and
# packagers expect them.
include(GNUInstallDirs)

set(KLOPF_PROGRAMS klopfwerk klopfintro)
set(KLOPF_PACKAGE klopfwerk)
set(KLOPF_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/${KLOPF_PACKAGE})
set(KLOPF_INSTALL_LIBEXECDIR ${CMAKE_INSTALL_LIBEXECDIR}/${KLOPF_PACKAGE})
