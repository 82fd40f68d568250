# Install rules (the directories are in cmake/install_layout.cmake; the data
# files are installed where tools/ writes them).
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

# The icons are drawn by the platform itself, from the programs' own look, in
# the folders of the hicolor icon theme (tools/make_icon.cpp).
set(KLOPF_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KLOPF_ICON_DIR ${KLOPF_STAGED_DIR}/icons)
set(KLOPF_ICONS "")
foreach(program IN LISTS KLOPF_PROGRAMS)
  foreach(size IN LISTS KLOPF_ICON_SIZES)
    list(APPEND KLOPF_ICONS ${KLOPF_ICON_DIR}/${size}x${size}/apps/${program}.png)
  endforeach()
  list(APPEND KLOPF_ICONS ${KLOPF_ICON_DIR}/scalable/apps/${program}.svg)
endforeach()
add_custom_command(
  OUTPUT ${KLOPF_ICONS}
  COMMAND make_icon ${KLOPF_ICON_DIR} ${KLOPF_ICON_SIZES}
  DEPENDS make_icon
  COMMENT "Drawing the desktop icons")

# Man pages are installed compressed, as Debian's policy and man expect; the
# project's address is filled in (cmake/project_contact.cmake).
find_program(KLOPF_GZIP gzip)
set(KLOPF_MAN_PAGES "")
file(MAKE_DIRECTORY ${KLOPF_STAGED_DIR}/man ${KLOPF_STAGED_DIR}/man-pages)
foreach(program IN LISTS KLOPF_PROGRAMS)
  set(source ${KLOPF_STAGED_DIR}/man-pages/${program}.6)
  configure_file(${KLOPF_PACKAGING_DIR}/${program}.6 ${source} @ONLY)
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
install(FILES ${KLOPF_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The changelog, compressed like the man pages; a package whose version has
# no Debian revision keeps it as changelog.gz.
set(KLOPF_CHANGELOG ${KLOPF_PACKAGING_DIR}/changelog)
file(STRINGS ${KLOPF_CHANGELOG} KLOPF_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KLOPF_CHANGELOG_TOP MATCHES "^${KLOPF_PACKAGE} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${KLOPF_CHANGELOG_TOP}\"; its newest entry must be "
                      "version ${PROJECT_VERSION}, the project's")
endif()
if(KLOPF_GZIP)
  set(KLOPF_STAGED_CHANGELOG ${KLOPF_STAGED_DIR}/changelog.gz)
  add_custom_command(
    OUTPUT ${KLOPF_STAGED_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E copy ${KLOPF_CHANGELOG} ${KLOPF_STAGED_DIR}/changelog
    COMMAND ${KLOPF_GZIP} -9nf ${KLOPF_STAGED_DIR}/changelog
    DEPENDS ${KLOPF_CHANGELOG}
    COMMENT "Compressing the changelog")
else()
  set(KLOPF_STAGED_CHANGELOG ${KLOPF_CHANGELOG})
endif()
install(FILES ${KLOPF_STAGED_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The machine-readable copyright file: every part of the package with its
# licence, the licence texts taken from LICENSES/ (each line indented, blank
# lines as " .", as the format wants).
function(klopf_copyright_text file out)
  file(READ ${file} text)
  string(FIND "${text}" "${ARGN}" start)
  if(start GREATER 0)
    string(SUBSTRING "${text}" ${start} -1 text)
  endif()
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
set(KLOPF_LICENSES_DIR ${PROJECT_SOURCE_DIR}/LICENSES)
klopf_copyright_text(${KLOPF_LICENSES_DIR}/CC-BY-SA-4.0.txt KLOPF_CC_BY_SA_TEXT)
# Only the licence itself, not the words before it.
klopf_copyright_text(${KLOPF_LICENSES_DIR}/hershey.txt KLOPF_HERSHEY_TEXT "This distribution of the Hershey Fonts")
# The stroked fonts and the Hershey fonts they are made from, as
# cmake/data_files.cmake lists them.
set(KLOPF_STROKED_FONT_FILES "")
set(KLOPF_HERSHEY_SOURCES "")
foreach(entry IN LISTS KLOPF_STROKED_FONTS)
  string(REPLACE ":" ";" font ${entry})
  list(GET font 0 file)
  list(GET font 1 source)
  list(APPEND KLOPF_STROKED_FONT_FILES ${file})
  list(APPEND KLOPF_HERSHEY_SOURCES ${source})
  list(LENGTH font fields)
  if(fields GREATER 3)
    list(GET font 3 light_source)
    list(APPEND KLOPF_HERSHEY_SOURCES ${light_source})
  endif()
endforeach()
list(REMOVE_DUPLICATES KLOPF_HERSHEY_SOURCES)
list(JOIN KLOPF_STROKED_FONT_FILES ", " KLOPF_STROKED_FONT_FILES)
list(JOIN KLOPF_HERSHEY_SOURCES ", " KLOPF_HERSHEY_SOURCES)
set(KLOPF_COPYRIGHT "2026 KLOPFWERK maintainers <${KLOPF_CONTACT_ADDRESS}>")
set(KLOPF_MAINTAINER "KLOPFWERK maintainers <${KLOPF_CONTACT_ADDRESS}>")
configure_file(${KLOPF_PACKAGING_DIR}/copyright.in ${KLOPF_STAGED_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${KLOPF_LICENSES_DIR}/CC-BY-SA-4.0.txt ${KLOPF_LICENSES_DIR}/hershey.txt ${KLOPF_CHANGELOG})
install(FILES ${KLOPF_STAGED_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(klopf_install_files ALL DEPENDS ${KLOPF_ICONS} ${KLOPF_MAN_PAGES} ${KLOPF_STAGED_CHANGELOG})
foreach(icon IN LISTS KLOPF_ICONS)
  file(RELATIVE_PATH folder ${KLOPF_ICON_DIR} ${icon})
  get_filename_component(folder ${folder} DIRECTORY)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder})
endforeach()

# What lintian reports of the package on purpose, each with its reason: for
# the Debian package only (cmake/packaging.cmake adds this component to it),
# not for an install of one's own.
install(FILES ${KLOPF_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${KLOPF_PACKAGE} COMPONENT debian EXCLUDE_FROM_ALL)

foreach(program IN LISTS KLOPF_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${KLOPF_INSTALL_LIBEXECDIR})

  set(KLOPF_PROGRAM ${program})
  configure_file(${KLOPF_PACKAGING_DIR}/launcher.in ${KLOPF_STAGED_DIR}/launchers/${program} @ONLY)
  install(PROGRAMS ${KLOPF_STAGED_DIR}/launchers/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${KLOPF_PACKAGING_DIR}/${program}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # What software centres list (AppStream); its newest release is this one.
  set(metainfo ${KLOPF_PACKAGING_DIR}/org.example.${program}.metainfo.xml)
  file(STRINGS ${metainfo} newest_release REGEX "<release " LIMIT_COUNT 1)
  if(NOT newest_release MATCHES "version=\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${metainfo}: its newest release must be version ${PROJECT_VERSION}, the project's")
  endif()
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${metainfo})
endforeach()

# The window device's module goes beside the programs, where they look for it.
install(TARGETS klopf_window LIBRARY DESTINATION ${KLOPF_INSTALL_LIBEXECDIR})

# A stripped install (the package) also drops the compiler's notes, as
# Debian's own packages do.
find_program(KLOPF_OBJCOPY NAMES objcopy)
if(KLOPF_OBJCOPY)
  set(KLOPF_STRIPPED_FILES ${KLOPF_PROGRAMS} klopf_window.so)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file ${KLOPF_STRIPPED_FILES})
        execute_process(COMMAND \"${KLOPF_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KLOPF_INSTALL_LIBEXECDIR}/\${file}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/data-sources.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installing (and packaging) takes the tree as built: the install and package
# tests run inside the suite and must not rebuild it underneath the others.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
