# Install rules (the directories are in cmake/install_layout.cmake; the data
# files are installed where tools/ writes them).
set(KLOPF_ICON_SIZE 64x64)
set(KLOPF_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KLOPF_STAGED_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${KLOPF_STAGED_DIR})

# Directories a staged install creates are world-readable whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The launchers find the prefix relative to their own directory, so the whole
# tree can move (DESTDIR, an unpacked package, a copied install).
file(RELATIVE_PATH KLOPF_BIN_TO_PREFIX ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX})
if(KLOPF_BIN_TO_PREFIX STREQUAL "")
  set(KLOPF_BIN_TO_PREFIX .)
endif()
file(RELATIVE_PATH KLOPF_PREFIX_TO_DATA ${CMAKE_INSTALL_PREFIX}
     ${CMAKE_INSTALL_FULL_DATADIR}/${KLOPF_PACKAGE})
file(RELATIVE_PATH KLOPF_PREFIX_TO_LIBEXEC ${CMAKE_INSTALL_PREFIX}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${KLOPF_PACKAGE})

# The icons are drawn by the platform itself, from the programs' own look.
set(KLOPF_ICON_DIR ${KLOPF_STAGED_DIR}/icons)
file(MAKE_DIRECTORY ${KLOPF_ICON_DIR})
list(TRANSFORM KLOPF_PROGRAMS PREPEND ${KLOPF_ICON_DIR}/ OUTPUT_VARIABLE KLOPF_ICONS)
list(TRANSFORM KLOPF_ICONS APPEND .png)
add_custom_command(
  OUTPUT ${KLOPF_ICONS}
  COMMAND make_icon ${KLOPF_ICON_DIR}
  DEPENDS make_icon
  COMMENT "Drawing the desktop icons")

# Man pages are installed compressed, as Debian's policy and man expect.
find_program(KLOPF_GZIP gzip)
set(KLOPF_MAN_PAGES "")
foreach(program IN LISTS KLOPF_PROGRAMS)
  set(source ${KLOPF_PACKAGING_DIR}/${program}.6)
  if(KLOPF_GZIP)
    set(page ${KLOPF_STAGED_DIR}/man/${program}.6.gz)
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${KLOPF_STAGED_DIR}/man/${program}.6
      COMMAND ${KLOPF_GZIP} -9nf ${KLOPF_STAGED_DIR}/man/${program}.6
      DEPENDS ${source}
      COMMENT "Compressing the man page ${program}(6)")
  else()
    set(page ${source})
  endif()
  list(APPEND KLOPF_MAN_PAGES ${page})
endforeach()
file(MAKE_DIRECTORY ${KLOPF_STAGED_DIR}/man)
add_custom_target(klopf_install_files ALL DEPENDS ${KLOPF_ICONS} ${KLOPF_MAN_PAGES})
install(FILES ${KLOPF_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

foreach(program IN LISTS KLOPF_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${KLOPF_INSTALL_LIBEXECDIR})

  set(KLOPF_PROGRAM ${program})
  configure_file(${KLOPF_PACKAGING_DIR}/launcher.in ${KLOPF_STAGED_DIR}/launchers/${program} @ONLY)
  install(PROGRAMS ${KLOPF_STAGED_DIR}/launchers/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${KLOPF_PACKAGING_DIR}/${program}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${KLOPF_ICON_DIR}/${program}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${KLOPF_ICON_SIZE}/apps)
endforeach()

# The window device's module goes beside the programs, where they look for it.
install(TARGETS klopf_window LIBRARY DESTINATION ${KLOPF_INSTALL_LIBEXECDIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/data-sources.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/LICENSES DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installing (and packaging) takes the tree as built: the install and package
# tests run inside the suite and must not rebuild it underneath the others.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
